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
; A copy from afar is 2 bytes or more from up to this far back, 3 or more
; from farther.
kNear equ 256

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

; The tokens as pack_dos.py describes them: SI reads the stream, DI writes
; the image, BP holds the distance of the last copy and DL the bits still
; to come (GetBit).
Unpack:
        mov     si, Stream + kMoved
        mov     di, kImage
        push    di                      ; where the final RET enters
        mov     dl, 80h                 ; no bits yet: only the marker
        mov     bp, 1
AfterCopy:
        cmp     di, kImageEnd
        jae     Unpacked
        call    GetBit
        jc      CopyFromAfar
        call    GetNumber
        rep     movsb                   ; the literals
        cmp     di, kImageEnd
        jae     Unpacked
        call    GetBit
        jc      CopyFromAfar
        call    GetNumber               ; a copy from as far as the last one
        jmp     Copy
CopyFromAfar:
        call    GetNumber
        dec     cx
        mov     ch, cl
        mov     cl, [si]
        inc     si
        inc     cx
        mov     bp, cx
        call    GetNumber
        inc     cx
        cmp     bp, kNear
        jbe     Copy
        inc     cx                      ; from farther, 3 bytes or more
Copy:
        push    si
        mov     si, di
        sub     si, bp
        rep     movsb                   ; byte by byte: a copy may overlap
        pop     si
        jmp     AfterCopy
Unpacked:
        ret

; CF = the next bit. DL holds the bits of the last bit byte still to come,
; highest first, above a marker bit; when only the marker is left, the
; next byte of the stream is read.
GetBit:
        add     dl, dl
        jnz     .done
        mov     dl, [si]
        inc     si
        adc     dl, dl                  ; the marker (CF) goes in below
.done:
        ret

; CX = the next number: its bits after the leading 1, each behind a 1,
; then a 0.
GetNumber:
        mov     cx, 1
.next:
        call    GetBit
        jnc     .done
        call    GetBit
        adc     cx, cx
        jmp     .next
.done:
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
