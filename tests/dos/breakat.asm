; BREAKAT N: raises a break the way DOS does, by issuing INT 23h from inside
; an INT 21h call on the caller's stack and with the caller's registers,
; inside the Nth call of the next program: counting starts once this run
; has ended. N = 0 only counts. BREAKAT ? ends with the count so far as its
; errorlevel (255 at most) and stops counting, so that a test can sweep a
; break through every call of a run in turn.
; The first run stays resident (hooking INT 21h); later runs talk to it.
; Built with PROGRAM_CALLS_ONLY (for a DOS whose shell is a program making
; INT 21h calls of its own, as FreeCOM is), counting starts at the shell's
; next EXEC (4Bh, not counted) and ends with the program's exit (4Ch,
; counted), so that only the program's own calls are counted.
%include "stay_resident.inc"
        org     100h
kArm    equ     0FB22h                  ; function numbers DOS leaves unused
kQuery  equ     0FB23h
kDone   equ     22FBh
; DOSBox's own shell makes INT 21h calls from its callbacks, above A000h: only
; calls from programs in conventional memory are counted.
kFirstRom equ   0A000h

kIdle   equ     0
kArmed  equ     1                       ; until the arming run ends
kCount  equ     2

start:  mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, '?'
        je      .query
        xor     bx, bx
.digit: sub     al, '0'
        cmp     al, 9
        ja      .arm
        cbw
        xchg    ax, bx                  ; BX = the digit, AX = N so far
        mov     cx, 10
        mul     cx
        add     bx, ax
        lodsb
        jmp     .digit
.arm:   mov     ax, kArm
        int     21h
        cmp     ax, kDone
        je      .done
        mov     [trigger], bx
        mov     byte [state], kArmed
        STAY_RESIDENT_ON_INT21
.query: mov     ax, kQuery
        int     21h
        mov     ax, cx
        cmp     ax, 255
        jbe     .exit
        mov     al, 255
.exit:  mov     ah, 4Ch
        int     21h
.done:  mov     ax, 4C00h
        int     21h

hook:   cmp     ax, kArm
        je      .arm
        cmp     ax, kQuery
        je      .query
        cmp     byte [cs:state], kArmed
        jb      .chain
        ja      .count
%ifdef PROGRAM_CALLS_ONLY
        cmp     ah, 4Bh                 ; the shell starts the program
%else
        cmp     ah, 4Ch                 ; the arming run ends, as a
        je      .start                  ; program or staying resident
        cmp     ah, 31h
%endif
        jne     .chain
.start: mov     byte [cs:state], kCount
        jmp     .chain
.count: push    bp
        mov     bp, sp
        cmp     word [bp + 4], kFirstRom ; the caller's CS
        pop     bp
        jae     .chain
        inc     word [cs:count]
        push    ax
        mov     ax, [cs:count]
        cmp     ax, [cs:trigger]
        pop     ax
        jne     .last
        int     23h                     ; a handler that returns lets the call go on
.last:
%ifdef PROGRAM_CALLS_ONLY
        cmp     ah, 4Ch
        jne     .chain
        mov     byte [cs:state], kIdle
%endif
.chain: jmp     far [cs:old]
.arm:   mov     [cs:trigger], bx
        mov     word [cs:count], 0
        mov     byte [cs:state], kArmed
        mov     ax, kDone
        iret
.query: mov     cx, [cs:count]
        mov     byte [cs:state], kIdle
        mov     ax, kDone
        iret

trigger dw      0
count   dw      0
state   db      kIdle
old     dd      0
resident_end:
