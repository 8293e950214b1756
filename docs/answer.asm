* answer.asm: store 42 and stop
        ORG     $8000
start   LDS     #$7FFF
        LDAA    #42
        STAA    $2000           RAM
        STOP
        ORG     $FFFE
        FDB     start           the reset vector
        END
