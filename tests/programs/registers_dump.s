; registers_dump.s: leaves known values in every register and four bytes
; at $2000, then stops.
        .text
        .globl  start
start:
        lds     #0x7fff         ; 3 E clocks
        ldaa    #0x11           ; 2
        staa    0x2000          ; 4
        ldaa    #0x22           ; 2
        staa    0x2001          ; 4
        ldd     #0x3344         ; 3
        std     0x2002          ; 5
        ldx     #0x5678         ; 3
        ldy     #0x9abc         ; 4
        ldab    #0x34           ; 2
        ldaa    #0x12           ; 2
        stop                    ; 2, at $801e

        .section .vectors,"a"
        .word   start
