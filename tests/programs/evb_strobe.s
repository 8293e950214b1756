; evb_strobe.s: PIOC's simple strobe mode on the EVB. Port C is all input;
; the rising edge of STRA latches it into PORTCL and, with STAI, interrupts
; on the IRQ vector. The handler clears STAF (PIOC read, then PORTCL) and
; keeps PIOC, PORTCL, PIOC after the clear and PORTC at $40-$43, then the
; program waits for PC0 to fall and stops.
; vectors at 0xffd6
        .equ    PIOC,   0x1002
        .equ    PORTC,  0x1003
        .equ    PORTCL, 0x1005
        .equ    DDRC,   0x1007

        .text
        .globl  start
start:
        lds     #0x00ff
        clr     DDRC
        ldaa    #0x42                   ; STAI, EGA: STRA's rising edge
        staa    PIOC
        cli
        wai
        sei
1:      ldaa    PORTC
        bita    #0x01
        bne     1b
        staa    *0x43
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

strobe_isr:
        ldaa    PIOC
        staa    *0x40
        ldaa    PORTCL
        staa    *0x41
        ldaa    PIOC
        staa    *0x42
        rti

        .section .vectors,"a"
        .word   start, start, start, start  ; SCI, SPI, PAIF, PAOVF
        .word   start, start, start, start  ; TOF, OC5, OC4, OC3
        .word   start, start, start, start  ; OC2, OC1, IC3, IC2
        .word   start, start                ; IC1, RTI
        .word   strobe_isr                  ; $FFF2 IRQ and STRA
        .word   start, start, start         ; XIRQ, SWI, illegal opcode
        .word   start, start, start         ; COP, clock monitor, reset
