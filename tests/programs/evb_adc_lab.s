; evb_adc_lab.s: the EVB's A/D converter as a lab program uses it. It powers
; the converter up through OPTION's ADPU, waits the 100 us the charge pump
; needs, converts PE1 four times (one channel) and then PE4-PE7 (MULT),
; polling CCF each time, and keeps the results with a digital read of PORTE.
;   $40-$43  ADR1-ADR4 of the PE1 sequence
;   $44      PORTE
;   $45-$48  ADR1-ADR4 of the PE4-PE7 sequence
        .equ    PORTE,  0x100a
        .equ    ADCTL,  0x1030
        .equ    ADR1,   0x1031
        .equ    ADR3,   0x1033
        .equ    OPTION, 0x1039
        .equ    ADPU,   0x80
        .equ    DLY,    0x10
        .equ    MULT,   0x10

        .text
        .globl  start
start:
        lds     #0x00ff
        ldaa    #ADPU|DLY
        staa    OPTION
        ldx     #50                     ; 50 x 6 E clocks: past 100 us at 2 MHz
1:      dex
        bne     1b
        ldaa    #1                      ; PE1, one channel, one sequence
        staa    ADCTL
1:      ldaa    ADCTL
        bpl     1b                      ; until CCF
        ldd     ADR1
        std     *0x40
        ldd     ADR3
        std     *0x42
        ldaa    PORTE
        staa    *0x44
        ldaa    #MULT|0x04              ; PE4-PE7
        staa    ADCTL
1:      ldaa    ADCTL
        bpl     1b
        ldd     ADR1
        std     *0x45
        ldd     ADR3
        std     *0x47
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

        ; The reset vector, in the monitor ROM area of the EVB's map.
        .section .vectors,"a"
        .word   start
