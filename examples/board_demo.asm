* board_demo.asm: board_demo.s, the tour of the teaching board, in the
* Motorola assembler's syntax.
*
* - SCI: greets on the terminal and echoes what is typed (Return starts a
*   new line); the LCD shows the last characters typed on the line.
* - RTI: the real-time interrupt counts ticks; the LCD shows the count.
* - Keypad: the IRQ routine reads the key, beeps the buzzer on a press and
*   the LCD shows the key, whether it is down, and how many presses so far.
*   The keypad drives IRQ only once Setup, Hardware, Keypad is ticked.
*
* zentrel examples/board_demo.asm opens it in the desktop and assembles it.

TMSK2   EQU     $1024           bit RTII enables the real-time interrupt
RTII    EQU     $40
SCCR2   EQU     $102D           SCI control 2
SCSR    EQU     $102E           SCI status
SCDR    EQU     $102F           SCI data
TE_RE   EQU     $0C             transmitter and receiver enable
TDRE    EQU     $80             transmitter free
RDRF    EQU     $20             a typed byte is waiting
KEYPAD  EQU     $1100           one-hot code of the key held down, 16 bits
BUZZER  EQU     $1110           any write beeps
LCD     EQU     $1200           display RAM, 10 lines of 20 characters

* Where the changing fields sit on the panel: LCD + 20 * line + column.
* Expressions here are read left to right, so the products go in brackets.
LCD_TICKS   EQU LCD+(20*2)+15   five digits
LCD_KEY     EQU LCD+(20*4)+5    the key's label
LCD_STATE   EQU LCD+(20*4)+12   "pressed " or "released"
LCD_PRESSES EQU LCD+(20*5)+15   five digits
LCD_TYPED   EQU LCD+(20*7)+7    the last TYPED_LEN characters typed
TYPED_LEN   EQU 13
LCD_HINT    EQU LCD+(20*8)      two lines, cleared by the first key

* Variables in RAM; every one is written before it is read.
ticks        EQU $2000          RTI ticks counted by rti_isr
shown_ticks  EQU $2002          the count the LCD shows
key_code     EQU $2004          keypad code at the last IRQ
key_label    EQU $2006          label of the last key pressed
presses      EQU $2007          key presses so far
key_events   EQU $2009          IRQs taken, counted by irq_isr
shown_events EQU $200A          IRQs the LCD shows
digits_left  EQU $200B          put_decimal's counter
typed_field  EQU $2010          what LCD_TYPED shows: the panel cannot be read back

        ORG     $8000
start   LDS     #$7FFF          a reset through the vector leaves SP at $0000
        LDD     #0
        STD     ticks
        STD     key_code
        STD     presses
        STAA    key_events
        STAA    shown_events
        LDD     #$FFFF          differs from any count: the first pass draws it
        STD     shown_ticks
        LDAA    #'-
        STAA    key_label

        LDX     #blank_lines
        LDY     #typed_field
        LDAB    #TYPED_LEN
        JSR     copy
        LDX     #panel          the fixed text of all ten lines
        LDY     #LCD
        LDAB    #200
        JSR     copy

        LDAA    #TE_RE
        STAA    SCCR2
        LDX     #greeting
        JSR     puts

        LDAA    #RTII
        STAA    TMSK2
        CLI

main_loop
        LDAB    SCSR
        BITB    #RDRF
        BEQ     no_byte
        LDAA    SCDR
        BSR     typed
no_byte LDD     ticks           one instruction: the RTI cannot split it
        CPD     shown_ticks
        BEQ     same_ticks
        STD     shown_ticks
        LDY     #LCD_TICKS
        JSR     put_decimal
same_ticks
        LDAA    key_events
        CMPA    shown_events
        BEQ     main_loop
        STAA    shown_events
        BSR     show_key
        BRA     main_loop

* typed: A is a byte typed on the terminal. Printable bytes are echoed and
* join the LCD's typed field from the right; Return starts a new line and
* empties the field; anything else is dropped.
typed   CMPA    #$0D
        BNE     not_return
        LDX     #blank_lines
        LDY     #typed_field
        LDAB    #TYPED_LEN
        BSR     copy
        BSR     show_typed
        LDAA    #$0A
        JMP     putc
not_return
        CMPA    #$20
        BLO     dropped
        CMPA    #$7E
        BHI     dropped
        LDX     #typed_field
shift   LDAB    1,X             one place to the left
        STAB    0,X
        INX
        CPX     #typed_field+TYPED_LEN-1
        BNE     shift
        STAA    0,X
        PSHA
        BSR     show_typed
        PULA
        BRA     putc
dropped RTS

show_typed
        LDX     #typed_field
        LDY     #LCD_TYPED
        LDAB    #TYPED_LEN
        BRA     copy

* show_key: the key line, the press count, and the hint goes.
show_key
        LDAA    key_label
        STAA    LCD_KEY
        LDX     #pressed_text
        LDD     key_code
        BNE     state_text
        LDX     #released_text
state_text
        LDY     #LCD_STATE
        LDAB    #8
        BSR     copy
        LDD     presses
        LDY     #LCD_PRESSES
        BSR     put_decimal
        LDX     #blank_lines
        LDY     #LCD_HINT
        LDAB    #40
        BRA     copy

* copy: B bytes from X to Y.
copy    LDAA    0,X
        STAA    0,Y
        INX
        INY
        DECB
        BNE     copy
        RTS

* put_decimal: D as five decimal digits at Y..Y+4.
put_decimal
        INY
        INY
        INY
        INY
        INY
        PSHB
        LDAB    #5
        STAB    digits_left
        PULB
digit   LDX     #10
        IDIV                    X = D / 10, D = D % 10
        ADDB    #'0
        DEY
        STAB    0,Y
        XGDX                    the quotient goes on
        DEC     digits_left
        BNE     digit
        RTS

* puts: sends the zero-ended string at X.
puts    LDAA    0,X
        BEQ     puts_end
        BSR     putc
        INX
        BRA     puts
puts_end
        RTS

* putc: sends A once the transmitter is free. Keeps A; uses B.
putc    LDAB    SCSR
        BITB    #TDRE
        BEQ     putc
        STAA    SCDR
        RTS

* The real-time interrupt: one more tick. It sets no flag to clear.
rti_isr LDD     ticks
        ADDD    #1
        STD     ticks
        RTI

* The keypad's IRQ, at every press and every release. Reading the keypad
* answers the request; a press beeps and is counted.
irq_isr LDD     KEYPAD
        STD     key_code
        BEQ     counted         0: the key was let go
        LDX     #key_labels
find_bit
        LSRD                    the one set bit numbers the key
        BCS     found
        INX
        BRA     find_bit
found   LDAA    0,X
        STAA    key_label
        STAA    BUZZER
        LDD     presses
        ADDD    #1
        STD     presses
counted INC     key_events
        RTI

* Interrupts the program never asks for end it.
unexpected
        STOP

greeting
        FCC     "Zentrel board demo"
        FCB     10
        FCC     "Type here and the program echoes it. Keypad keys beep and"
        FCB     10
        FCC     "show on the LCD once Setup, Hardware, Keypad is ticked."
        FCB     10,10,0
pressed_text
        FCC     "pressed "
released_text
        FCC     "released"
* The keys' labels, by bit number.
key_labels
        FCC     "0123456789*#+-X%"
panel   FCC     " Zentrel board demo "
        FCC     "--------------------"
        FCC     "RTI ticks:          "
        FCC     "                    "
        FCC     "Key: -              "
        FCC     "Presses:            "
        FCC     "                    "
        FCC     "Typed:              "
        FCC     "Keypad IRQ: Setup,  "
        FCC     "  Hardware, Keypad  "
blank_lines
        FCC     "                                        "

        ORG     $FFF0
        FDB     rti_isr         RTI
        FDB     irq_isr         IRQ: the keypad
        FDB     unexpected      XIRQ
        FDB     unexpected      SWI
        FDB     unexpected      illegal opcode
        FDB     unexpected      COP
        FDB     unexpected      clock monitor
        FDB     start           reset
