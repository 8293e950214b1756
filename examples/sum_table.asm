* sum_table.asm: adds up a table of words with a subroutine, a first
* program to step through: set a breakpoint in the loop, run, and watch D
* and X change; Step Back goes over the last additions again.

        ORG     $0040
total   RMB     2               the sum, kept in RAM

        ORG     $8000
start   LDS     #$7FFF
        LDX     #table
        LDAB    #COUNT
        BSR     sum
        STD     total
        STOP

* sum: adds the B words from X; gives the sum in D.
sum     PSHB
        CLRA
        CLRB
        STD     total
loop    LDD     total
        ADDD    0,X             the next word
        STD     total
        INX
        INX
        PULB
        DECB
        PSHB
        BNE     loop
        PULB
        LDD     total
        RTS

table   FDB     1,2,3,5,8,13,21,34
COUNT   EQU     8

        ORG     $FFFE
        FDB     start
        END
