; hello.s: a small example for the teaching board, made for zentrel-run.
; Greets on the SCI terminal, writes a line to the LCD, then echoes every
; typed character until it reads 'q', and stops.
;
; The build assembles it into build/examples/example_hello.s19;
; build/cli/zentrel-run build/examples/example_hello.s19 runs it on this terminal.

        .equ    SCCR2, 0x102d   ; SCI control 2
        .equ    SCSR,  0x102e   ; SCI status
        .equ    SCDR,  0x102f   ; SCI data
        .equ    TE_RE, 0x0c     ; transmitter and receiver enable
        .equ    TDRE,  0x80     ; transmitter free
        .equ    RDRF,  0x20     ; a typed byte is waiting
        .equ    LCD,   0x1200   ; display RAM, 10 lines of 20 characters

        .text
        .globl  start
start:
        lds     #0x7fff         ; a reset through the vector leaves SP at $0000
        ldaa    #TE_RE
        staa    SCCR2

        ldx     #greeting
        jsr     puts

        ldx     #banner         ; first line of the LCD
        ldy     #LCD
lcd_loop:
        ldaa    0,x
        beq     echo
        staa    0,y
        inx
        iny
        bra     lcd_loop

echo:
        ldab    SCSR
        bitb    #RDRF
        beq     echo
        ldaa    SCDR
        cmpa    #'q'
        beq     done
        jsr     putc
        cmpa    #0x0d           ; follow a typed Return with a line feed
        bne     echo
        ldaa    #0x0a
        jsr     putc
        bra     echo

done:
        ldx     #goodbye
        jsr     puts
        stop

; puts: sends the zero-ended string at X.
puts:
        ldaa    0,x
        beq     puts_end
        jsr     putc
        inx
        bra     puts
puts_end:
        rts

; putc: sends A once the transmitter is free. Keeps A; uses B.
putc:
        ldab    SCSR
        bitb    #TDRE
        beq     putc
        staa    SCDR
        rts

greeting:
        .ascii  "Hello from the M68HC11 teaching board!\r\n"
        .asciz  "Type something; q ends the program.\r\n"
goodbye:
        .asciz  "\r\nBye.\r\n"
banner:
        .asciz  "Zentrel says hello"

        .section .vectors,"a"
        .word   start           ; reset vector at $FFFE
