; spi_display.s: counts 0 to 9 on a seven-segment display behind a 74HC595.
;
; Wiring: the SPI's MOSI (PD3) to the 595's serial input, SCK (PD4) to its
; shift clock, and PD5 (SS, here a plain output) to its latch clock. The
; 595's outputs QA-QH drive the segments a-g and the decimal point of a
; common-cathode display (a 1 lights a segment):
;
;          a            QA a   QE e
;        f   b          QB b   QF f
;          g            QC c   QG g
;        e   c          QD d   QH dp
;          d   dp
;
; The SPI, master, sends the segment byte most significant bit first; the
; 595 shifts it in on the rising edges of SCK, and a rising edge on PD5
; copies the shift register to the outputs, so the display never shows a
; half-shifted byte. Each digit stays 250 ms; the program stops on 9.
        .equ    REGS,   0x1000
        .equ    PORTD,  REGS+0x08
        .equ    DDRD,   REGS+0x09
        .equ    SPCR,   REGS+0x28       ; SPI control
        .equ    SPSR,   REGS+0x29       ; SPI status
        .equ    SPDR,   REGS+0x2a       ; SPI data
        .equ    LATCH,  0x20            ; PD5
        .equ    SCK,    0x10            ; PD4
        .equ    MOSI,   0x08            ; PD3
        .equ    SPE,    0x40            ; SPCR: SPI on
        .equ    MSTR,   0x10            ; SPCR: master
        .equ    E_2,    0x00            ; SPCR SPR1:SPR0: SCK = E/2, 1 MHz
        .equ    SPIF,   0x80            ; SPSR: byte sent
        .equ    DIGITS, 10
        .equ    STACK,  0x00ff
        .equ    digit,  0x0040          ; the digit shown, in internal RAM

        .text
        .globl  start
start:
        lds     #STACK
        ldaa    #LATCH                  ; the latch clock idles high
        staa    PORTD
        ; The SPI's output pins and PD5 as outputs. With DDRD5 set, SS is an
        ; ordinary pin and cannot cause a mode fault.
        ldaa    #LATCH|SCK|MOSI
        staa    DDRD
        ldaa    #SPE|MSTR|E_2
        staa    SPCR
        clr     *digit
next:
        ldx     #segments
        ldab    *digit
        abx
        ldaa    0,x
        bsr     show
        ldab    #250
        jsr     delay_ms        ; in parts/delay_ms.s
        inc     *digit
        ldaa    *digit
        cmpa    #DIGITS
        blo     next
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

; Sends A to the 595 and latches it onto the display.
show:
        clr     PORTD                   ; latch clock low
        staa    SPDR                    ; starts the transfer
1:      ldab    SPSR
        bpl     1b                      ; until SPIF: eight SCK periods
        ldab    SPDR                    ; after the SPSR read: clears SPIF
        ldab    #LATCH
        stab    PORTD                   ; the rising edge shows the byte
        rts

; Segments gfedcba of 0-9.
segments:
        .byte   0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
