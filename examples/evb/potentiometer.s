; potentiometer.s: a knob on PE1 shown as a bar of LEDs on Port B.
;
; The wiper of a 10 k potentiometer between VRL (0 V) and VRH (5 V) goes to
; PE1; eight LEDs hang on PB0-PB7. The program powers the A/D converter,
; waits for its charge pump, and lets the converter convert PE1 over and
; over (SCAN) while it turns the four results of each sequence into a bar:
; 0 V lights no LED, 5 V all eight, each LED one eighth of the way.
;
;   knob (converter value)   0-15  16-47  48-79 ... 208-239  240-255
;   Port B                   $00   $01    $03   ... $7F      $FF
;
; Exercise: change the bar into a single moving dot, or show the raw byte.
        .equ    REGS,   0x1000          ; the register block
        .equ    PORTB,  REGS+0x04       ; eight output pins, the LEDs
        .equ    ADCTL,  REGS+0x30       ; A/D control and status
        .equ    ADR1,   REGS+0x31       ; the four results of a sequence
        .equ    ADR2,   REGS+0x32
        .equ    ADR3,   REGS+0x33
        .equ    ADR4,   REGS+0x34
        .equ    OPTION, REGS+0x39
        .equ    ADPU,   0x80            ; OPTION: A/D powered up
        .equ    CCF,    0x80            ; ADCTL: conversions complete
        .equ    SCAN,   0x20            ; ADCTL: convert continuously
        .equ    PE1,    0x01            ; ADCTL: channel 1, one channel (MULT clear)
        .equ    STACK,  0x00ff
        ; 100 us at the EVB's 2 MHz E clock is 200 E clocks: 40 turns of a
        ; 5-clock loop (DECB 2, BNE 3).
        .equ    POWER_UP_TURNS, 40

        .text
        .globl  start
start:
        lds     #STACK
        ldaa    OPTION
        oraa    #ADPU                   ; keep the other bits as reset left them
        staa    OPTION
        ldab    #POWER_UP_TURNS
power_up:
        decb                            ; before 100 us the results are not good
        bne     power_up
        ldaa    #SCAN|PE1               ; the write starts the first sequence
        staa    ADCTL
wait_first:
        ldaa    ADCTL                   ; CCF comes 4 x 32 E clocks later;
        bpl     wait_first              ; in SCAN mode it then stays set
show:
        ; The four conversions of PE1 added: 0-1020, four times the knob.
        clra
        ldab    ADR1
        addb    ADR2
        adca    #0
        addb    ADR3
        adca    #0
        addb    ADR4
        adca    #0
        ; (sum + 64) / 128 is the average in eighths of full scale, rounded:
        ; 0-8 LEDs. Shifting D left once leaves that in A.
        addd    #64
        lsld
        tab
        ldx     #bars
        abx
        ldaa    0,x
        staa    PORTB
        bra     show

; The LEDs lit for 0 to 8 eighths.
bars:   .byte   0x00, 0x01, 0x03, 0x07, 0x0f, 0x1f, 0x3f, 0x7f, 0xff

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
