; evb_boot.s: a bootstrap-mode program, as the boot loader puts it at $0000.
; It sends 'B' through the SCI the boot loader left on, then takes an SWI,
; which the boot ROM routes through the pseudo-vector at $00F4. The code
; lives in the linker's page-zero section, the internal RAM it runs from.
        .section .page0,"ax"
start:  ldab    #'B'
        stab    0x102f                  ; SCDR
        ldaa    #0x2a
        swi
        bra     start                   ; not reached
on_swi: staa    *0x80
        tpa
        anda    #0x7f                   ; S clear: STOP stops
        tap
        stop

        .org    0xf4
        jmp     on_swi                  ; $00F4: SWI
