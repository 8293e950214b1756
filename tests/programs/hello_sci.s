; hello_sci.s: sends "Hello" and a line feed through the SCI, then stops.
        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f
        .equ    TE,    0x08
        .equ    TDRE,  0x80

        .text
        .globl  start
start:
        lds     #0x7fff         ; the reset vector leaves SP at $0000
        ldaa    #TE
        staa    SCCR2
        ldx     #message
next:
        ldaa    0,x
        beq     done
wait:
        ldab    SCSR
        bitb    #TDRE
        beq     wait
        staa    SCDR
        inx
        bra     next
done:
        stop

message:
        .asciz  "Hello\n"

        .section .vectors,"a"
        .word   start
