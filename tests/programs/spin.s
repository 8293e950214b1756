; spin.s: a loop that never ends, for the cycle limit.
        .text
        .globl  start
start:
        lds     #0x7fff
loop:
        inx                     ; 3 E clocks
        bra     loop            ; 3

        .section .vectors,"a"
        .word   start
