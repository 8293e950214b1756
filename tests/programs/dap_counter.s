; A program for the debug adapter's tests. A subroutine bumps a word
; counter in RAM three times, the main line sends '!' on the SCI, echoes
; one typed character, then reads a byte it never wrote and stops. The
; tests find their lines by the markers in the comments.
        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f

        .text
        .globl  start
start:
        lds     #0x7fff
        ldaa    #0x0c           ; transmitter and receiver on
        staa    SCCR2
        ldd     #0
        std     count

loop:
        jsr     bump            ; @call-bump
        ldd     count           ; @after-call
        cpd     #3
        bne     loop
        ldaa    #'!'
        jsr     putc
wait:
        ldab    SCSR            ; @wait
        bitb    #0x20
        beq     wait
        ldaa    SCDR
        jsr     putc

        ldaa    never           ; @uninit-read
        stop                    ; @stop

; bump: one more in count.
bump:
        ldx     count           ; @bump-first
        inx

        stx     count           ; @bump-store
        rts

; putc: sends A once the transmitter is free.
putc:
        ldab    SCSR
        bitb    #0x80
        beq     putc
        staa    SCDR
        rts

        .bss
count:  .skip   2
never:  .skip   1
