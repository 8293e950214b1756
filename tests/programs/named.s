; A program read through its names and lines: labels in code and in RAM, an
; equate, numbered local labels, a name shared with the linked part, and a
; label called like a hexadecimal number. Built with its part
; (parts/named_part.s) and .bss at $2000.
        .equ    COUNT, 3
        .text
        .globl  start
start:  lds     #0x7fff
        ldaa    #COUNT
        staa    total
loop:   jsr     delay           ; the global delay of the part
        dec     total
        bne     loop
        bsr     beef
1:      bra     2f
2:      jsr     entry
        stop
delay:  ldab    #2              ; a local delay, a name the part defines as well
3:      decb
        bne     3b
        rts
beef:   inc     total+1
        rts
        .bss
total:  .space  2
        .section .vectors,"a"
        .word   start
