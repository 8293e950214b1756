; suite_adder.s: what the suite tests run their cases on. Reads "D+D" on
; the SCI and sends the sum's digit with CR LF, keeping the sum as a word at
; result; or, for the first byte, '!' sends "<&", a NUL and CR LF, 'e' reads
; a byte never written, 'l' loops for ever. double is a subroutine for calls.

        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f
        .equ    RDRF,  0x20
        .equ    TDRE,  0x80
        .equ    result, 0x2000

        .text
        .globl  start
start:
        lds     #0x7fff
        ldaa    #0x0c           ; transmitter and receiver on
        staa    SCCR2
ready:
        jsr     getc
        cmpa    #'!'
        beq     odd
        cmpa    #'e'
        beq     fault
        cmpa    #'l'
        beq     forever
        suba    #'0'
        psha
        jsr     getc            ; the '+'
        jsr     getc
        suba    #'0'
        pulb
        aba
        clr     result
        staa    result+1
        adda    #'0'
        jsr     putc
        jsr     newline
done:
        stop

odd:
        ldaa    #'<'
        jsr     putc
        ldaa    #'&'
        jsr     putc
        clra
        jsr     putc
        jsr     newline
        bra     done

fault:
        ldaa    0x3000
        bra     done

forever:
        bra     forever

; double: A = 2 * A.
double:
        asla
        rts

newline:
        ldaa    #0x0d
        jsr     putc
        ldaa    #0x0a
        jsr     putc
        rts

getc:
        ldab    SCSR
        bitb    #RDRF
        beq     getc
        ldaa    SCDR
        rts

putc:
        ldab    SCSR
        bitb    #TDRE
        beq     putc
        staa    SCDR
        rts

        .section .vectors,"a"
        .word   start
