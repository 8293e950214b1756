* hello.asm: hello.s in the Motorola assembler's syntax.
* Greets on the SCI terminal, writes a line to the LCD, then echoes every
* typed character until it reads 'q', and stops.
*
* build/cli/zentrel-run examples/hello.asm assembles it as it loads and runs
* it on this terminal; zentrel examples/hello.asm opens it in the desktop.

SCCR2   EQU     $102D           SCI control 2
SCSR    EQU     $102E           SCI status
SCDR    EQU     $102F           SCI data
TE_RE   EQU     $0C             transmitter and receiver enable
TDRE    EQU     $80             transmitter free
RDRF    EQU     $20             a typed byte is waiting
LCD     EQU     $1200           display RAM, 10 lines of 20 characters

        ORG     $8000
start   LDS     #$7FFF          a reset through the vector leaves SP at $0000
        LDAA    #TE_RE
        STAA    SCCR2

        LDX     #greeting
        BSR     puts

        LDX     #banner         first line of the LCD
        LDY     #LCD
lcd_loop
        LDAA    0,X
        BEQ     echo
        STAA    0,Y
        INX
        INY
        BRA     lcd_loop

echo    LDAB    SCSR
        BITB    #RDRF
        BEQ     echo
        LDAA    SCDR
        CMPA    #'q
        BEQ     done
        BSR     putc
        CMPA    #$0D            follow a typed Return with a line feed
        BNE     echo
        LDAA    #$0A
        BSR     putc
        BRA     echo

done    LDX     #goodbye
        BSR     puts
        STOP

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

greeting
        FCC     "Hello from the M68HC11 teaching board!"
        FCB     13,10
        FCC     "Type something; q ends the program."
        FCB     13,10,0
goodbye FCB     13,10
        FCC     "Bye."
        FCB     13,10,0
banner  FCC     "Zentrel says hello"
        FCB     0

        ORG     $FFFE
        FDB     start           the reset vector
