* delay_ms.asm: the labs' millisecond wait, INCLUDEd by the labs that need it.
*
* delay_ms waits B milliseconds (1-255; 0 waits 256) at the EVB's 2 MHz E
* clock: 2000 E clocks a turn (LDX 3, 332 x (DEX 3 + BNE 3), DECB 2,
* BNE 3), plus the call. It leaves B zero and X zero.
delay_ms
        LDX     #332
delay_turn
        DEX
        BNE     delay_turn
        DECB
        BNE     delay_ms
        RTS
