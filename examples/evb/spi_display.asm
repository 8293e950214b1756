* spi_display.asm: spi_display.s in the Motorola assembler's syntax.
* Counts 0 to 9 on a seven-segment display behind a 74HC595.
*
* Wiring: the SPI's MOSI (PD3) to the 595's serial input, SCK (PD4) to its
* shift clock, and PD5 (SS, here a plain output) to its latch clock. The
* 595's outputs QA-QH drive the segments a-g and the decimal point of a
* common-cathode display (a 1 lights a segment):
*
*          a            QA a   QE e
*        f   b          QB b   QF f
*          g            QC c   QG g
*        e   c          QD d   QH dp
*          d   dp
*
* The SPI, master, sends the segment byte most significant bit first; the
* 595 shifts it in on the rising edges of SCK, and a rising edge on PD5
* copies the shift register to the outputs, so the display never shows a
* half-shifted byte. Each digit stays 250 ms; the program stops on 9.
REGS    EQU     $1000
PORTD   EQU     REGS+$08
DDRD    EQU     REGS+$09
SPCR    EQU     REGS+$28        SPI control
SPSR    EQU     REGS+$29        SPI status
SPDR    EQU     REGS+$2A        SPI data
LATCH   EQU     $20             PD5
SCK     EQU     $10             PD4
MOSI    EQU     $08             PD3
SPE     EQU     $40             SPCR: SPI on
MSTR    EQU     $10             SPCR: master
E_2     EQU     $00             SPCR SPR1:SPR0: SCK = E/2, 1 MHz
SPIF    EQU     $80             SPSR: byte sent
DIGITS  EQU     10
STACK   EQU     $00FF
digit   EQU     $0040           the digit shown, in internal RAM

        ORG     $C000
start   LDS     #STACK
        LDAA    #LATCH          the latch clock idles high
        STAA    PORTD
* The SPI's output pins and PD5 as outputs. With DDRD5 set, SS is an
* ordinary pin and cannot cause a mode fault.
        LDAA    #LATCH|SCK|MOSI
        STAA    DDRD
        LDAA    #SPE|MSTR|E_2
        STAA    SPCR
        CLR     digit
next    LDX     #segments
        LDAB    digit
        ABX
        LDAA    0,X
        BSR     show
        LDAB    #250
        BSR     delay_ms        in parts/delay_ms.asm
        INC     digit
        LDAA    digit
        CMPA    #DIGITS
        BLO     next
        TPA
        ANDA    #$7F            S clear: STOP stops
        TAP
        STOP

* Sends A to the 595 and latches it onto the display.
show    CLR     PORTD           latch clock low
        STAA    SPDR            starts the transfer
sending LDAB    SPSR
        BPL     sending         until SPIF: eight SCK periods
        LDAB    SPDR            after the SPSR read: clears SPIF
        LDAB    #LATCH
        STAB    PORTD           the rising edge shows the byte
        RTS

* Segments gfedcba of 0-9.
segments
        FCB     $3F,$06,$5B,$4F,$66,$6D,$7D,$07,$7F,$6F

        INCLUDE "parts/delay_ms.asm"
        END     start
