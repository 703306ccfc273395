; Start-up of K7TUNE.COM. DOS loads the file at offset 100h of one segment
; (CS = DS = ES = SS), with SP at the top of it.
bits 16

extern RunProgram               ; the whole run; never returns
extern dosBreakHandler
extern __bss_start, __bss_end
global _start, DosBreakEntry, DosDeviceErrorEntry

; The program needs its whole segment: the stack starts at its top. DOS
; gives a .COM program the largest free block, which may be smaller; then
; nothing may be written past the block's end (not even the BSS cleared)
; before the run is given up.
kSegmentParagraphs equ 1000h
kPspBlockEnd equ 2              ; the first segment past the program's block

section .start progbits alloc exec
_start:
        mov     ax, cs
        add     ax, kSegmentParagraphs
        cmp     [kPspBlockEnd], ax
        jb      NotEnoughMemory
        cld
        ; The compiled code addresses the stack through ESP: its high
        ; word must be zero.
        movzx   esp, sp
        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        xor     al, al
        rep     stosb
        jmp     RunProgram

; nasm would align .text to 16 bytes, padding the image for nothing.
section .text align=1
; INT 23h: DOS issues it from inside an INT 21h call, on the program's stack
; but with whatever DS and ES that call had (DS = F000 while the firmware
; is written out).
DosBreakEntry:
        push    cs
        pop     ds
        push    cs
        pop     es
        movzx   esp, sp
        cld
        sti
        jmp     [dosBreakHandler]

NotEnoughMemory:
        mov     ah, 40h
        mov     bx, 2                   ; standard error
        mov     cx, kNoMemoryLength
        mov     dx, kNoMemory
        int     21h
        mov     ax, 4C01h
        int     21h
kNoMemory db "Not enough memory", 13, 10
kNoMemoryLength equ $ - kNoMemory

; INT 24h: fail the call that met the device error, never ask the user.
DosDeviceErrorEntry:
        mov     al, 3
        iret
