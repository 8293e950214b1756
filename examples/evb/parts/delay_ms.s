; delay_ms.s: the labs' millisecond wait, linked into the labs that need it.
;
; delay_ms waits B milliseconds (1-255; 0 waits 256) at the EVB's 2 MHz E
; clock: 2000 E clocks a turn (LDX 3, 332 x (DEX 3 + BNE 3), DECB 2,
; BNE 3), plus the call. It leaves B zero and X zero.
        .text
        .globl  delay_ms
delay_ms:
        ldx     #332
1:      dex
        bne     1b
        decb
        bne     delay_ms
        rts
