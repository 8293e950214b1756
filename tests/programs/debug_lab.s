; debug_lab.s: what the terminal debugger's transcripts step through. Fills
; `table` with 1 to 4, adds it up into `total` through the subroutine `add`,
; one pass of `loop` for each byte (X runs from $2000 to $2003), prints
; "sum done" on the SCI, then echoes every byte it receives until a 'q'.
        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f
        .equ    TE_RE, 0x0c
        .equ    TDRE,  0x80
        .equ    RDRF,  0x20

        .text
        .globl  _start
_start: lds     #0x7fff
        ldaa    #TE_RE
        staa    SCCR2
        ldx     #table
        ldaa    #1
fill:   staa    0,x
        inx
        inca
        cmpa    #5
        bne     fill
        ldd     #0
        std     total
        ldx     #table
loop:   ldab    0,x
        jsr     add
        inx
        cpx     #table+4
        bne     loop
        ldx     #message
        jsr     puts
echo:   ldaa    SCSR
        anda    #RDRF
        beq     echo
        ldaa    SCDR
        cmpa    #'q'
        beq     done
        jsr     putc
        bra     echo
done:   stop

; total := total + B
add:    clra
        addd    total
        std     total
        rts

; The text at X up to its NUL.
puts:   ldaa    0,x
        beq     puts_end
        jsr     putc
        inx
        bra     puts
puts_end:
        rts

putc:   ldab    SCSR
        bitb    #TDRE
        beq     putc
        staa    SCDR
        rts

message:
        .asciz  "sum done\n"

        .bss
table:  .space  4
total:  .space  2

        .section .vectors,"a"
        .word   _start
