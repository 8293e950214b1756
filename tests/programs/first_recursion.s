; first_recursion.s: first_rev.s with a pause that never ends its recursion.
; reads a line over the SCI and sends it back reversed. The copies
; first_uninit.s, first_nolds.s, first_recursion.s and first_stray.s each
; carry one mistake students make, for the reports to name.
        .equ    SCCR2, 0x102d
        .equ    SCSR,  0x102e
        .equ    SCDR,  0x102f

        .text
        .globl  _start
_start: lds     #0x7fff
        ldaa    #0x0c           ; transmitter and receiver on
        staa    SCCR2
        clr     len
read:   bsr     getc
        cmpa    #10             ; the line ends at a line feed
        beq     reverse
        ldab    len
        ldx     #buf
        abx
        staa    0,x
        inc     len
        bra     read
reverse:
        ldab    len
        beq     done
        decb
        stab    len
        ldx     #buf
        abx
        ldaa    0,x
        bsr     putc
        ldaa    #3
        bsr     pause
        bra     reverse
done:   stop

getc:   ldab    SCSR
        bitb    #0x20           ; RDRF
        beq     getc
        ldaa    SCDR
        rts

putc:   ldab    SCSR
        bitb    #0x80           ; TDRE
        beq     putc
        staa    SCDR
        rts

; A little breath after each character, counted down in A.
pause:  deca
        ; (the end of the countdown is never tested)
        bsr     pause
paused: rts

        .bss
len:    .space  1
buf:    .space  32

        .section .vectors,"a"
        .word   _start
