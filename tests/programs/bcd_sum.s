; bcd_sum.s: adds 0789 to a four-digit BCD sum 123 times, low byte with
; ADDA and DAA, high byte with ADCA and DAA, so the sum passes 9999 and wraps
; more than once. 789 * 123 = 97047: the sum ends as 7047 at $2000.
; Every digit pair of 89 adds with a half carry, so the result is right only
; if H reaches DAA.
        .equ    sum, 0x2000
        .text
        .globl  start
start:
        lds     #0x7fff         ; 3 E clocks
        ldd     #0              ; 3
        std     sum             ; 5
        ldab    #123            ; 2
loop:
        ldaa    sum+1           ; 4
        adda    #0x89           ; 2
        daa                     ; 2
        staa    sum+1           ; 4
        ldaa    sum             ; 4
        adca    #0x07           ; 2
        daa                     ; 2
        staa    sum             ; 4
        decb                    ; 2
        bne     loop            ; 3, 29 a round
        stop                    ; 2

        .section .vectors,"a"
        .word   start
