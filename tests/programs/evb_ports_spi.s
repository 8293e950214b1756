; evb_ports_spi.s: the EVB's parallel ports and its SPI. Port B shows $A5,
; Port C drives its high nibble with $5A, PD5 (the 595's latch) starts high.
; The SPI, master at E/4, sends $C3 and is written again while shifting
; (WCOL); the flags and the byte read back are kept at $40-$42. A second
; byte, $3C, goes by interrupt: its handler keeps SPSR and SPDR at $43-$44.
; PD5 then rises to latch the 595, and the program stops.
; vectors at 0xffd6
        .equ    PORTB,  0x1004
        .equ    PORTC,  0x1003
        .equ    DDRC,   0x1007
        .equ    PORTD,  0x1008
        .equ    DDRD,   0x1009
        .equ    SPCR,   0x1028
        .equ    SPSR,   0x1029
        .equ    SPDR,   0x102a

        .text
        .globl  start
start:
        lds     #0x00ff
        ldaa    #0xa5
        staa    PORTB
        ldaa    #0xf0
        staa    DDRC
        ldaa    #0x5a
        staa    PORTC
        ldaa    #0x20                   ; PD5 high before it turns output
        staa    PORTD
        ldaa    #0x38                   ; PD5, SCK, MOSI outputs
        staa    DDRD
        ldaa    #0x51                   ; SPE, MSTR, E/4
        staa    SPCR
        clr     PORTD                   ; the 595's latch low
        ldaa    #0xc3
        staa    SPDR
        ldab    #0x99
        stab    SPDR                    ; still shifting: a collision
1:      ldaa    SPSR
        bpl     1b
        staa    *0x40                   ; SPIF and WCOL
        ldaa    SPDR                    ; clears both
        staa    *0x41
        ldaa    SPSR
        staa    *0x42
        ldaa    #0xd1                   ; SPIE as well
        staa    SPCR
        cli
        ldab    #0x3c
        stab    SPDR
        wai
        sei
        ldaa    #0x20
        staa    PORTD                   ; PD5 rises: the 595 latches
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

spi_isr:
        ldaa    SPSR
        staa    *0x43
        ldaa    SPDR
        staa    *0x44
        rti

        .section .vectors,"a"
        .word   start                       ; $FFD6 SCI
        .word   spi_isr                     ; $FFD8 SPI
        .word   start, start, start         ; PAIF, PAOVF, TOF
        .word   start, start, start, start  ; OC5, OC4, OC3, OC2
        .word   start, start, start, start  ; OC1, IC3, IC2, IC1
        .word   start, start, start, start  ; RTI, IRQ, XIRQ, SWI
        .word   start, start, start, start  ; illegal opcode, COP, clock monitor, reset
