* lab.asm: says hello on the SCI terminal
SCCR2   EQU     $102D
SCSR    EQU     $102E
SCDR    EQU     $102F
        ORG     $8000
start   LDS     #$7FFF
        LDAA    #$08            TE: the transmitter on
        STAA    SCCR2
        LDX     #text
next    LDAA    0,X             the next character
        BEQ     done            a zero ends the text
wait    LDAB    SCSR
        BPL     wait            TDRE (bit 7): the transmitter is free
        STAA    SCDR
        INX
        BRA     next
done    STOP
text    FCC     "Hello, M68HC11"
        FCB     10,0            a line feed, then the end
        END     start
