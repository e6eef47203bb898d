; FLOOD: a DOS door for the door benchmark. Writes the number of kilobytes
; its argument gives (default 1024) to the caller through FOSSIL function
; 19h, then a line "END", and ends.
;
; Build: nasm -f bin -o FLOOD.COM flood.asm

        bits 16
        cpu 8086
        org 100h

start:
        cld
        ; the kilobytes to send, from the command tail
        mov si, 81h
        xor bx, bx
.digit:
        lodsb
        cmp al, ' '
        je .digit
        sub al, '0'
        cmp al, 9
        ja .parsed
        mov cx, bx
        shl bx, 1
        shl bx, 1
        add bx, cx
        shl bx, 1
        xor ah, ah
        add bx, ax
        jmp .digit
.parsed:
        test bx, bx
        jnz .count
        mov bx, 1024
.count:
        ; a kilobyte of text: 16 lines of 64 characters
        mov di, block
        mov cx, 16
.line:
        push cx
        mov cx, 62
        mov al, 'A'
.char:
        stosb
        inc al
        cmp al, 'Z' + 1
        jb .next
        mov al, 'A'
.next:
        loop .char
        mov ax, 0A0Dh
        stosw
        pop cx
        loop .line
.kilobyte:
        mov di, block
        mov cx, 1024
.write:
        mov ah, 19h
        xor dx, dx
        push cs
        pop es
        int 14h
        add di, ax
        sub cx, ax
        jnz .write
        dec bx
        jnz .kilobyte
        mov di, done
        mov cx, done_end - done
.tail:
        mov ah, 19h
        xor dx, dx
        int 14h
        add di, ax
        sub cx, ax
        jnz .tail
        mov ax, 4C00h
        int 21h

done:   db 'END', 13, 10
done_end:

section .bss
block:  resb 1024
