; CALLLOG: records the INT 21h calls of the next program, AH and BL of each
; (BL is the handle of a read, write, commit or close), in order, counting
; from the end of this run. CALLLOG ? writes the record to standard output,
; two bytes a call, and stops recording.
; The first run stays resident (hooking INT 21h); later runs talk to it.
%include "stay_resident.inc"
        org     100h
kArm    equ     0FB24h                  ; function numbers DOS leaves unused
kQuery  equ     0FB25h
kDone   equ     22FBh
; DOSBox's own shell makes INT 21h calls from its callbacks, above A000h: only
; calls from programs in conventional memory are recorded.
kFirstRom equ   0A000h
kMost   equ     512                     ; calls recorded at most

kIdle   equ     0
kArmed  equ     1                       ; until the arming run ends
kRecord equ     2

start:  mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, '?'
        je      .query
        mov     ax, kArm
        int     21h
        cmp     ax, kDone
        je      .done
        mov     byte [state], kArmed
        STAY_RESIDENT_ON_INT21
.query: mov     ax, kQuery
        int     21h
.done:  mov     ax, 4C00h
        int     21h

hook:   cmp     ax, kArm
        je      .arm
        cmp     ax, kQuery
        je      .query
        cmp     byte [cs:state], kArmed
        jb      .chain
        ja      .record
        cmp     ah, 4Ch                 ; the arming run ends, as a
        je      .start                  ; program or staying resident
        cmp     ah, 31h
        jne     .chain
.start: mov     byte [cs:state], kRecord
        jmp     .chain
.record:
        push    bp
        mov     bp, sp
        cmp     word [bp + 4], kFirstRom ; the caller's CS
        pop     bp
        jae     .chain
        push    di
        mov     di, [cs:count]
        cmp     di, kMost * 2
        jae     .full
        mov     [cs:di + record], ah
        mov     [cs:di + record + 1], bl
        add     word [cs:count], 2
.full:  pop     di
.chain: jmp     far [cs:old]
.arm:   mov     word [cs:count], 0
        mov     byte [cs:state], kArmed
        mov     ax, kDone
        iret
; The record goes out through DOS itself, as a call of this program's own.
.query: mov     byte [cs:state], kIdle
        push    ds
        push    cs
        pop     ds
        mov     ah, 40h
        mov     bx, 1
        mov     cx, [count]
        mov     dx, record
        pushf
        call    far [old]
        pop     ds
        mov     ax, kDone
        iret

count   dw      0
state   db      kIdle
old     dd      0
record  times kMost * 2 db 0
resident_end:
