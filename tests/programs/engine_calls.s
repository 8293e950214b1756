; Subroutines for Call Subroutine: one returns, one writes ROM, one never returns.
        .text
start:  lds     #0x7fff
        stop
ret55:  ldaa    #0x55           ; 0x8004
        rts
romwr:  staa    start           ; 0x8007
        rts
forever: bra    forever         ; 0x800b
        .section .vectors,"a"
        .word   start
