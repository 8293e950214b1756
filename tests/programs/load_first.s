; The first of two programs loaded one after the other: its LDAB and STOP lie
; just past the end of load_second, where that program runs on to.
        .text
start:  ldaa    #0x22
        ldab    #0x33
        stop
        .section .vectors,"a"
        .word   start
