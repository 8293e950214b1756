; suite_scale.s: one case's work for the suite measurement. Reads a digit on
; the SCI, counts down some million instructions, sends the digit back and
; stops.
        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f
        .text
start:  lds     #0x7fff
        ldaa    #0x0c
        staa    SCCR2
wait:   ldab    SCSR
        bitb    #0x20
        beq     wait
        ldaa    SCDR
        psha
        ldy     #8
outer:  ldx     #62500
inner:  dex
        bne     inner
        dey
        bne     outer
        pula
send:   ldab    SCSR
        bitb    #0x80
        beq     send
        staa    SCDR
        stop
        .section .vectors,"a"
        .word   start
