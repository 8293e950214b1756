* bench.asm: the benchmark page's program. A loop of loads, stores,
* arithmetic and branches, 400 times 65535 turns of six instructions, about
* 157 million instructions, then STOP.

count   EQU     $0040
scratch EQU     $0050

        ORG     $8000
start   LDS     #$7FFF
        LDAA    #200
        STAA    count
        LDAA    #2
        STAA    count+1
outer   LDX     #$FFFF
inner   ADDB    #3
        EORB    #$55
        STAB    scratch
        LDAB    scratch
        DEX
        BNE     inner
        DEC     count
        BNE     outer
        LDAA    #200
        STAA    count
        DEC     count+1
        BNE     outer
        STOP

        ORG     $FFFE
        FDB     start
        END
