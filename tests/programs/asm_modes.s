; asm_modes.s: every addressing mode once, in GNU syntax; asm_modes.asm is
; the same program in Motorola syntax, and the assembler test compares the
; bytes of the two.
        .equ    PORTA, 0x1000
        .equ    SCSR, 0x2e
        .equ    MASK, 0x20
        .text
        .globl  start
start:
        lds     #0x7fff
        nop
        ldaa    #0x12
        ldx     #table
        ldaa    *SCSR
        ldaa    PORTA
        ldaa    5,x
        ldaa    0,y
        staa    *0x40
        staa    0x1234
        stab    0x10,x
        std     0x20,y
        addd    #0x1234
        cpd     #0x100
        cpd     *0x50
        cpd     0x2000
        cpd     3,x
        cpd     4,y
        cpx     5,y
        cpy     6,x
        ldy     7,x
        sty     8,x
        ldx     9,y
        stx     10,y
        jsr     *0x80
        jsr     sub
        jmp     0,x
        inc     0x0040
        lsl     2,y
        asld
        bset    *SCSR, #MASK
        bclr    1,x, #0x80
        bset    2,y, #0x01
        brset   *SCSR, #MASK, start
        brclr   3,x, #0xff, fwd
        brset   4,y, #0x0f, start
        bne     start
        bra     fwd
        bsr     sub
        ldaa    fwd
fwd:
        xgdy
        iny
        stop
sub:
        rts
table:
        .byte   1, 2, 0xff, 'A'
        .word   start, 0x1234
        .ascii  "Hi\r\n"

        .section .vectors,"a"
        .word   start
