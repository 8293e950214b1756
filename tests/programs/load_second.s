; Loaded over load_first: one instruction, then it runs on past its end into
; whatever the address after it holds.
        .text
start:  ldaa    #0x11
        .section .vectors,"a"
        .word   start
