; countdown.s: two nested counting loops and a STOP, about two million
; instructions, for comparing the run loop with a bare loop of steps.
        .text
start:  lds     #0x7fff
        ldy     #100
outer:  ldx     #10000
inner:  dex
        bne     inner
        dey
        bne     outer
        stop
        .section .vectors,"a"
        .word   start
