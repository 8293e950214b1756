; suite_flood.s: a program that prints without end, for the suites' output
; limit: "0088", CR LF, then 'x' for ever.

        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f
        .equ    TDRE,  0x80

        .text
        .globl  start
start:
        lds     #0x7fff
        ldaa    #0x08           ; transmitter on
        staa    SCCR2
        ldx     #banner
first:
        ldaa    0,x
        beq     flood
        jsr     putc
        inx
        bra     first
flood:
        ldaa    #'x'
        jsr     putc
        bra     flood

putc:
        ldab    SCSR
        bitb    #TDRE
        beq     putc
        staa    SCDR
        rts

banner:
        .ascii  "0088\r\n"
        .byte   0

        .section .vectors,"a"
        .word   start
