; The user program for the monitor (monitor.s): a subroutine at $8000 and
; no reset vector of its own.
        .text
entry:  ldaa    #0x2a
        staa    0x2000
        rts
