; evb_irq_count.s: the IRQ pin driven from outside. I is cleared and the
; main loop spins; each entry of the IRQ routine is counted. IRQ is
; level-sensitive after a reset (OPTION's IRQE clear), so it comes back
; after every RTI while the pin is held low.
; vectors at 0xfff2
        .equ    irqs,   0x0042          ; IRQ entries

        .text
        .globl  start
start:
        lds     #0x00ff
        clr     *irqs
        cli
loop:
        bra     loop

irq_isr:
        inc     *irqs
        rti

        .section .vectors,"a"
        .word   irq_isr                                   ; $FFF2 IRQ
        .word   start, start, start, start, start, start  ; XIRQ, SWI, illegal, COP, clock monitor, reset
