; step_ops.s: calls to step over and out of. `outer` calls `inner`; `down`
; calls itself until B reaches 0; `handler` answers the keypad IRQ and
; counts it in `irqs`.
; vectors at 0xfff2
        .equ    irqs, 0x0040
        .equ    keypad, 0x1100

        .text
        .globl  start
start:  lds     #0x7fff
        clra
        staa    *irqs
        cli
call1:  jsr     outer
after1: ldab    #3
call2:  jsr     down
after2: inca
        nop
        stop

outer:  inca
        jsr     inner
back:   inca
        rts

inner:  inca
        rts

down:   decb
        beq     down_end
        jsr     down
down_end:
        rts

handler:
        ldab    keypad          ; reading the keypad ends the IRQ request
        inc     irqs
        rti

        .section .vectors, "a"
        .word   handler         ; $fff2 IRQ
        .word   0, 0, 0, 0, 0
        .word   start           ; $fffe reset
