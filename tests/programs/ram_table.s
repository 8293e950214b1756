; ram_table.s: run from a block that is RAM as well as ROM (as on a board
; with RAM only), the program sums the table it was loaded with into $0100,
; then reads a byte of the same block that the file did not hold.
        .text
        .globl  start
start:
        lds     #0x7fff
        ldx     #table
        clra
        ldab    #4
sum:    adda    0,x
        inx
        decb
        bne     sum
        staa    0x0100
        ldab    0x8800          ; never loaded: reported as uninitialised
        stop
table:  .byte   0x11, 0x22, 0x33, 0x44

        .section .vectors,"a"
        .word   start
