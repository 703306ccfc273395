; Writes the 64 KiB of segment F000 to F000.BIN in the current directory, in
; sixteen 4 KiB pieces straight from the segment, so that a test can hold
; the program's bios.bin against the firmware as DOS sees it. Errorlevel 1
; when the file cannot be made or written whole.
        org     100h
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, name
        int     21h
        jc      .fail
        xchg    bx, ax
        mov     ax, 0F000h
        mov     ds, ax
        xor     dx, dx
.piece: mov     cx, 1000h
        mov     ah, 40h
        int     21h
        jc      .fail
        cmp     ax, cx
        jne     .fail
        add     dx, cx
        jnz     .piece                  ; DX wraps to 0 after the last piece
        mov     ah, 3Eh
        int     21h
        jc      .fail
        mov     ax, 4C00h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h

name    db      "F000.BIN", 0
