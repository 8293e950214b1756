; mixed.s: the benchmark's workload. An endless loop over a mix of what
; programs do most: immediate, direct, extended and indexed (X and Y) loads
; and stores, 8- and 16-bit ALU work, a multiply, branches, a subroutine
; call and stack traffic. It never stops and never trips a check: every byte
; it reads has been written first, and it writes only RAM.

        .equ    count,   0x0080 ; inner-loop counter (direct page)
        .equ    scratch, 0x0081 ; working byte (direct page)
        .equ    table,   0x0100 ; 33 source bytes
        .equ    buffer,  0x2000 ; 32 result bytes, written through Y
        .equ    total,   0x2100 ; running 16-bit sum

        .text
        .globl  start
start:
        lds     #0x7fff
        ldd     #0
        std     total
        staa    *scratch
        ldx     #table          ; fill the table: table[i] = 3 * i + 1
        ldaa    #1
        ldab    #33
fill:
        staa    0,x
        adda    #3
        inx
        decb
        bne     fill

outer:
        ldx     #table
        ldy     #buffer
        ldaa    #16
        staa    *count
inner:
        ldaa    0,x             ; indexed X
        ldab    1,x
        mul                     ; D := A * B
        std     0,y             ; indexed Y, 16-bit
        addd    total           ; extended, 16-bit
        std     total
        eora    #0x5a
        anda    #0x7f
        oraa    #0x01
        staa    *scratch        ; direct (the * asks GNU as for the direct mode)
        jsr     mix             ; extended
        ldab    0,y             ; read back what was just stored
        cmpb    1,y
        bls     no_swap
        ldaa    1,y
        staa    0,y
        stab    1,y
no_swap:
        inx
        iny
        iny
        dec     count           ; extended read-modify-write
        bne     inner
        ldd     total
        lsrd
        std     total
        bra     outer

; mix: folds the scratch byte, with some stack traffic.
mix:
        pshx
        ldaa    *scratch
        asla
        rora
        tab
        aba
        sba
        cmpa    #0x40
        bhi     mix_high
        inca
        bra     mix_end
mix_high:
        deca
mix_end:
        staa    *scratch
        ldx     #table
        ldab    2,x
        abx
        pulx
        rts

        .section .vectors,"a"
        .word   start
