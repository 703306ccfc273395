; CMOSGET FILE: reads CMOS registers 00h-7Fh, one by one through ports 70h
; and 71h, and writes them raw to FILE (register N at offset N), so that a
; test sees CMOS as the hardware holds it, not as a program under test
; shows it. Errorlevel 1 when FILE cannot be written whole.
        org     100h
        mov     di, image
        xor     bx, bx
.next:  mov     al, bl
        cli
        out     70h, al
        in      al, 71h
        sti
        stosb
        inc     bl
        jns     .next                   ; up to 7Fh
        call    name_tail
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .fail
        xchg    bx, ax
        mov     cx, 128
        mov     dx, image
        mov     ah, 40h
        int     21h
        jc      .fail
        cmp     ax, cx
        jne     .fail
        mov     ah, 3Eh
        int     21h
        jc      .fail
        mov     ax, 4C00h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h

%include "file_name.inc"

image   times   128 db 0
