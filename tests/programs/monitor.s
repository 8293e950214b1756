; A monitor in the top ROM block: it owns the reset vector, sets the stack
; and calls the user program at $8000, loaded from a file of its own
; (user_program.s), then stops. Built at $e000.
        .text
mon:    lds     #0x7fff
        jsr     0x8000
        stop
        .section .vectors,"a"
        .word   mon
