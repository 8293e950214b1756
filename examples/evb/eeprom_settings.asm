* eeprom_settings.asm: eeprom_settings.s in the Motorola assembler's syntax.
* A boot counter kept in the EEPROM, shown on Port B.
*
* Each run reads the count at $B600, adds one, writes the new count back
* into the EEPROM and shows what the EEPROM then holds on the LEDs of
* Port B. The EEPROM keeps it with the power off, so the next run goes on
* from there: 1, 2, 3, ... An erased cell reads $FF, which counts as no
* boot yet.
*
* The EEPROM is not written like RAM. A program changes it through PPROG:
*   - programming can only turn bits from 1 to 0 (the cell becomes old AND
*     new), so a value that needs a 0 turned back into 1 needs an erase
*     first (erasing sets every bit of the byte);
*   - EELAT set, then a write to the cell latches its address and data;
*   - EPGM set turns the programming voltage on; it must stay on for 10 ms;
*   - then the voltage off and EELAT clear: the array reads normally again.
REGS    EQU     $1000
PORTB   EQU     REGS+$04
PPROG   EQU     REGS+$3B        EEPROM programming control
BYTE    EQU     $10             PPROG: erase one byte
ERASE   EQU     $04             PPROG: erase instead of program
EELAT   EQU     $02             PPROG: latch address and data
EPGM    EQU     $01             PPROG: programming voltage on
BOOTS   EQU     $B600           the setting: the first EEPROM byte
ERASED  EQU     $FF
STACK   EQU     $00FF
count   EQU     $0040           the new count, in internal RAM

        ORG     $C000
start   LDS     #STACK
        LDAA    BOOTS
        CMPA    #ERASED
        BNE     booted
        CLRA                    never booted
booted  INCA
        STAA    count
* Bits the new count needs as 1 where the cell holds 0: only an erase
* brings them back.
        LDAB    BOOTS
        COMB
        ANDB    count
        BEQ     program
        LDAB    #BYTE|ERASE|EELAT
        STAB    PPROG
        STAB    BOOTS           for an erase the data does not matter
        LDAB    #BYTE|ERASE|EELAT|EPGM
        BSR     voltage_10ms
program LDAB    #EELAT
        STAB    PPROG
        LDAA    count
        STAA    BOOTS           latched, not yet written
        LDAB    #EELAT|EPGM
        BSR     voltage_10ms
        LDAA    BOOTS           what the EEPROM holds now
        STAA    PORTB
        TPA
        ANDA    #$7F            S clear: STOP stops
        TAP
        STOP

* Writes B to PPROG (EPGM set), keeps the voltage on for 10 ms, then turns
* it off and goes back to reading the array, both with one write of PPROG.
voltage_10ms
        STAB    PPROG
        LDAB    #10
        BSR     delay_ms        in parts/delay_ms.asm
        CLR     PPROG
        RTS

        INCLUDE "parts/delay_ms.asm"
        END     start
