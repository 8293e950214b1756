* lab_timer_echo.asm: a lab program in the Motorola assemblers' dialect.
* The real-time interrupt counts ticks in the background while the main
* loop echoes every byte the SCI receives. A 'q' ends the echo: the program
* then waits in WAI for the third tick, sends 'T' and stops.

REGS    EQU     $1000           register block
TMSK2   EQU     $24
TFLG2   EQU     $25
SCCR2   EQU     $2D
SCSR    EQU     $2E
SCDR    EQU     $2F
RTIF    EQU     %01000000
TDRE    EQU     $80
RDRF    EQU     $20
TICKS   EQU     3

        ORG     $0040
ticks   RMB     2               RTI ticks so far

        ORG     $C000
start   LDS     #$00FF
        LDX     #REGS
        CLR     ticks
        CLR     ticks+1
        LDAA    #$0C            TE and RE
        STAA    SCCR2,X
        BSET    TMSK2,X RTIF    the RTI on
        CLI
echo    BRCLR   SCSR,X RDRF echo
        LDAA    SCDR,X
        CMPA    #'q
        BEQ     done
        BSR     putc
        BRA     echo
done    WAI
        LDD     ticks
        CPD     #TICKS
        BLO     done
        SEI
        LDAA    #'T
        BSR     putc
        TPA                     STOP stops only with the S bit clear
        ANDA    #$7F
        TAP
        STOP

* Sends A once the transmitter is free.
putc    BRCLR   SCSR,X TDRE putc
        STAA    SCDR,X
        RTS

* A real-time tick: clear its flag (by writing a one) and count it.
rtiisr  LDAA    #RTIF
        STAA    REGS+TFLG2
        LDD     ticks
        ADDD    #1
        STD     ticks
        RTI

        ORG     $FFF0
        FDB     rtiisr
        ORG     $FFFE
        FDB     start
        END
