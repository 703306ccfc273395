; The first code of every DOS program: K7TUNE.COM and K7CMOS.COM are stored
; packed (pack_dos.py) behind this unpacker, which copies the file to just
; past the space of the unpacked image, unpacks it to 100h and enters it
; there. Built with nasm -f bin, given PACKED_STREAM (the file of the
; tokens) and UNPACKED_SIZE.
bits 16
org 100h

; The program needs its whole segment: the stack starts at its top. DOS
; gives a .COM program the largest free block, which may be smaller; then
; nothing may be written past the block's end (not the copy, nor the
; image, nor the BSS) before the run is given up.
kSegmentParagraphs equ 1000h
kPspBlockEnd equ 2              ; the first segment past the program's block
kImage equ 100h
kImageEnd equ kImage + UNPACKED_SIZE
; Where this file runs from once copied: each label L is then at
; L + kMoved. The copy lies wholly past the image it unpacks to.
kMoved equ kImageEnd - kImage

Start:
        mov     ax, cs
        add     ax, kSegmentParagraphs
        cmp     [kPspBlockEnd], ax
        jb      NotEnoughMemory
        cld
        mov     si, kImage
        mov     di, kImageEnd
        mov     cx, kFileSize
        rep     movsb
        jmp     Unpack + kMoved

; The tokens as pack_dos.py describes them; DX holds the flags still to
; come above a marker bit, SI reads the copy and DI writes the image.
Unpack:
        mov     si, Stream + kMoved
        mov     di, kImage
        push    di                      ; where the final RET enters
NextFlags:
        lodsb
        mov     dl, al
        mov     dh, 1
NextToken:
        cmp     di, kImageEnd
        jae     Unpacked
        shr     dx, 1
        jz      NextFlags               ; only the marker was left
        jc      CopyBack
        movsb
        jmp     NextToken
CopyBack:
        lodsw
        mov     cx, ax
        shr     cx, 12
        add     cx, 3
        and     ah, 0Fh
        push    si
        mov     si, di
        sub     si, ax
        dec     si
        rep     movsb                   ; byte by byte: a copy may overlap
        pop     si
        jmp     NextToken
Unpacked:
        ret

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

Stream:
        incbin  PACKED_STREAM
kFileSize equ $ - Start
