; echo_sci.s: sends back every byte it receives until it receives 'q',
; then stops. Waits for each byte by polling RDRF, so the runner's input
; must be handed over one byte at a time to arrive complete. It never
; services the COP: run with one (--cop), each time-out sends '!' and counts
; in timeouts, so the output and the count tell how long the program waited
; for its input.
; vectors at 0xfffa
        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f
        .equ    TE_RE, 0x0c
        .equ    TDRE,  0x80
        .equ    RDRF,  0x20
        .equ    timeouts, 0x0040

        .text
        .globl  start
start:
        lds     #0x7fff
        clr     *timeouts
        ldaa    #TE_RE
        staa    SCCR2
receive:
        ldab    SCSR
        bitb    #RDRF
        beq     receive
        ldaa    SCDR
        cmpa    #'q'
        beq     done
        bsr     send
        bra     receive
done:
        stop

send:
        ldab    SCSR
        bitb    #TDRE
        beq     send
        staa    SCDR
        rts

cop_isr:
        inc     *timeouts
        ldaa    #'!'
        bsr     send
        rti

        .section .vectors,"a"
        .word   cop_isr                 ; $FFFA COP
        .word   start, start            ; clock monitor, reset
