; CMOSPUT FILE: writes CMOS registers 0Eh-7Fh from the 128-byte FILE (the
; byte at offset N into register N), so that a case starts from a CMOS of
; the test's choosing. 32h and 37h are left alone: on QEMU both are the
; clock's century, and a write there moves the guest's clock. Errorlevel 1
; when FILE cannot be read whole.
        org     100h
        call    open_named
        jc      .fail
        xchg    bx, ax
        mov     cx, 128
        mov     dx, image
        mov     ah, 3Fh
        int     21h
        jc      .fail
        cmp     ax, cx
        jne     .fail
        mov     ah, 3Eh
        int     21h
        mov     si, image + 0Eh
        mov     bl, 0Eh
.next:  lodsb
        cmp     bl, 32h
        je      .skip
        cmp     bl, 37h
        je      .skip
        xchg    ax, bx
        cli
        out     70h, al
        xchg    ax, bx
        out     71h, al
        sti
.skip:  inc     bl
        jns     .next                   ; up to 7Fh
        mov     ax, 4C00h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h

%include "file_name.inc"

image   times   128 db 0
