; board_demo.s: the bundled example, a tour of the teaching board.
;
; - SCI: greets on the terminal and echoes what is typed (Return starts a
;   new line); the LCD shows the last characters typed on the line.
; - RTI: the real-time interrupt counts ticks; the LCD shows the count.
; - Keypad: the IRQ routine reads the key, beeps the buzzer on a press and
;   the LCD shows the key, whether it is down, and how many presses so far.
;   The keypad drives IRQ only once Setup, Hardware, Keypad is ticked.
;
; The build writes build/examples/example_board_demo.S19 and its listing
; example_board_demo.MAP; bash scripts/start.sh opens both in zentrel.

        .equ    TMSK2,  0x1024  ; bit RTII enables the real-time interrupt
        .equ    RTII,   0x40
        .equ    SCCR2,  0x102d  ; SCI control 2
        .equ    SCSR,   0x102e  ; SCI status
        .equ    SCDR,   0x102f  ; SCI data
        .equ    TE_RE,  0x0c    ; transmitter and receiver enable
        .equ    TDRE,   0x80    ; transmitter free
        .equ    RDRF,   0x20    ; a typed byte is waiting
        .equ    KEYPAD, 0x1100  ; one-hot code of the key held down, 16 bits
        .equ    BUZZER, 0x1110  ; any write beeps
        .equ    LCD,    0x1200  ; display RAM, 10 lines of 20 characters

; Where the changing fields sit on the panel: LCD + 20 * line + column.
        .equ    LCD_TICKS,   LCD + 20 * 2 + 15  ; five digits
        .equ    LCD_KEY,     LCD + 20 * 4 + 5   ; the key's label
        .equ    LCD_STATE,   LCD + 20 * 4 + 12  ; "pressed " or "released"
        .equ    LCD_PRESSES, LCD + 20 * 5 + 15  ; five digits
        .equ    LCD_TYPED,   LCD + 20 * 7 + 7   ; the last TYPED_LEN characters typed
        .equ    TYPED_LEN,   13
        .equ    LCD_HINT,    LCD + 20 * 8       ; two lines, cleared by the first key

; Variables in RAM; every one is written before it is read.
        .equ    ticks,       0x2000  ; RTI ticks counted by rti_isr
        .equ    shown_ticks, 0x2002  ; the count the LCD shows
        .equ    key_code,    0x2004  ; keypad code at the last IRQ
        .equ    key_label,   0x2006  ; label of the last key pressed
        .equ    presses,     0x2007  ; key presses so far
        .equ    key_events,  0x2009  ; IRQs taken, counted by irq_isr
        .equ    shown_events, 0x200a ; IRQs the LCD shows
        .equ    digits_left, 0x200b  ; put_decimal's counter
        .equ    typed_field, 0x2010  ; what LCD_TYPED shows: the panel cannot be read back

        .text
        .globl  start
start:
        lds     #0x7fff         ; a reset through the vector leaves SP at $0000
        ldd     #0
        std     ticks
        std     key_code
        std     presses
        staa    key_events
        staa    shown_events
        ldd     #0xffff         ; differs from any count: the first pass draws it
        std     shown_ticks
        ldaa    #'-'
        staa    key_label

        ldx     #blank_lines
        ldy     #typed_field
        ldab    #TYPED_LEN
        jsr     copy
        ldx     #panel          ; the fixed text of all ten lines
        ldy     #LCD
        ldab    #200
        jsr     copy

        ldaa    #TE_RE
        staa    SCCR2
        ldx     #greeting
        jsr     puts

        ldaa    #RTII
        staa    TMSK2
        cli

main_loop:
        ldab    SCSR
        bitb    #RDRF
        beq     1f
        ldaa    SCDR
        jsr     typed
1:
        ldd     ticks           ; one instruction: the RTI cannot split it
        cpd     shown_ticks
        beq     2f
        std     shown_ticks
        ldy     #LCD_TICKS
        jsr     put_decimal
2:
        ldaa    key_events
        cmpa    shown_events
        beq     main_loop
        staa    shown_events
        jsr     show_key
        bra     main_loop

; typed: A is a byte typed on the terminal. Printable bytes are echoed and
; join the LCD's typed field from the right; Return starts a new line and
; empties the field; anything else is dropped.
typed:
        cmpa    #0x0d
        bne     1f
        ldx     #blank_lines
        ldy     #typed_field
        ldab    #TYPED_LEN
        jsr     copy
        jsr     show_typed
        ldaa    #0x0a
        jmp     putc
1:
        cmpa    #0x20
        blo     3f
        cmpa    #0x7e
        bhi     3f
        ldx     #typed_field
2:
        ldab    1,x             ; one place to the left
        stab    0,x
        inx
        cpx     #typed_field + TYPED_LEN - 1
        bne     2b
        staa    0,x
        psha
        jsr     show_typed
        pula
        jmp     putc
3:
        rts

show_typed:
        ldx     #typed_field
        ldy     #LCD_TYPED
        ldab    #TYPED_LEN
        jmp     copy

; show_key: the key line, the press count, and the hint goes.
show_key:
        ldaa    key_label
        staa    LCD_KEY
        ldx     #pressed_text
        ldd     key_code
        bne     1f
        ldx     #released_text
1:
        ldy     #LCD_STATE
        ldab    #8
        jsr     copy
        ldd     presses
        ldy     #LCD_PRESSES
        jsr     put_decimal
        ldx     #blank_lines
        ldy     #LCD_HINT
        ldab    #40
        jmp     copy

; copy: B bytes from X to Y.
copy:
        ldaa    0,x
        staa    0,y
        inx
        iny
        decb
        bne     copy
        rts

; put_decimal: D as five decimal digits at Y..Y+4.
put_decimal:
        iny
        iny
        iny
        iny
        iny
        pshb
        ldab    #5
        stab    digits_left
        pulb
1:
        ldx     #10
        idiv                    ; X = D / 10, D = D % 10
        addb    #'0'
        dey
        stab    0,y
        xgdx                    ; the quotient goes on
        dec     digits_left
        bne     1b
        rts

; puts: sends the zero-ended string at X.
puts:
        ldaa    0,x
        beq     1f
        jsr     putc
        inx
        bra     puts
1:
        rts

; putc: sends A once the transmitter is free. Keeps A; uses B.
putc:
        ldab    SCSR
        bitb    #TDRE
        beq     putc
        staa    SCDR
        rts

; The real-time interrupt: one more tick. It sets no flag to clear.
rti_isr:
        ldd     ticks
        addd    #1
        std     ticks
        rti

; The keypad's IRQ, at every press and every release. Reading the keypad
; answers the request; a press beeps and is counted.
irq_isr:
        ldd     KEYPAD
        std     key_code
        beq     2f              ; 0: the key was let go
        ldx     #key_labels
1:
        lsrd                    ; the one set bit numbers the key
        bcs     3f
        inx
        bra     1b
3:
        ldaa    0,x
        staa    key_label
        staa    BUZZER
        ldd     presses
        addd    #1
        std     presses
2:
        inc     key_events
        rti

; Interrupts the program never asks for end it.
unexpected:
        stop

greeting:
        .ascii  "Zentrel board demo\n"
        .ascii  "Type here and the program echoes it. Keypad keys beep and\n"
        .ascii  "show on the LCD once Setup, Hardware, Keypad is ticked.\n"
        .asciz  "\n"
pressed_text:
        .ascii  "pressed "
released_text:
        .ascii  "released"
key_labels:                     ; by bit number
        .ascii  "0123456789*#+-X%"
panel:
        .ascii  " Zentrel board demo "
        .ascii  "--------------------"
        .ascii  "RTI ticks:          "
        .ascii  "                    "
        .ascii  "Key: -              "
        .ascii  "Presses:            "
        .ascii  "                    "
        .ascii  "Typed:              "
        .ascii  "Keypad IRQ: Setup,  "
        .ascii  "  Hardware, Keypad  "
blank_lines:
        .ascii  "                                        "

        .section .vectors,"a"   ; from $FFF0
        .word   rti_isr         ; RTI
        .word   irq_isr         ; IRQ: the keypad
        .word   unexpected      ; XIRQ
        .word   unexpected      ; SWI
        .word   unexpected      ; illegal opcode
        .word   unexpected      ; COP
        .word   unexpected      ; clock monitor
        .word   start           ; reset
