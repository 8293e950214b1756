; evb_monitor_trace.s: the EVB monitor's trace, as a monitor does it. The
; board's trace logic ties PA3 (OC5) to XIRQ: a falling edge of PA3 asserts
; XIRQ, a rising one releases it. The monitor arms OC5 to pull PA3 low a
; few E clocks after its RTI has returned to the user program, so the XIRQ
; that follows takes control back after exactly one user instruction. It
; keeps the PC of each stop in a table, traces four instructions and lets
; the user program run on to its STOP.
; vectors at 0xffd6
        .equ    TCNT,   0x100e
        .equ    TOC5,   0x101e
        .equ    CFORC,  0x100b
        .equ    TCTL1,  0x1020
        .equ    SET5,   0x03            ; OM5:OL5 = 11: PA3 high at a compare or force
        .equ    CLEAR5, 0x02            ; OM5:OL5 = 10: PA3 low at the compare
        .equ    FOC5,   0x08
        ; E clocks from the TCNT read to the compare: ADDD, STD, RTI (21)
        ; and one into the user's first instruction.
        .equ    DELAY,  22
        .equ    left,   0x0040          ; instructions still to trace
        .equ    ptr,    0x0042          ; next free entry of the table
        .equ    table,  0x0050          ; PCs after each traced instruction

        .text
        .globl  start
start:
        lds     #0x00ff
        ldaa    #4
        staa    *left
        ldx     #table
        stx     *ptr
        bsr     release                 ; PA3 high: XIRQ released
        tpa
        anda    #0xbf                   ; X clear: XIRQ unmasked
        tap
        ; The user's registers as RTI takes them: PC, Y, X, A, B, CCR.
        ldx     #user
        pshx
        ldx     #0
        pshx
        pshx
        clra
        psha
        psha
        psha                            ; CCR all clear
go:
        ldd     TCNT
        addd    #DELAY
        std     TOC5
        rti

xirq_isr:
        tsx
        ldd     7,x                     ; the user's PC
        ldx     *ptr
        std     0,x
        inx
        inx
        stx     *ptr
        bsr     release
        dec     *left
        bne     go
        clr     TCTL1                   ; OC5 off the pin: the user runs free
        rti

; Forces PA3 high and leaves OC5 set to pull it low at the next compare.
release:
        ldaa    #SET5
        staa    TCTL1
        ldaa    #FOC5
        staa    CFORC
        ldaa    #CLEAR5
        staa    TCTL1
        rts

user:
        ldaa    #1
        ldab    #2
        aba
        inca
        incb
        nop
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

        .section .vectors,"a"
        .word   start, start, start, start, start, start  ; $FFD6-$FFE0
        .word   start, start, start, start, start, start  ; $FFE2-$FFEC
        .word   start, start, start                       ; IC1, RTI, IRQ
        .word   xirq_isr                                  ; $FFF4 XIRQ
        .word   start, start, start, start, start         ; SWI, illegal, COP, clock monitor, reset
