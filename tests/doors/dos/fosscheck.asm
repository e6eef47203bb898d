; FOSSCHK: a DOS door for the DOS door tests. Calls the FOSSIL functions a
; door relies on while the caller is on line and idle, tells the caller
; "READY", echoes one key as "GOT xx" (hex), waits for carrier to go, reads
; the status once more and writes every answer, in hex, to FOSSIL.TXT in
; the current folder:
;   INIT=ax/bx SIG=word/byte STATUS=ax RX=ax PEEK=ax KEY=ax INFO=ax:bytes LOST=ax
; then ends with code 7.
;
; Build: nasm -f bin -o FOSSCHK.COM fosscheck.asm

        bits 16
        cpu 8086
        org 100h

start:
        cld
        mov di, report
        mov si, t_init
        call text
        mov ah, 04h
        xor dx, dx
        int 14h
        push bx
        call hex4
        mov al, '/'
        stosb
        pop ax
        call hex4

        mov si, t_sig
        call text
        push es
        mov ax, 3514h
        int 21h
        mov ax, [es:bx + 6]
        mov cl, [es:bx + 8]
        pop es
        push cx
        call hex4
        mov al, '/'
        stosb
        pop ax
        call hex2

        mov si, t_status
        call text
        mov ah, 03h
        xor dx, dx
        int 14h
        call hex4

        mov si, t_rx
        call text
        mov ah, 02h
        xor dx, dx
        int 14h
        call hex4

        mov si, t_peek
        call text
        mov ah, 0Ch
        xor dx, dx
        int 14h
        call hex4

        mov si, t_key
        call text
        mov ah, 0Dh
        xor dx, dx
        int 14h
        call hex4

        mov si, t_info
        call text
        push di
        mov di, info
        mov cx, 10
        mov ah, 1Bh
        xor dx, dx
        int 14h
        pop di
        mov cx, ax
        call hex4
        mov al, ':'
        stosb
        mov si, info
        mov cx, 10
.info:
        lodsb
        call hex2
        loop .info

        mov si, ready
        call send

        ; one key, echoed in hex
.key:
        mov ah, 03h
        xor dx, dx
        int 14h
        test al, 80h
        jz .lost
        test ah, 01h
        jz .key
        mov ah, 02h
        xor dx, dx
        int 14h
        push di
        mov di, got_hex
        call hex2
        pop di
        mov si, got
        call send

        ; carrier goes
.wait:
        mov ah, 03h
        xor dx, dx
        int 14h
        test al, 80h
        jnz .wait
.lost:
        mov si, t_lost
        call text
        mov ah, 03h
        xor dx, dx
        int 14h
        call hex4
        mov ax, 0A0Dh
        stosw

        ; the report
        push di
        mov dx, file_name
        xor cx, cx
        mov ah, 3Ch
        int 21h
        pop cx
        jc .end
        sub cx, report
        mov bx, ax
        mov dx, report
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
.end:
        mov ax, 4C07h
        int 21h

; Appends the NUL-terminated text at SI at DI.
text:
        lodsb
        test al, al
        jz .ret
        stosb
        jmp text
.ret:
        ret

; AX / AL in hex at DI.
hex4:
        push ax
        mov al, ah
        call hex2
        pop ax
hex2:
        push cx
        push ax
        mov cl, 4
        shr al, cl
        call .digit
        pop ax
        pop cx
.digit:
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A' - '9' - 1
.put:
        stosb
        ret

; The NUL-terminated text at SI to the caller.
send:
        push di
        push es
        push cs
        pop es
        mov di, si
        xor cx, cx
.len:
        cmp byte [di], 0
        je .go
        inc di
        inc cx
        jmp .len
.go:
        mov di, si
.more:
        jcxz .done
        mov ah, 19h
        xor dx, dx
        int 14h
        sub cx, ax
        add di, ax
        jmp .more
.done:
        pop es
        pop di
        ret

t_init:   db 'INIT=', 0
t_sig:    db ' SIG=', 0
t_status: db ' STATUS=', 0
t_rx:     db ' RX=', 0
t_peek:   db ' PEEK=', 0
t_key:    db ' KEY=', 0
t_info:   db ' INFO=', 0
t_lost:   db ' LOST=', 0
ready:    db 'READY', 13, 10, 0
got:      db 'GOT '
got_hex:  db '00', 13, 10, 0
file_name: db 'FOSSIL.TXT', 0

section .bss
info:     resb 20
report:   resb 400
