; A loop for the points that think: X runs from $2000 to $201f, A counts
; the passes from 0, and every pass writes count. A pass reads a byte
; nobody wrote only once X is $2018 (through [x+$0fe8] = never, $3000).
        .text
        .globl  start
start:
        lds     #0x7fff
        ldx     #0x2000
        clra
loop:
        inca                    ; @loop
        staa    count
        inx
        cpx     #0x2020
        bne     loop
        stop

        .bss
count:  .skip   1
        .skip   0x0fff
never:  .skip   1
