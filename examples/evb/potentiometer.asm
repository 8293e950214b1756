* potentiometer.asm: potentiometer.s in the Motorola assembler's syntax.
* A knob on PE1 shown as a bar of LEDs on Port B.
*
* The wiper of a 10 k potentiometer between VRL (0 V) and VRH (5 V) goes to
* PE1; eight LEDs hang on PB0-PB7. The program powers the A/D converter,
* waits for its charge pump, and lets the converter convert PE1 over and
* over (SCAN) while it turns the four results of each sequence into a bar:
* 0 V lights no LED, 5 V all eight, each LED one eighth of the way.
*
*   knob (converter value)   0-15  16-47  48-79 ... 208-239  240-255
*   Port B                   $00   $01    $03   ... $7F      $FF
*
* Exercise: change the bar into a single moving dot, or show the raw byte.
REGS    EQU     $1000           the register block
PORTB   EQU     REGS+$04        eight output pins, the LEDs
ADCTL   EQU     REGS+$30        A/D control and status
ADR1    EQU     REGS+$31        the four results of a sequence
ADR2    EQU     REGS+$32
ADR3    EQU     REGS+$33
ADR4    EQU     REGS+$34
OPTION  EQU     REGS+$39
ADPU    EQU     $80             OPTION: A/D powered up
CCF     EQU     $80             ADCTL: conversions complete
SCAN    EQU     $20             ADCTL: convert continuously
PE1     EQU     $01             ADCTL: channel 1, one channel (MULT clear)
STACK   EQU     $00FF
* 100 us at the EVB's 2 MHz E clock is 200 E clocks: 40 turns of a
* 5-clock loop (DECB 2, BNE 3).
POWER_UP_TURNS EQU 40

        ORG     $C000
start   LDS     #STACK
        LDAA    OPTION
        ORAA    #ADPU           keep the other bits as reset left them
        STAA    OPTION
        LDAB    #POWER_UP_TURNS
power_up
        DECB                    before 100 us the results are not good
        BNE     power_up
        LDAA    #SCAN|PE1       the write starts the first sequence
        STAA    ADCTL
wait_first
        LDAA    ADCTL           CCF comes 4 x 32 E clocks later;
        BPL     wait_first      in SCAN mode it then stays set
* The four conversions of PE1 added: 0-1020, four times the knob.
show    CLRA
        LDAB    ADR1
        ADDB    ADR2
        ADCA    #0
        ADDB    ADR3
        ADCA    #0
        ADDB    ADR4
        ADCA    #0
* (sum + 64) / 128 is the average in eighths of full scale, rounded:
* 0-8 LEDs. Shifting D left once leaves that in A.
        ADDD    #64
        LSLD
        TAB
        LDX     #bars
        ABX
        LDAA    0,X
        STAA    PORTB
        BRA     show

* The LEDs lit for 0 to 8 eighths.
bars    FCB     $00,$01,$03,$07,$0F,$1F,$3F,$7F,$FF

        END     start
