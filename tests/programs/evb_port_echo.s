; evb_port_echo.s: Port A driven from outside. The main loop copies PA0, as
; it reads PORTA, onto PA4 (PA3 kept high, so the trace flip-flop stays
; clear), and counts the rising edges input capture 1 sees on PA2. Each
; entry of the XIRQ routine is counted as well: XIRQ is level-sensitive, so
; it comes back after every instruction while the pin is held low.
; vectors at 0xfff4
        .equ    PORTA,  0x1000
        .equ    TCTL2,  0x1021
        .equ    TFLG1,  0x1023
        .equ    IC1F,   0x04
        .equ    EDG1UP, 0x10            ; EDG1B:EDG1A = 01: rising edges
        .equ    PA3,    0x08
        .equ    edges,  0x0040          ; rising edges of PA2
        .equ    xirqs,  0x0041          ; XIRQ entries

        .text
        .globl  start
start:
        lds     #0x00ff
        clr     *edges
        clr     *xirqs
        ldaa    #EDG1UP
        staa    TCTL2
        ldaa    #IC1F
        staa    TFLG1
        tpa
        anda    #0xbf                   ; X clear: XIRQ unmasked
        tap
loop:
        ldaa    PORTA
        anda    #0x01
        lsla
        lsla
        lsla
        lsla
        oraa    #PA3
        staa    PORTA
        ldaa    TFLG1
        anda    #IC1F
        beq     loop
        staa    TFLG1
        inc     *edges
        bra     loop

xirq_isr:
        inc     *xirqs
        rti

        .section .vectors,"a"
        .word   xirq_isr                                  ; $FFF4 XIRQ
        .word   start, start, start, start, start         ; SWI, illegal, COP, clock monitor, reset
