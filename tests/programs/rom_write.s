; rom_write.s: stores into the ROM block at $9000, which the checks report.
        .text
        .globl  start
start:
        lds     #0x7fff
        ldaa    #0x55
        staa    0x9000
        stop

        .section .vectors,"a"
        .word   start
