; LAUNCH PPPP E ERR PROGRAM [ARGUMENTS]: starts PROGRAM as DOS would, but in
; the conditions a test asks for, and checks DOS's memory arena once it ends.
;   PPPP  the program's memory block in paragraphs (4 hex digits); 0000
;         leaves the block DOS gave. Below 1000h the stack starts at the top
;         of the block, as DOS sets it when it has less than 64 KiB to give.
;   E     the environment: - as DOS made it, 0 a segment of 0, U one
;         without its double NUL inside its block (a true arena header of
;         one paragraph), followed by a path that only a scan past the
;         block can find.
;   ERR   a file that becomes standard error (handle 2), or - for none.
; The errorlevel is the program's, or 99 when the chain of arena headers is
; broken afterwards, 98 when the program could not be loaded.
; Built with DIRTY it is DIRTY.COM, which enters the program with the
; direction flag set and ESP's high word not zero. DOS's own EXEC makes no
; promise about either: a loader that starts the program itself after
; 4B01h, as a debugger does, passes on what it has, and so do a 386
; memory manager and the 32-bit code of a DOS extender that ran before.
        org     100h
        cpu     386

start:  mov     sp, stack_top
        mov     bx, (image_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah                 ; keep only this image and its stack
        int     21h
        mov     si, 81h
        call    skip
        mov     cx, 4
.hex:   lodsb
        sub     al, '0'
        cmp     al, 9
        jbe     .add
        and     al, 0DFh                ; letters: 'A' - '0' = 11h, any case
        sub     al, 7
.add:   shl     word [paras], 4
        or      [paras], al
        loop    .hex
        call    skip
        lodsb
        mov     [envkind], al
        call    skip
        cmp     byte [si], '-'
        jne     .err
        inc     si
        jmp     .program
.err:   mov     di, errname
        call    token
        mov     dx, errname
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      failed
        mov     bx, ax
        mov     cx, 2
        mov     ah, 46h                 ; handle 2 becomes the file
        int     21h
        mov     ah, 3Eh
        int     21h
.program:
        call    skip
        mov     di, program
        call    token
        mov     di, tail + 1            ; the rest, CR included, is the tail
        xor     cx, cx
.tail:  lodsb
        stosb
        cmp     al, 13
        je      .tailend
        inc     cx
        jmp     .tail
.tailend:
        mov     [tail], cl
        mov     [block + 4], cs
        mov     [block + 8], cs
        mov     [block + 12], cs
        mov     [saved_sp], sp
        mov     dx, program
        mov     bx, block
        mov     ax, 4B01h               ; load, do not run yet
        int     21h
        sbb     cl, cl                  ; CL = FFh when the load failed
        ; Back here twice: once loaded, and once the program has ended. No
        ; push until then: DOS keeps this stack for the program's return.
        mov     bx, cs
        mov     ds, bx
        mov     es, bx
        cli
        mov     ss, bx
        mov     sp, [saved_sp]
        sti
        cmp     byte [launched], 0
        jne     ended
        test    cl, cl
        jnz     failed
        mov     byte [launched], 1

        mov     ah, 62h                 ; the loaded program's PSP
        int     21h
        mov     es, bx
        mov     ax, 0FFFEh
        mov     bx, [paras]
        test    bx, bx
        jz      .env
        mov     ah, 4Ah
        int     21h
        jc      failed
        mov     ax, es
        add     ax, bx
        mov     [es:2], ax              ; the first segment past the block
        mov     ax, 0FFFEh
        cmp     bx, 1000h
        jae     .env
        shl     bx, 4
        lea     ax, [bx - 2]
.env:   mov     [child_sp], ax
        mov     al, [envkind]
        cmp     al, '0'
        jne     .unterminated
        mov     word [es:2Ch], 0
.unterminated:
        cmp     al, 'U'
        jne     .go
        mov     ax, cs
        add     ax, (fake_env - $$ + 100h) / 16
        mov     [es:2Ch], ax
.go:    mov     ax, [block + 10h]
        mov     dx, [child_sp]
        cli
        mov     ss, ax
        mov     sp, dx
        sti
        mov     bp, sp
        mov     word [bp], 0
        mov     ax, es
        mov     ds, ax
        xor     ax, ax
%ifdef DIRTY
        or      esp, 0A5A50000h         ; SP itself stays
        std
%endif
        jmp     far [cs:block + 12h]

ended:  mov     ah, 4Dh                 ; the program's errorlevel
        int     21h
        mov     [code], al
        mov     ah, 52h                 ; ES:BX-2 holds the first header
        int     21h
        mov     ax, [es:bx - 2]
.walk:  mov     es, ax
        cmp     byte [es:0], 'Z'
        je      .done
        cmp     byte [es:0], 'M'
        jne     .broken
        add     ax, [es:3]
        inc     ax
        jmp     .walk
.broken:
        mov     byte [code], 99
.done:  mov     al, [code]
        mov     ah, 4Ch
        int     21h

failed: mov     ax, 4C62h
        int     21h

; Moves SI past blanks.
skip:   cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip
.done:  ret

; Copies the word at SI to DI, NUL-terminated; SI stops at its end.
token:  lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 13
        je      .end
        stosb
        jmp     token
.end:   dec     si
        mov     byte [di], 0
        ret

paras   dw      0
envkind db      0
launched db     0
code    db      0
saved_sp dw     0
child_sp dw     0
; EXEC's parameter block: environment (0: a copy of this one), tail, the
; two FCBs, then the initial SS:SP and CS:IP that DOS fills in.
block   dw      0, tail, 0, 5Ch, 0, 6Ch, 0, 0, 0, 0, 0

        align   16
fake_arena:
        db      'M'
        dw      8, 1                    ; owner DOS, one paragraph
        times   11 db 0
fake_env:
        times   16 db 'A'
        db      0, 0
        dw      1
        db      'C:\NOWHERE\K7TUNE.COM', 0

errname times   80 db 0
program times   80 db 0
tail    times   130 db 0
        times   256 db 0
stack_top:
image_end:
