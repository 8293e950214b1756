; evb_wave_portb.s: a one walking through Port B, nine E clocks a step
; (STAA extended 4, LSLA 2, BNE 3), from PB0 to PB7, at $C008 once it has
; walked through, and again from the start for ever.
        .equ    PORTB,  0x1004

        .text
        .globl  start
start:
        ldaa    #0x01
1:      staa    PORTB
        lsla
        bne     1b
walked:
        bra     start

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
