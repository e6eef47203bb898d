; SAMPDOOR: the starter board's own DOS door. Talks to the caller only
; through the FOSSIL driver on interrupt 14h (port 0): greets the caller by
; the name in DOOR.SYS (found through TARQDROP), keeps a status line at the
; bottom, echoes what the caller types and answers each line. A line "Q"
; leaves, a line "H" hangs the caller up (drops DTR); the door ends by itself when carrier is
; lost.
;
; Build: nasm -f bin -o SAMPDOOR.COM sampledoor.asm

        bits 16
        cpu 8086
        org 100h

LINE_MAX equ 60

start:
        cld
        mov sp, stack_top
        ; is there a FOSSIL driver?
        mov ah, 04h
        xor dx, dx
        int 14h
        cmp ax, 1954h
        je .fossil
        mov dx, msg_no_fossil
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h
.fossil:
        call read_drop_file
        mov si, screen_top
        call send_string
        mov si, user_name
        call send_string
        mov si, txt_node
        call send_string
        mov si, node_text
        call send_string
        mov si, txt_minutes
        call send_string
        mov si, minutes_text
        call send_string
        mov si, txt_help
        call send_string
        call draw_status
        mov si, prompt
        call send_string

main_loop:
        mov ah, 03h
        xor dx, dx
        int 14h
        test al, 80h                    ; carrier detect
        jz carrier_lost
        test ah, 01h                    ; data ready
        jz main_loop
        mov ah, 02h
        xor dx, dx
        int 14h
        test ah, 80h
        jnz main_loop
        inc word [keys]
        cmp al, 0Dh
        je .enter
        cmp al, 08h
        je .rubout
        cmp al, 7Fh
        je .rubout
        cmp al, ' '
        jb main_loop
        mov bl, [line_len]
        cmp bl, LINE_MAX
        jae main_loop
        xor bh, bh
        mov [line + bx], al
        inc byte [line_len]
        call send_byte
        jmp main_loop
.rubout:
        cmp byte [line_len], 0
        je main_loop
        dec byte [line_len]
        mov si, rubout
        call send_string
        jmp main_loop
.enter:
        mov bl, [line_len]
        xor bh, bh
        mov byte [line + bx], 0
        cmp bl, 1
        jne .answer
        mov al, [line]
        and al, 0DFh
        cmp al, 'Q'
        je quit
        cmp al, 'H'
        je hang_up
.answer:
        mov si, said
        call send_string
        mov si, line
        call send_string
        mov si, said_end
        call send_string
        inc word [lines]
        mov byte [line_len], 0
        call draw_status
        mov si, prompt
        call send_string
        jmp main_loop

quit:
        mov si, goodbye
        call send_string
        mov ax, 4C00h
        int 21h

hang_up:
        mov si, hanging_up
        call send_string
        mov ah, 06h                     ; lower DTR
        xor al, al
        xor dx, dx
        int 14h
        mov ax, 4C00h
        int 21h

carrier_lost:
        mov ax, 4C03h
        int 21h

; The status line on row 24, then the cursor back where it was.
draw_status:
        mov si, status_begin
        call send_string
        mov si, user_name
        call send_string
        mov si, status_keys
        call send_string
        mov ax, [keys]
        call send_decimal
        mov si, status_lines
        call send_string
        mov ax, [lines]
        call send_decimal
        mov si, status_end
        call send_string
        ret

; DOOR.SYS in the folder TARQDROP names: line 4 the node, line 10 the
; caller's name, line 19 the minutes left.
read_drop_file:
        mov si, name_drop
        call getenv                     ; ES:DI value, CF when missing
        jc .none
        mov si, path
.copy:
        mov al, [es:di]
        test al, al
        jz .copied
        mov [si], al
        inc si
        inc di
        cmp si, path + 100
        jb .copy
.copied:
        push cs
        pop es
        cmp si, path
        je .sep
        cmp byte [si - 1], '\'
        je .name
.sep:
        mov byte [si], '\'
        inc si
.name:
        mov di, si
        mov si, name_door_sys
.name_copy:
        lodsb
        stosb
        test al, al
        jnz .name_copy
        mov dx, path
        mov ax, 3D00h
        int 21h
        jc .none
        mov bx, ax
        mov ah, 3Fh
        mov cx, 2000
        mov dx, drop_text
        int 21h
        jnc .read
        xor ax, ax
.read:
        mov [drop_len], ax
        mov ah, 3Eh
        int 21h
        mov cx, 4
        mov di, node_text
        call copy_line
        mov cx, 10
        mov di, user_name
        call copy_line
        mov cx, 19
        mov di, minutes_text
        call copy_line
.none:
        push cs
        pop es
        ret

; Line CX (from 1) of the drop file to DI, at most 40 characters.
copy_line:
        mov si, drop_text
        mov bx, drop_text
        add bx, [drop_len]
.find:
        dec cx
        jz .at
.skip:
        cmp si, bx
        jae .out
        lodsb
        cmp al, 0Ah
        jne .skip
        jmp .find
.at:
        mov dx, di
        add dx, 40
.take:
        cmp si, bx
        jae .out
        cmp di, dx
        jae .out
        lodsb
        cmp al, 0Dh
        je .out
        cmp al, 0Ah
        je .out
        stosb
        jmp .take
.out:
        mov byte [di], 0
        ret

; ES:DI -> the value of the variable named at SI (with "="); CF when none.
getenv:
        mov es, [2Ch]
        xor di, di
.string:
        cmp byte [es:di], 0
        je .missing
        mov bx, si
.compare:
        mov al, [bx]
        test al, al
        jz .match
        cmp al, [es:di]
        jne .skip
        inc bx
        inc di
        jmp .compare
.skip:
        cmp byte [es:di], 0
        je .after
        inc di
        jmp .skip
.after:
        inc di
        jmp .string
.match:
        clc
        ret
.missing:
        stc
        ret

; The string at SI to the caller, as one FOSSIL block write.
send_string:
        push cs
        pop es
        mov di, si
        xor cx, cx
.len:
        cmp byte [di], 0
        je .write
        inc di
        inc cx
        jmp .len
.write:
        mov di, si
.more:
        jcxz .done
        mov ah, 19h
        xor dx, dx
        int 14h
        test ax, ax
        jz .more                        ; nothing taken yet: try again
        sub cx, ax
        add di, ax
        jmp .more
.done:
        ret

send_byte:
        mov ah, 01h
        xor dx, dx
        int 14h
        ret

send_decimal:
        mov bx, 10
        xor cx, cx
.divide:
        xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .divide
.emit:
        pop ax
        add al, '0'
        push cx
        call send_byte
        pop cx
        loop .emit
        ret

msg_no_fossil:  db 'SAMPDOOR needs a FOSSIL driver.', 13, 10, '$'
name_drop:      db 'TARQDROP=', 0
name_door_sys:  db 'DOOR.SYS', 0
screen_top:     db 27, '[0m', 27, '[2J', 27, '[H', 27, '[1;36m'
                db 'Tarquell Sample DOS Door', 27, '[0m', 13, 10, 13, 10
                db 'Hello, ', 0
txt_node:       db '! You are on node ', 0
txt_minutes:    db ' with ', 0
txt_help:       db ' minutes left.', 13, 10
                db 'Type a line and press Enter. A line Q leaves, a line H hangs up.', 13, 10, 0
prompt:         db 13, 10, '> ', 0
said:           db 13, 10, 'You said: ', 0
said_end:       db 13, 10, 0
rubout:         db 8, ' ', 8, 0
goodbye:        db 13, 10, 'Goodbye from the sample door.', 13, 10, 0
hanging_up:     db 13, 10, 'Hanging up. Bye!', 13, 10, 0
status_begin:   db 27, '7', 27, '[24;1H', 27, '[7m', ' SAMPDOOR | ', 0
status_keys:    db ' | keys ', 0
status_lines:   db ' | lines ', 0
status_end:     db ' ', 27, '[K', 27, '[0m', 27, '8', 0

keys:           dw 0
lines:          dw 0
line_len:       db 0
user_name:      db 'caller', 0
                times 40 db 0
node_text:      db '?', 0
                times 40 db 0
minutes_text:   db '?', 0
                times 40 db 0
drop_len:       dw 0

section .bss
line:           resb LINE_MAX + 2
path:           resb 120
drop_text:      resb 2002
                resb 512
stack_top:
