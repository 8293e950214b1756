* asm_modes.asm: every addressing mode once, in Motorola syntax; the same
* program as asm_modes.s, which the GNU assembler makes.
PORTA   EQU     $1000
SCSR    EQU     $2E
MASK    EQU     %00100000
        ORG     $8000
start   LDS     #$7FFF
        NOP
        LDAA    #$12
        LDX     #table
        LDAA    SCSR            direct: known and below $100
        LDAA    PORTA
        LDAA    5,X
        LDAA    ,Y
        STA     $40
        STAA    $1234
        STB     $10,x
        std     $20,Y
        ADDD    #$1234
        CPD     #256
        CPD     $50
        CPD     $2000
        CPD     3,X
        CPD     4,Y
        CPX     5,Y
        CPY     6,X
        LDY     7,X
        STY     8,X
        LDX     9,Y
        STX     10,Y
        JSR     <$80
        JSR     sub
        JMP     0,X
        INC     >$0040
        LSL     2,Y
        LSLD
        BSET    SCSR MASK
        BCLR    1,X,#$80
        BSET    2,Y #$01
        BRSET   SCSR,#MASK,start
        BRCLR   3,X $FF fwd
        BRSET   4,Y #$0F start
        BNE     start
        BRA     fwd
        BSR     sub
        LDAA    fwd             a forward reference: extended
fwd     XGDY
        INY
        STOP
sub     RTS
table   FCB     1,2,$FF,'A
        FDB     start,$1234
        FCC     'Hi',13,10
        ORG     $FFFE
        FDB     start
        END
