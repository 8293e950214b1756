; cli_clear.s: CLI, then one instruction before the stop. I reads clear
; right after the CLI, though an interrupt could come only after the NOP.
        .text
        .globl  start
start:
        lds     #0x7fff         ; the reset vector leaves SP at $0000
        cli
        nop
        stop

        .section .vectors,"a"
        .word   start           ; reset vector
