; An endless counting loop with a subroutine, for run control tests.
        .text
start:  lds     #0x7fff
        clr     0x2000
loop:   inc     0x2000          ; 0x8006
        jsr     sub
        bra     loop
sub:    ldaa    0x2000          ; 0x800e
        staa    0x2001
        rts
        .section .vectors,"a"
        .word   start
