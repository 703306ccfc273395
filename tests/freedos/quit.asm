; QUIT: ends the QEMU session at the end of a batch. DOS's buffers are
; flushed first (INT 21h 0Dh), or the last files written might not be on
; the floppy yet; then a write to QEMU's isa-debug-exit port (0F4h) stops
; the machine with exit status (value << 1) | 1, here 1.
        org     100h
        mov     ah, 0Dh
        int     21h
        xor     al, al
        out     0F4h, al
.halt:  hlt
        jmp     .halt
