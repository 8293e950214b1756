; class_echo.s: a submission for the class measurement. Reads a digit on
; the SCI, sends it back with CR LF, keeps it at 0x2000 and stops.
        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f
        .text
start:  lds     #0x7fff
        ldaa    #0x0c
        staa    SCCR2
wait:   ldab    SCSR
        bitb    #0x20
        beq     wait
        ldaa    SCDR
        staa    0x2000
        bsr     send
        ldaa    #0x0d
        bsr     send
        ldaa    #0x0a
        bsr     send
        stop
send:   ldab    SCSR
        bitb    #0x80
        beq     send
        staa    SCDR
        rts
        .section .vectors,"a"
        .word   start
