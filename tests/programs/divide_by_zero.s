; divide_by_zero.s: an IDIV by zero and an FDIV whose quotient would not be
; a fraction. Each leaves X = $ffff, D as it was, and its flags, which the
; program stores beside them: X at $2000, D at $2002, CCR at $2004 for the
; IDIV, the same at $2005-$2009 for the FDIV. XGDY keeps D out of TPA's way
; without touching a flag.
        .equ    out, 0x2000
        .text
        .globl  start
start:
        lds     #0x7fff         ; 3 E clocks
        ldd     #0x1234         ; 3
        ldx     #0              ; 3
        idiv                    ; 41
        xgdy                    ; 4
        tpa                     ; 2
        staa    out+4           ; 4
        stx     out             ; 5
        sty     out+2           ; 6
        ldd     #0x1234         ; 3
        ldx     #0x1000         ; 3
        fdiv                    ; 41
        xgdy                    ; 4
        tpa                     ; 2
        staa    out+9           ; 4
        stx     out+5           ; 5
        sty     out+7           ; 6
        stop                    ; 2

        .section .vectors,"a"
        .word   start
