; bell_sci.s: sends 'A', a BEL through the SCI, 'B', then sounds the buzzer
; and sends 'C'. The bells pause the program; neither reaches the screen.
        .equ    SCCR2,  0x102d
        .equ    SCSR,   0x102e
        .equ    SCDR,   0x102f
        .equ    BUZZER, 0x1110
        .equ    TE,     0x08
        .equ    TDRE,   0x80

        .text
        .globl  start
start:
        lds     #0x7fff
        ldaa    #TE
        staa    SCCR2
        ldaa    #'A'
        bsr     putc
        ldaa    #7
        bsr     putc
        ldaa    #'B'
        bsr     putc
        staa    BUZZER
        ldaa    #'C'
        bsr     putc
        stop

putc:
        ldab    SCSR
        bitb    #TDRE
        beq     putc
        staa    SCDR
        rts

        .section .vectors,"a"
        .word   start
