; evb_timer_lab.s: a timer lab for the EVB. Output compare 2 toggles PA6
; every 1000 E clocks (its handler moves TOC2 on), timer overflows are
; counted, and the real-time interrupt ticks every 8192 E clocks. Each
; handler keeps TCNT as it was at its first two entries, so the periods
; can be read off. The main loop waits in WAI; after 36 RTI ticks it clears
; the S bit and stops.
; vectors at 0xffd6
        .equ    TOC2,   0x1018
        .equ    TCNT,   0x100e
        .equ    TCTL1,  0x1020
        .equ    TMSK1,  0x1022
        .equ    TFLG1,  0x1023
        .equ    TMSK2,  0x1024
        .equ    TFLG2,  0x1025
        .equ    OC2F,   0x40
        .equ    TOF,    0x80
        .equ    RTIF,   0x40
        .equ    TICKS,  36
        .equ    rtis,   0x0040          ; RTI ticks
        .equ    tofs,   0x0041          ; overflows
        .equ    ocs,    0x0042          ; 16-bit: output compares
        .equ    rti1,   0x0044          ; TCNT at the first two RTI entries
        .equ    rti2,   0x0046
        .equ    oc1st,  0x0048          ; TCNT at the first two OC2 entries
        .equ    oc2nd,  0x004a

        .text
        .globl  start
start:
        lds     #0x00ff
        clra
        clrb
        staa    *rtis
        staa    *tofs
        std     *ocs
        ldaa    #0x40                   ; OM2:OL2 = 01: toggle PA6
        staa    TCTL1
        ldd     TCNT
        addd    #1000
        std     TOC2
        ldaa    #OC2F
        staa    TFLG1                   ; no stale match
        staa    TMSK1
        ldaa    #TOF|RTIF               ; TOI and RTII, prescaler 1
        staa    TMSK2
        cli
main:
        wai
        ldaa    *rtis
        cmpa    #TICKS
        bne     main
        sei
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

rti_isr:
        ldaa    #RTIF
        staa    TFLG2
        ldd     TCNT
        ldab    *rtis
        bne     1f
        ldd     TCNT
        std     *rti1
        bra     2f
1:      cmpb    #1
        bne     2f
        ldd     TCNT
        std     *rti2
2:      inc     *rtis
        rti

oc2_isr:
        ldd     *ocs
        bne     1f
        ldd     TCNT
        std     *oc1st
        bra     2f
1:      cpd     #1
        bne     2f
        ldd     TCNT
        std     *oc2nd
2:      ldd     *ocs
        addd    #1
        std     *ocs
        ldd     TOC2
        addd    #1000
        std     TOC2
        ldaa    #OC2F
        staa    TFLG1
        rti

tof_isr:
        ldaa    #TOF
        staa    TFLG2
        inc     *tofs
        rti

        .section .vectors,"a"
        .word   start, start, start, start  ; $FFD6 SCI, SPI, PAIF, PAOVF
        .word   tof_isr                     ; $FFDE TOF
        .word   start, start, start         ; OC5, OC4, OC3
        .word   oc2_isr                     ; $FFE6 OC2
        .word   start, start, start, start  ; OC1, IC3, IC2, IC1
        .word   rti_isr                     ; $FFF0 RTI
        .word   start, start, start, start  ; IRQ, XIRQ, SWI, illegal opcode
        .word   start, start, start         ; COP, clock monitor, reset
