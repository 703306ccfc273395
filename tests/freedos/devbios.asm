; DEVBIOS: installs a character device named BIOS, as a driver loaded from
; CONFIG.SYS would add one, so that DOS opens bios.bin, BIOS.TXT or
; A:\ANY\BIOS as that device; DEVBIOS - takes it out of the chain again.
; The device is linked in right after NUL, whose header DOS keeps in its
; list of lists (INT 21h 52h, offset 22h); the first run stays resident.
; Every request is done at once: a read reads nothing (the end of the
; file), a write takes every byte, so that a program that wrongly reads or
; writes it goes on, and the test sees what it did.
        org     100h
kNulNext equ    22h                     ; NUL's header in the list of lists

start:  mov     ah, 52h
        int     21h                     ; ES:BX = the list of lists
        add     bx, kNulNext
        cmp     byte [80h], 0           ; " -" on the command line: remove
        je      install
        cmp     byte [82h], '-'
        jne     install
        ; NUL's next is ours when DEVBIOS put it there: its name says so.
        lds     si, [es:bx]
        cmp     word [si + 10], 'BI'
        jne     .done
        cmp     word [si + 12], 'OS'
        jne     .done
        mov     ax, [si]
        mov     dx, [si + 2]
        mov     [es:bx], ax
        mov     [es:bx + 2], dx
.done:  mov     ax, 4C00h
        int     21h

install:
        mov     ax, [es:bx]
        mov     [header], ax
        mov     ax, [es:bx + 2]
        mov     [header + 2], ax
        mov     word [es:bx], header
        mov     [es:bx + 2], cs
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

header: dd      -1                      ; the next device, filled in
        dw      8000h                   ; a character device
        dw      strategy
        dw      interrupt
        db      "BIOS    "

request: dd     0

strategy:
        mov     [cs:request], bx
        mov     [cs:request + 2], es
        retf

interrupt:
        push    bx
        push    es
        les     bx, [cs:request]
        cmp     byte [es:bx + 2], 4     ; a read: nothing read
        jne     .status
        mov     word [es:bx + 12h], 0
.status:
        mov     word [es:bx + 3], 0100h ; done, no error
        pop     es
        pop     bx
        retf

resident_end:
