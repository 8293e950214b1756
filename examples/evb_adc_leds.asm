* evb_adc_leds.asm: for the EVB (Board menu). Converts PE0 again and again
* and shows the reading on the Port B LEDs: move the PE0 slider and watch.

PORTB   EQU     $1004
ADCTL   EQU     $1030           A/D control and status
ADR1    EQU     $1031           first result
OPTION  EQU     $1039
ADPU    EQU     $80             A/D power-up
CCF     EQU     $80             conversions complete
SCAN    EQU     $20             convert continuously

        ORG     $8000
start   LDS     #$7FFF
        LDAA    #ADPU
        STAA    OPTION
        LDAA    #SCAN           channel PE0, four results again and again
        STAA    ADCTL
wait    LDAA    ADCTL
        BPL     wait            CCF is bit 7
        LDAA    ADR1
        STAA    PORTB
        BRA     wait

        ORG     $FFFE
        FDB     start
        END
