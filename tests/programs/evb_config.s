; evb_config.s: programs the EVB's CONFIG cell from $0F to $0B (NOCOP
; cleared: the COP runs from the next reset on) through PPROG, as any
; EEPROM byte, and stops without a reset.
        .equ    PPROG,  0x103b
        .equ    CONFIG, 0x103f
        .equ    EELAT,  0x02
        .equ    EPGM,   0x01

        .text
        .globl  start
start:
        lds     #0x00ff
        ldab    #EELAT
        stab    PPROG
        ldaa    #0x0b
        staa    CONFIG
        ldab    #EELAT|EPGM
        stab    PPROG
        ldx     #3400                   ; 10 ms at 2 MHz, 6 E clocks a turn
1:      dex
        bne     1b
        ldab    #EELAT
        stab    PPROG
        clr     PPROG
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
