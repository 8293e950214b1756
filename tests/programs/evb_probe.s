; evb_probe.s: a monitor-like start in the EVB's monitor ROM. It brings the
; host port's ACIA out of master reset, sends "HC11" to the host, takes one
; byte from it, keeps it in user RAM and sends it back one higher; then it
; sets DDRC, so a dump of the register block shows what it wrote.
        .equ    ACIAC,  0x9800
        .equ    ACIAD,  0x9801
        .equ    RDRF,   0x01
        .equ    TDRE,   0x02
        .equ    DDRC,   0x1007
        .equ    kept,   0xc000

        .text
probe:  lds     #0x00ff
        ldaa    #0x03                   ; master reset
        staa    ACIAC
        ldaa    #0x15                   ; divide by 16, 8 bits, 1 stop bit
        staa    ACIAC
        ldx     #banner
send:   ldab    0,x
        beq     receive
        bsr     put
        inx
        bra     send
receive:
        ldaa    ACIAC
        bita    #RDRF
        beq     receive
        ldab    ACIAD
        stab    kept
        incb
        bsr     put
        ldaa    #0x5a
        staa    DDRC
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop
put:    ldaa    ACIAC
        bita    #TDRE
        beq     put
        stab    ACIAD
        rts
banner: .asciz  "HC11"

        .section .vectors,"a"
        .word   probe
