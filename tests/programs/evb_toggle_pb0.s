; evb_toggle_pb0.s: PB0 toggled every 50000 E clocks, the first change (a
; rise) at E clock 8: CLRA 2, then EORA 2 and STAA extended 4 write it.
; The loop is EORA 2, STAA 4, LDX 3, 8331 x (DEX 3, BNE 3), NOP 2, BRA 3.
        .equ    PORTB,  0x1004

        .text
        .globl  start
start:
        clra
toggle:
        eora    #0x01
        staa    PORTB
        ldx     #8331
1:      dex
        bne     1b
        nop
        bra     toggle

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
