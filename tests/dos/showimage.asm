; SHOWIMG.COM: writes its own image, from 100h to its end, to standard
; output. Packed, it shows what the unpacker made of it. PAYLOAD is the
; file of bytes put after the code.
bits 16
org 100h
        mov     ah, 40h
        mov     bx, 1
        mov     cx, kEnd - 100h
        mov     dx, 100h
        int     21h
        mov     ax, 4C00h
        int     21h
        incbin  PAYLOAD
kEnd:
