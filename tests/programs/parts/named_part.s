; The second file of tests/programs/named.s.
        .text
        .globl  delay, entry
entry:
part_start:
        ldx     #4
delay:  dex
        bne     delay
        rts
