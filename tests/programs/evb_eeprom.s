; evb_eeprom.s: keeps a byte in the EVB's EEPROM. It notes what $B600
; held when it started, erases that byte and programs $A5 into it, then
; programs $3C over $B601 without an erase (the cell becomes old AND new)
; and reads both back. Last it writes $B602 plainly, without the sequence,
; which the chip ignores.
        .equ    PPROG,  0x103b
        .equ    EE,     0xb600
        .equ    BYTE,   0x10
        .equ    ERASE,  0x04
        .equ    EELAT,  0x02
        .equ    EPGM,   0x01
        .equ    before, 0x0040          ; $B600 at the start
        .equ    after,  0x0041          ; $B600 and $B601 at the end
        .equ    after1, 0x0042

        .text
        .globl  start
start:
        lds     #0x00ff
        ldaa    EE
        staa    *before
        ; Byte erase of $B600: the data written only latches the address.
        ldab    #BYTE|ERASE|EELAT
        stab    PPROG
        staa    EE
        ldab    #BYTE|ERASE|EELAT|EPGM
        bsr     pulse
        ; Program $A5 into it.
        ldab    #EELAT
        stab    PPROG
        ldaa    #0xa5
        staa    EE
        ldab    #EELAT|EPGM
        bsr     pulse
        ; Program $3C over $B601, whatever it holds.
        ldab    #EELAT
        stab    PPROG
        ldaa    #0x3c
        staa    EE+1
        ldab    #EELAT|EPGM
        bsr     pulse
        ldaa    EE
        staa    *after
        ldaa    EE+1
        staa    *after1
        clra
        staa    EE+2
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

; Turns the programming voltage on with PPROG = B for 10 ms at 2 MHz,
; then off, and EELAT after it.
pulse:
        stab    PPROG
        ldx     #3400                   ; 6 E clocks a turn
wait:   dex
        bne     wait
        andb    #~EPGM
        stab    PPROG
        clr     PPROG
        rts

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
