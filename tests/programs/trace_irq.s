; A loop of two instructions interrupted by the real-time interrupt. The
; handler counts the ticks: the third returns into a WAI instead of the
; loop, and the fourth, taken from the WAI, stops. For the runner's trace,
; which lists each executed instruction once and nothing for an interrupt
; entry or a wait slot.
; vectors at 0xfff0
        .equ    TMSK2, 0x1024
        .equ    count, 0x2000
        .text
start:  lds     #0x7fff
        clr     count
        ldaa    #0x40           ; RTII
        staa    TMSK2
        cli
spin:   nop
        bra     spin
tick:   inc     count
        ldaa    count
        cmpa    #4
        beq     done
        cmpa    #3
        bne     back
        tsx
        ldd     #waiter         ; the stacked PC becomes the WAI
        std     7,x
back:   rti
waiter: wai
        bra     waiter
done:   stop
        .section .vectors,"a"
        .word   tick            ; $fff0 RTI
        .word   0, 0, 0, 0, 0, 0
        .word   start           ; $fffe reset
