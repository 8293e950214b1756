; echo_sci.s: sends back every byte it receives until it receives 'q',
; then stops. Waits for each byte by polling RDRF, so the runner's input
; must be handed over one byte at a time to arrive complete.
        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f
        .equ    TE_RE, 0x0c
        .equ    TDRE,  0x80
        .equ    RDRF,  0x20

        .text
        .globl  start
start:
        lds     #0x7fff
        ldaa    #TE_RE
        staa    SCCR2
receive:
        ldab    SCSR
        bitb    #RDRF
        beq     receive
        ldaa    SCDR
        cmpa    #'q'
        beq     done
send:
        ldab    SCSR
        bitb    #TDRE
        beq     send
        staa    SCDR
        bra     receive
done:
        stop

        .section .vectors,"a"
        .word   start
