; BREAK21 XXYY: makes the next INT 21h call with AH = XX and BL = YY raise a
; break the way DOS does, by issuing INT 23h from inside that call, on the
; caller's stack and with the caller's registers. DOSBox offers no way to
; type Ctrl-C into a headless session; this reaches the same handler.
; The first run stays resident (hooking INT 21h); later runs re-arm it.
%include "stay_resident.inc"
        org     100h
kArm    equ     0FB21h                  ; a function number DOS leaves unused
kArmed  equ     21FBh

start:  mov     si, 81h
        xor     bx, bx
        mov     cx, 4
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.digit: sub     al, '0'
        cmp     al, 9
        jbe     .add
        and     al, 0DFh                ; letters: 'A' - '0' = 11h, any case
        sub     al, 7
.add:   shl     bx, 4
        or      bl, al
        lodsb
        loop    .digit
        mov     ax, kArm
        int     21h
        cmp     ax, kArmed
        je      .done
        mov     [trigger], bx
        mov     byte [armed], 1
        STAY_RESIDENT_ON_INT21
.done:  mov     ax, 4C00h
        int     21h

hook:   cmp     ax, kArm
        jne     .check
        mov     [cs:trigger], bx
        mov     byte [cs:armed], 1
        mov     ax, kArmed
        iret
.check: cmp     byte [cs:armed], 0
        je      .chain
        cmp     ah, [cs:trigger + 1]
        jne     .chain
        cmp     bl, [cs:trigger]
        jne     .chain
        mov     byte [cs:armed], 0
        int     23h                     ; a handler that returns lets the call go on
.chain: jmp     far [cs:old]

trigger dw      0
armed   db      0
old     dd      0
resident_end:
