; Sets the BIOS keyboard flag byte's Shift bits (0040:0017, bits 0 and 1) to
; SHIFT_BITS and leaves the others, so that the next program in the same
; DOSBox session sees a Shift key held (2: left Shift) or none (0).
        org     100h
        mov     ax, 40h
        mov     es, ax
        and     byte [es:17h], 0FCh
        or      byte [es:17h], SHIFT_BITS
        mov     ax, 4C00h
        int     21h
