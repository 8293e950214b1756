; What going back must undo, in a loop: a 16-bit store across two RAM
; blocks, SCI bytes sent, stack pushes and the pulls that make the bytes
; undefined again, a delay that the real-time interrupt breaks into, WAI
; that it ends, its RTI, and every fourth time round a word store whose
; second byte is ROM and a byte store into ROM, both reported.
; vectors at 0xfff0
        .text
start:  lds     #0x7fff
        ldaa    #0x08           ; TE
        staa    0x102d          ; SCCR2
        ldaa    #0x40           ; RTII
        staa    0x1024          ; TMSK2
        ldd     #0x1234
        std     0x2fff          ; $2fff and $3000
        clr     0x2000
        ldx     #0x4000
        cli
loop:   inc     0x2000
        ldaa    0x2000
        staa    0x102f          ; SCDR
        pshx
        pulx
        ldy     #30             ; long enough for a tick to come meanwhile
delay:  dey
        bne     delay
        wai
        ldab    0x2000
        andb    #3
        bne     loop
        std     0x7fff          ; $8000 is ROM
        staa    0x9000
        bra     loop
tick:   ldaa    #0x40           ; RTIF
        staa    0x1025          ; TFLG2
        rti
        .section .vectors,"a"
        .word   tick, tick, tick, tick, tick, tick, tick, start
