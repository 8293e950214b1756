; Counts X down from 5000, then stops: 3 + 5000 * 6 + 2 E clocks after the LDX.
        .text
start:  lds     #0x7fff
        ldx     #5000
loop:   dex
        bne     loop
        stop
        .section .vectors,"a"
        .word   start
