; Start-up of K7TUNE.COM and K7CMOS.COM, entered at offset 100h of one
; segment (CS = DS = ES = SS) with SP at the top of it, once the unpacker
; (unpack_dos.asm) has made sure the segment is the program's and has
; unpacked the image there.
bits 16

extern RunProgram               ; the whole run; never returns
extern dosBreakHandler, dosBreakHeld, dosBreakWaiting
extern __bss_start, __bss_end
global _start, DosBreakEntry, DosDeviceErrorEntry

section .start progbits alloc exec
_start:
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
; is written out). While breaks are held, the break is noted and the call
; goes on: DOS resumes it when the handler returns with IRET.
DosBreakEntry:
        cmp     byte [cs:dosBreakHeld], 0
        je      .take
        mov     byte [cs:dosBreakWaiting], 1
        iret
.take:  push    cs
        pop     ds
        push    cs
        pop     es
        movzx   esp, sp
        cld
        sti
        jmp     [dosBreakHandler]

; INT 24h: fail the call that met the device error, never ask the user.
DosDeviceErrorEntry:
        mov     al, 3
        iret
