; io_poll.s: I/O reads and writes among plain instructions of other lengths,
; so that over many RTI, SCI and pacing periods the charge that reaches a
; timer's next event falls on every kind of step: one that touches I/O after
; its charge, one that writes the SCI and so moves the next event, and one
; that touches nothing but RAM. I stays set: the timers only count. The loop
; never ends; a test runs it for a number of steps.
        .equ    SCCR2,  0x102d
        .equ    SCSR,   0x102e
        .equ    SCDR,   0x102f
        .equ    TE,     0x08
        .equ    work,   0x0040          ; 16-bit

        .text
        .globl  start
start:
        lds     #0x7fff
        ldaa    #TE
        staa    SCCR2
        ldd     #0
        std     *work
loop:
        ldaa    SCSR            ; an I/O read after a 4-clock charge
        ldab    #0x41
        stab    SCDR            ; a byte goes out: the transmitter is busy again
        ldd     SCCR2           ; a word read of SCCR2 and SCSR
        addd    *work
        std     *work
        nop
        inc     work            ; RAM only, 6 clocks
        brn     loop
        ldx     SCCR2
        bra     loop
