; bit_poll.s: sets two bits of a flag byte in page 0, branches on one of
; them, clears it and branches on its being clear, all with the direct-mode
; bit instructions, then stops with $80 in the byte.
        .equ    flags, 0x40
        .text
        .globl  start
start:
        lds     #0x7fff                 ; 3 E clocks
        clr     flags                   ; 6
        bset    *flags, #0x81           ; 6
        brset   *flags, #0x01, is_set   ; 6, taken
        stop
is_set:
        bclr    *flags, #0x01           ; 6
        brclr   *flags, #0x01, done     ; 6, taken
        stop
done:
        stop                            ; 2

        .section .vectors,"a"
        .word   start
