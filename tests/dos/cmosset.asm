; CMOSSET II VV ...: writes each value VV to CMOS register II (pairs of hex
; digits), so that each run of a test starts from the same CMOS.
        org     100h
        mov     si, 81h
.pair:  call    hex_byte
        jc      .done
        mov     bl, al
        call    hex_byte
        jc      .done
        xchg    ax, bx
        cli
        out     70h, al
        mov     al, bl
        out     71h, al
        sti
        jmp     .pair
.done:  mov     ax, 4C00h
        int     21h

; The next two hex digits after blanks, in AL; carry set at the tail's end.
hex_byte:
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 0Dh
        stc
        je      .end
        call    nibble
        mov     dl, al
        shl     dl, 4
        lodsb
        call    nibble
        or      al, dl
        clc
.end:   ret

nibble: sub     al, '0'
        cmp     al, 9
        jbe     .end
        and     al, 0DFh                ; letters: 'A' - '0' = 11h, any case
        sub     al, 7
.end:   ret
