; evb_hole.s: reads and then writes $8000, where the EVB's memory map has
; nothing, and keeps what the read gave at $0040.
        .text
start:  ldaa    0x8000
        staa    *0x40
        staa    0x8000
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

        .section .vectors,"a"
        .word   start
