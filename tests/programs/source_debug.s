; source_debug.s: a loop that calls a subroutine that calls another, with
; lines that hold no code between them, for the debugging views.
        .equ    count, 0x0040

        .text
        .globl  start
start:  lds     #0x7fff
        clr     count
main:   jsr     work
        inc     count
        bra     main

; work: one level down, and a second.
work:   ldaa    #1
        jsr     leaf
        rts

leaf:   nop
        rts

        .section .vectors, "a"
        .word   start           ; reset vector at $FFFE
