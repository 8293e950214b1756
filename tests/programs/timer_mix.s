; timer_mix.s: the board's interrupt sources at work together, for runs that
; are compared step by step and E clock by E clock. The RTI handler counts
; ticks and services the COP, except on every eighth tick, so that with a
; COP period between one and two RTI periods the COP fires now and then. The
; SCI transmitter interrupt sends a short message byte by byte, started
; again every sixteenth tick. The main loop adds and waits in WAI every
; 256th time round. After 128 ticks it stops.
; vectors at 0xffd6
        .equ    TMSK2,  0x1024
        .equ    SCCR2,  0x102d
        .equ    SCDR,   0x102f
        .equ    COPRST, 0x103a
        .equ    RTII,   0x40
        .equ    TIE_TE, 0x88
        .equ    TE,     0x08
        .equ    ticks,  0x0040          ; 16-bit
        .equ    cops,   0x0042
        .equ    sent,   0x0043          ; index of the next message byte
        .equ    work,   0x0044          ; 16-bit
        .equ    waits,  0x0046
        .equ    spin,   0x0047          ; main loops until the next WAI

        .text
        .globl  start
start:
        lds     #0x7fff
        ldd     #0
        std     *ticks
        std     *work
        staa    *cops
        staa    *sent
        staa    *waits
        staa    *spin
        ldaa    #RTII
        staa    TMSK2
        ldaa    #TIE_TE
        staa    SCCR2
        cli
main:
        ldd     *work
        addd    #0x1234
        std     *work
        dec     *spin
        bne     no_wait
        inc     *waits
        wai
no_wait:
        ldd     *ticks
        cpd     #128
        blo     main
        sei
        stop

rti_isr:
        ldd     *ticks
        addd    #1
        std     *ticks
        andb    #7
        beq     skip_cop        ; every eighth tick the COP goes unserviced
        ldaa    #0x55
        staa    COPRST
        ldaa    #0xaa
        staa    COPRST
skip_cop:
        ldab    *ticks+1
        andb    #15
        bne     rti_done
        clr     *sent           ; send the message again
        ldaa    #TIE_TE
        staa    SCCR2
rti_done:
        rti

sci_isr:
        ldx     #message
        ldab    *sent
        abx
        ldaa    0,x
        beq     sci_end
        staa    SCDR
        inc     *sent
        rti
sci_end:
        ldaa    #TE             ; no more transmit interrupts
        staa    SCCR2
        rti

cop_isr:
        inc     *cops
        rti

message:
        .asciz  "tick\n"

        .section .vectors,"a"
        .word   sci_isr                                 ; $FFD6 SCI
        .word   start, start, start, start, start, start ; $FFD8-$FFE2
        .word   start, start, start, start, start, start ; $FFE4-$FFEE
        .word   rti_isr                                 ; $FFF0 RTI
        .word   start, start, start, start              ; IRQ, XIRQ, SWI, illegal opcode
        .word   cop_isr                                 ; $FFFA COP
        .word   start, start                            ; clock monitor, reset
