; evb_wave_sci.s: the SCI at its fastest rate (16 E clocks a bit) sends 'A'
; ($41) and waits for TC, so its whole frame is on TxD before the stop:
; start bit, 1 0 0 0 0 0 1 0 from bit 0 up, stop bit.
        .equ    BAUD,   0x102b
        .equ    SCCR2,  0x102d
        .equ    SCSR,   0x102e
        .equ    SCDR,   0x102f

        .text
        .globl  start
start:
        clr     BAUD
        ldaa    #0x08                   ; TE
        staa    SCCR2
        ldaa    #0x41
        staa    SCDR
1:      ldaa    SCSR
        bita    #0x40                   ; TC
        beq     1b
        tpa
        anda    #0x7f
        tap
        stop

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
