; eeprom_settings.s: a boot counter kept in the EEPROM, shown on Port B.
;
; Each run reads the count at $B600, adds one, writes the new count back
; into the EEPROM and shows what the EEPROM then holds on the LEDs of
; Port B. The EEPROM keeps it with the power off, so the next run goes on
; from there: 1, 2, 3, ... An erased cell reads $FF, which counts as no
; boot yet.
;
; The EEPROM is not written like RAM. A program changes it through PPROG:
;   - programming can only turn bits from 1 to 0 (the cell becomes old AND
;     new), so a value that needs a 0 turned back into 1 needs an erase
;     first (erasing sets every bit of the byte);
;   - EELAT set, then a write to the cell latches its address and data;
;   - EPGM set turns the programming voltage on; it must stay on for 10 ms;
;   - then the voltage off and EELAT clear: the array reads normally again.
        .equ    REGS,   0x1000
        .equ    PORTB,  REGS+0x04
        .equ    PPROG,  REGS+0x3b       ; EEPROM programming control
        .equ    BYTE,   0x10            ; PPROG: erase one byte
        .equ    ERASE,  0x04            ; PPROG: erase instead of program
        .equ    EELAT,  0x02            ; PPROG: latch address and data
        .equ    EPGM,   0x01            ; PPROG: programming voltage on
        .equ    BOOTS,  0xb600          ; the setting: the first EEPROM byte
        .equ    ERASED, 0xff
        .equ    STACK,  0x00ff
        .equ    count,  0x0040          ; the new count, in internal RAM

        .text
        .globl  start
start:
        lds     #STACK
        ldaa    BOOTS
        cmpa    #ERASED
        bne     1f
        clra                            ; never booted
1:      inca
        staa    *count
        ; Bits the new count needs as 1 where the cell holds 0: only an
        ; erase brings them back.
        ldab    BOOTS
        comb
        andb    *count
        beq     program
        ldab    #BYTE|ERASE|EELAT
        stab    PPROG
        stab    BOOTS                   ; for an erase the data does not matter
        ldab    #BYTE|ERASE|EELAT|EPGM
        bsr     voltage_10ms
program:
        ldab    #EELAT
        stab    PPROG
        ldaa    *count
        staa    BOOTS                   ; latched, not yet written
        ldab    #EELAT|EPGM
        bsr     voltage_10ms
        ldaa    BOOTS                   ; what the EEPROM holds now
        staa    PORTB
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

; Writes B to PPROG (EPGM set), keeps the voltage on for 10 ms, then turns
; it off and goes back to reading the array, both with one write of PPROG.
voltage_10ms:
        stab    PPROG
        ldab    #10
        jsr     delay_ms        ; in parts/delay_ms.s
        clr     PPROG
        rts

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
