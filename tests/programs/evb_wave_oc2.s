; evb_wave_oc2.s: output compare 2 toggles PA6 at TCNT $0100 and then every
; 500 E clocks, three edges in all; TCNT counts every E clock from the reset,
; so the edges fall at E clocks 256, 756 and 1256 whatever the code takes.
        .equ    TOC2,   0x1018
        .equ    TCTL1,  0x1020
        .equ    TFLG1,  0x1023

        .text
        .globl  start
start:
        ldd     #0x0100
        std     TOC2
        ldaa    #0x40                   ; OM2:OL2 = 01: toggle PA6
        staa    TCTL1
        ldab    #3
1:      ldaa    TFLG1
        bita    #0x40                   ; OC2F
        beq     1b
        ldaa    #0x40
        staa    TFLG1                   ; cleared by writing a one
        pshb
        ldd     TOC2
        addd    #500
        std     TOC2
        pulb
        decb
        bne     1b
        clr     TCTL1                   ; PA6 keeps its level
        tpa
        anda    #0x7f
        tap
        stop

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
