; BREAK21 XXYY[N]: makes the next INT 21h call with AH = XX and BL = YY (or,
; with the digit N, the one after N such calls) raise a break the way DOS
; does, by issuing INT 23h from inside that call, on the caller's stack and
; with the caller's registers. DOSBox offers no way to
; type Ctrl-C into a headless session; this reaches the same handler. It
; comes with the direction flag set and ESP's high word not zero, as a
; 386 memory manager or another hook on the way may leave them: the
; handler must not take either from the call it cut into.
; The first run stays resident (hooking INT 21h); later runs re-arm it.
; Built with PROGRAM_CALLS_ONLY (for a DOS whose shell is a program making
; INT 21h calls of its own, as FreeCOM is), the calls are looked at only
; from the shell's next EXEC (4Bh) to the program's exit (4Ch).
; Built with FAIL_WITH = EE it is FAIL21 XX00 instead: the next call with
; AH = XX fails with DOS error EE (carry set) and never reaches DOS.
; Built with SHORT_WRITE it is SHORT21 XXYY[N]: that call (a write, 40h)
; goes to DOS with half its count, as on a disk that fills up during it,
; and returns with the caller's CX.
%include "stay_resident.inc"
        org     100h
%ifdef FAIL_WITH
kArm    equ     0FA21h                  ; function numbers DOS leaves unused
kArmed  equ     21FAh
%elifdef SHORT_WRITE
kArm    equ     0F921h
kArmed  equ     21F9h
%else
kArm    equ     0FB21h
kArmed  equ     21FBh
%endif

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
        sub     al, '0'                 ; the calls to let pass, 0 to 9
        cmp     al, 9
        jbe     .count
        xor     al, al
.count: inc     al
        mov     cl, al
        mov     ax, kArm
        int     21h
        cmp     ax, kArmed
        je      .done
        mov     [trigger], bx
        mov     [armed], cl
        STAY_RESIDENT_ON_INT21
.done:  mov     ax, 4C00h
        int     21h

hook:   cmp     ax, kArm
        jne     .check
        mov     [cs:trigger], bx
        mov     [cs:armed], cl
%ifdef PROGRAM_CALLS_ONLY
        mov     byte [cs:started], 0
%endif
        mov     ax, kArmed
        iret
.check: cmp     byte [cs:armed], 0
        je      .chain
%ifdef PROGRAM_CALLS_ONLY
        cmp     ah, 4Bh
        jne     .exit
        mov     byte [cs:started], 1
.exit:  cmp     ah, 4Ch
        jne     .looked
        mov     byte [cs:started], 0
.looked:
        cmp     byte [cs:started], 0
        je      .chain
%endif
        cmp     ah, [cs:trigger + 1]
        jne     .chain
%ifdef FAIL_WITH
        dec     byte [cs:armed]
        jnz     .chain
        mov     ax, FAIL_WITH
        push    bp
        mov     bp, sp
        or      byte [bp + 6], 1        ; the caller's carry flag
        pop     bp
        iret
%else
        cmp     bl, [cs:trigger]
        jne     .chain
        dec     byte [cs:armed]
        jnz     .chain
%ifdef SHORT_WRITE
        push    cx
        shr     cx, 1
        pushf
        call    far [cs:old]
        pop     cx
        push    bp                      ; DOS's carry flag to the caller
        mov     bp, sp
        jc      .failed
        and     byte [bp + 6], 0FEh
        pop     bp
        iret
.failed:
        or      byte [bp + 6], 1
        pop     bp
        iret
%else
        pushf
        std
        add     esp, 0A5A50000h         ; SP itself stays
        int     23h                     ; a handler that returns lets the call go on
        sub     esp, 0A5A50000h
        popf
%endif
%endif
.chain: jmp     far [cs:old]

trigger dw      0
armed   db      0
%ifdef PROGRAM_CALLS_ONLY
started db      0
%endif
old     dd      0
resident_end:
