; Waits in WAI for the real-time interrupt, whose handler stops. The test
; points the RTI vector at $FFF0 to tick.
        .text
start:  lds     #0x7fff         ; 0x8000
        ldaa    #0x40           ; RTII
        staa    0x1024          ; TMSK2
        cli
        wai                     ; 0x8009
        bra     start
tick:   stop                    ; 0x800c
        .section .vectors,"a"
        .word   start
