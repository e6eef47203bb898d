; vexdoor: the DOS side of a DOS door. Runs the door as a child program and
; offers it a FOSSIL driver (revision 5) on interrupt 14h that talks to the
; caller through COM1, which DOSBox links to the board's door runner.
;
;   vexdoor <path\vexdoor.env> [NT|x64] [node] [mode] [config path]
;
; The ENV file's first line is the door's command line, the further lines
; are environment assignments for it. The door's result goes to the RET file
; beside it ("%d"); a door that could not be started leaves -1 there and the
; reason in the ERR file ("number CR LF text CR LF").
;
; Carrier is DSR: the runner raises DSR and CTS once the link is up and drops
; them when the caller hangs up. The door hangs up by dropping DTR.
;
; Build: nasm -f bin -o VEXDOOR.COM vexdoor.asm

        bits 16
        cpu 286
        org 100h

; The build's identifiers: -DREVISION=name (a bare word).
%define BRANCH 'tarquell'
%ifdef REVISION
%defstr REVISION_TEXT REVISION
%else
%define REVISION_TEXT 'dev'
%endif

DRIVER_REV      equ 26
MAX_ARGS        equ 6
ENV_READ_MAX    equ 4000
LINE_MAX        equ 127
ENV_LINES_MAX   equ 32
ENV_BLOCK_PARAS equ 400h        ; 16 KB for the door's environment
UART_FIFO       equ 16          ; what the driver reports as its buffers
IDLE_BEFORE_HALT equ 4          ; idle notices in a row before the CPU halts
CARRIER_TICKS   equ 182         ; 10 s for the link to come up
DRAIN_TICKS     equ 3           ; output settles before DOSBox may end

; UART registers from the base port.
RBR equ 0
THR equ 0
IER equ 1
FCR equ 2
LCR equ 3
MCR equ 4
LSR equ 5
MSR equ 6

section .text
start:
        jmp main

; The interrupt 14h vector points here. A door that looks for a FOSSIL
; driver finds the signature 1954h at offset 6 and the highest function at 8.
fossil_stub:
        db 0E9h
        dw fossil_handler - (fossil_stub + 3)
        db 90h, 90h, 90h
        dw 1954h
        db 1Bh

; ---------------------------------------------------------------------------
; Resident part: the handlers, active while the door runs.
; ---------------------------------------------------------------------------

fossil_table:
        dw f_status          ; 00 set line parameters
        dw f_send_wait       ; 01
        dw f_receive         ; 02
        dw f_request_status  ; 03
        dw f_init            ; 04
        dw f_nothing         ; 05 deinitialise
        dw f_dtr             ; 06
        dw f_nothing         ; 07 timer tick parameters
        dw f_nothing         ; 08 flush output
        dw f_purge_out       ; 09
        dw f_purge_in        ; 0A
        dw f_send_nowait     ; 0B
        dw f_peek            ; 0C
        dw f_no_key          ; 0D
        dw f_nothing         ; 0E
        dw f_nothing         ; 0F
        dw f_nothing         ; 10
        dw f_nothing         ; 11
        dw f_nothing         ; 12
        dw f_nothing         ; 13
        dw f_nothing         ; 14
        dw f_nothing         ; 15
        dw f_nothing         ; 16
        dw f_nothing         ; 17
        dw f_read_block      ; 18
        dw f_write_block     ; 19
        dw f_nothing         ; 1A break
        dw f_info            ; 1B

fossil_handler:
        sti
        cmp ah, 1Bh
        ja .out
        push ds
        push si
        push cs
        pop ds
        mov si, ax
        shr si, 8
        shl si, 1
        mov si, [fossil_table + si]
        call si
        pop si
        pop ds
.out:
        iret

; Each function: DS = CS; everything but the results is preserved.

f_nothing:
        ret

f_status:
        call line_status
        ret

f_send_wait:
        call uart_put
        pushf
        call line_status
        popf
        jnc .ok
        or ax, 8000h
.ok:
        ret

f_receive:
        call uart_get
        jc .none
        xor ah, ah
        ret
.none:
        call nothing_moved
        mov ax, 8000h
        ret

f_request_status:
        call line_status
        cmp ax, 6098h
        jne .ret
        call idle_notice
.ret:
        ret

f_init:
        mov ax, 1954h
        mov bx, 051Bh
        ret

f_dtr:
        test al, al
        jnz .ret
        push ax
        push dx
        ; what the door sent before reaches the caller before the hang-up
        call drain_output
        mov dx, [uart]
        add dx, MCR
        in al, dx
        and al, 0FEh            ; DTR off: the runner hangs the caller up
        out dx, al
        pop dx
        pop ax
.ret:
        ret

f_purge_out:
        push ax
        push dx
        mov dx, [uart]
        add dx, FCR
        mov al, 05h             ; FIFOs on, transmit FIFO cleared
        out dx, al
        pop dx
        pop ax
        ret

f_purge_in:
        push ax
        push cx
        mov byte [peek_valid], 0
        mov cx, 64
.drain:
        call uart_get
        jc .done
        loop .drain
.done:
        pop cx
        pop ax
        ret

f_send_nowait:
        push dx
        push ax
        mov dx, [uart]
        add dx, LSR
        in al, dx
        test al, 20h
        pop ax
        jz .full
        mov dx, [uart]
        out dx, al
        mov byte [idle_count], 0
        mov ax, 1
        pop dx
        ret
.full:
        call nothing_moved
        xor ax, ax
        pop dx
        ret

f_peek:
        call uart_peek
        jc .none
        xor ah, ah
        ret
.none:
        call nothing_moved
        mov ax, 0FFFFh
        ret

f_no_key:
        mov ax, 0FFFFh
        ret

f_read_block:
        push cx
        push di
        push dx
        xor dx, dx
        jcxz .done
.next:
        call uart_get
        jc .done
        mov [es:di], al
        inc di
        inc dx
        loop .next
.done:
        mov ax, dx
        test ax, ax
        jnz .ret
        call nothing_moved
        xor ax, ax
.ret:
        pop dx
        pop di
        pop cx
        ret

f_write_block:
        push cx
        push si
        push dx
        xor dx, dx
        mov si, di
        jcxz .done
.next:
        mov al, [es:si]
        call uart_put
        jc .done
        inc si
        inc dx
        loop .next
.done:
        mov ax, dx
        pop dx
        pop si
        pop cx
        ret

f_info:
        push cx
        push di
        push si
        push bx
        call line_status        ; BL bit 0: a byte waiting, BH bit 0: output pending
        mov word [info_block + 8], UART_FIFO
        mov ax, UART_FIFO
        sub al, [st_in_wait]
        mov [info_block + 10], ax
        mov word [info_block + 12], UART_FIFO
        mov ax, UART_FIFO
        sub al, [st_out_pending]
        mov [info_block + 14], ax
        mov [info_block + 6], cs
        cmp cx, 19
        jbe .count
        mov cx, 19
.count:
        mov ax, cx
        mov si, info_block
        cld
        rep movsb
        pop bx
        pop si
        pop di
        pop cx
        ret

; AX = the FOSSIL line status word, from the UART as it is now; the parts
; also go to st_in_wait and st_out_pending.
line_status:
        push bx
        push dx
        mov bx, 0018h           ; always, and pending (0 or 1) < buffer size
        mov dx, [uart]
        add dx, MSR
        in al, dx
        test al, 20h            ; DSR: the caller is on line
        jz .no_carrier
        or bl, 80h
.no_carrier:
        mov byte [st_in_wait], 0
        mov dx, [uart]
        add dx, LSR
        in al, dx
        mov ah, al
        cmp byte [peek_valid], 0
        jne .data
        test ah, 01h
        jz .no_data
.data:
        or bh, 01h
        mov byte [st_in_wait], 1
.no_data:
        mov byte [st_out_pending], 0
        test ah, 20h            ; transmit holding register empty
        jz .pending
        or bh, 60h              ; below half, and empty
        jmp .done
.pending:
        mov byte [st_out_pending], 1
        or bh, 20h              ; 1 pending is still below half of the buffer
.done:
        mov ax, bx
        pop dx
        pop bx
        ret

; AL = the next byte from the caller, CF clear; CF set when none is waiting.
uart_get:
        cmp byte [peek_valid], 0
        je .port
        mov al, [peek_byte]
        mov byte [peek_valid], 0
        mov byte [idle_count], 0
        clc
        ret
.port:
        push dx
        mov dx, [uart]
        add dx, LSR
        in al, dx
        test al, 01h
        jz .none
        mov dx, [uart]
        in al, dx
        mov byte [idle_count], 0
        pop dx
        clc
        ret
.none:
        pop dx
        stc
        ret

; AL = the next byte without taking it, CF clear; CF set when none.
uart_peek:
        cmp byte [peek_valid], 0
        jne .have
        call uart_get
        jc .ret
        mov [peek_byte], al
        mov byte [peek_valid], 1
.have:
        mov al, [peek_byte]
        clc
.ret:
        ret

; Sends AL to the caller, waiting a little for the transmitter; CF set when
; it stayed busy (the byte was not accepted).
uart_put:
        push cx
        push dx
        push ax
        mov dx, [uart]
        add dx, LSR
        mov cx, 0FFFFh
.wait:
        in al, dx
        test al, 20h
        jnz .ready
        loop .wait
        pop ax
        pop dx
        pop cx
        stc
        ret
.ready:
        pop ax
        mov dx, [uart]
        out dx, al
        mov byte [idle_count], 0
        pop dx
        pop cx
        clc
        ret

; A receive, peek or send that found nothing to move.
nothing_moved:
        ; fall through: a door that polls without work gives time back too

; The door polls without work: after a few such calls in a row the CPU
; halts until the next interrupt, which lets DOSBox idle.
idle_notice:
        inc byte [idle_count]
        cmp byte [idle_count], IDLE_BEFORE_HALT
        jb .ret
        mov byte [idle_count], 0
        sti
        hlt
.ret:
        ret

; Interrupt 16h (mode bit 0): the caller's bytes come before the local
; keyboard's keys. A read waits for either, giving time back meanwhile.
int16_hook:
        cmp ah, 00h
        je .read
        cmp ah, 10h
        je .read
        cmp ah, 01h
        je .test
        cmp ah, 11h
        je .test
        jmp far [cs:old16]
.read:
        sti
        push ds
        push cs
        pop ds
.read_loop:
        call uart_get
        jnc .got
        push ax
        inc ah                  ; 00h -> 01h, 10h -> 11h: a local key?
        pushf
        call far [old16]
        pop ax
        jnz .local
        call idle_notice
        jmp .read_loop
.local:
        pop ds
        jmp far [cs:old16]
.got:
        xor ah, ah
        pop ds
        iret
.test:
        push ds
        push cs
        pop ds
        call uart_peek
        jc .pass
        xor ah, ah
        pop ds
        push bp
        mov bp, sp
        and word [bp + 6], 0FFBFh   ; ZF clear in the flags given back
        pop bp
        iret
.pass:
        call idle_notice
        pop ds
        jmp far [cs:old16]

; Interrupt 21h (always): a door that reads the clock gives time back.
int21_hook:
        cmp ah, 2Ch
        jne .pass
        push ds
        push cs
        pop ds
        call idle_notice
        pop ds
.pass:
        jmp far [cs:old21]

; Interrupt 29h (mode bit 1): fast console output also goes to the caller.
int29_hook:
        push ds
        push cs
        pop ds
        call uart_put
        pop ds
        jmp far [cs:old29]

; ---------------------------------------------------------------------------
; Start-up, run and end.
; ---------------------------------------------------------------------------

main:
        cld
        mov sp, stack_top
        ; keep only the image: the rest of memory is for the door
        mov bx, image_end
        add bx, 15
        shr bx, 4
        mov ah, 4Ah
        int 21h
        call split_arguments
        cmp word [argc], 0
        jne .have_args
        mov si, ident
        call puts_err
        mov si, crlf
        call puts_err
        mov si, usage
        call puts_err
        mov al, 1
        jmp exit_al
.have_args:
        call read_options
        call make_work_paths
        call read_env_file              ; exits 2 or 4 on failure
        call find_uart
        jnc .uart
        mov si, msg_no_uart
        jmp fail_before_door
.uart:
        call wait_carrier
        jnc .carrier
        mov si, msg_no_carrier
        jmp fail_before_door
.carrier:
        call install_hooks
        call run_door                   ; AX = result, -1 when not started
        mov [result], ax
        call write_result_files
        call drain_output
        call remove_hooks
        mov al, [result]
        jmp exit_al

exit_al:
        mov ah, 4Ch
        int 21h

; The link to the caller could not be made: the reason goes to the ERR file,
; RET says -1, and vexdoor ends with 255.
fail_before_door:
        push si
        mov di, out_buf
        mov ax, -1
        call put_decimal
        mov si, ret_path
        call write_out_buf
        mov di, out_buf
        mov ax, 255
        call put_decimal
        mov si, crlf
        call copy_string
        pop si
        call copy_string
        mov si, crlf
        call copy_string
        mov si, err_path
        call write_out_buf
        mov al, 0FFh
        jmp exit_al

; Splits the command tail (PSP:80h) at blanks into argv (NUL-terminated
; copies in arg_text); argc is the number of words.
split_arguments:
        mov si, 81h
        mov cl, [80h]
        xor ch, ch
        mov di, arg_text
        xor bx, bx
.skip:
        jcxz .done
        lodsb
        dec cx
        cmp al, ' '
        je .skip
        cmp al, 9
        je .skip
        cmp al, 0Dh
        je .done
        cmp bx, MAX_ARGS * 2
        jae .done
        mov [argv + bx], di
        add bx, 2
.word:
        stosb
        jcxz .end_word
        lodsb
        dec cx
        cmp al, ' '
        je .end_word
        cmp al, 9
        je .end_word
        cmp al, 0Dh
        je .end_word_done
        jmp .word
.end_word:
        mov byte [di], 0
        inc di
        jmp .skip
.end_word_done:
        mov byte [di], 0
        inc di
.done:
        mov byte [di], 0
        shr bx, 1
        mov [argc], bx
        ret

; Position 2 is the platform word whenever present; then a node and a mode
; when they begin with a digit; then the configuration path.
read_options:
        mov bx, 2                       ; argv index 1, in bytes
        mov ax, [argc]
        shl ax, 1
        mov dx, ax                      ; argc in bytes
        cmp bx, dx
        jae .mode_default
        add bx, 2                       ; the platform word is taken as given
        cmp bx, dx
        jae .mode_default
        mov si, [argv + bx]
        call starts_with_digit
        jc .mode_word
        call parse_decimal
        mov [node], al
        add bx, 2
.mode_word:
        cmp bx, dx
        jae .mode_default
        mov si, [argv + bx]
        call starts_with_digit
        jc .config
        call parse_decimal
        mov [mode], ax
        add bx, 2
.config:
        cmp bx, dx
        jae .mode_default
        mov ax, [argv + bx]
        mov [config_path], ax
.mode_default:
        cmp word [mode], 0
        jne .ret
        mov word [mode], 12
.ret:
        ret

starts_with_digit:                      ; SI: CF clear when [SI] is 0-9
        mov al, [si]
        cmp al, '0'
        jb .no
        cmp al, '9'
        ja .no
        clc
        ret
.no:
        stc
        ret

parse_decimal:                          ; SI -> AX
        push bx
        push cx
        xor ax, ax
.next:
        mov cl, [si]
        sub cl, '0'
        cmp cl, 9
        ja .done
        mov bx, 10
        push dx
        mul bx
        pop dx
        xor ch, ch
        add ax, cx
        inc si
        jmp .next
.done:
        pop cx
        pop bx
        ret

; RET and ERR: the ENV path with its last three characters replaced.
make_work_paths:
        mov si, [argv]
        mov di, ret_path
        call copy_string
        mov ax, di
        sub ax, ret_path
        cmp ax, 3
        jb .short
        mov byte [di - 3], 'R'
        mov byte [di - 2], 'E'
        mov byte [di - 1], 'T'
.short:
        mov si, [argv]
        mov di, err_path
        call copy_string
        mov ax, di
        sub ax, err_path
        cmp ax, 3
        jb .ret
        mov byte [di - 3], 'E'
        mov byte [di - 2], 'R'
        mov byte [di - 1], 'R'
.ret:
        ret

; Reads the ENV file: the door's command line (program word and tail) and
; the environment lines.
read_env_file:
        mov dx, [argv]
        mov ax, 3D00h
        int 21h
        jnc .opened
        mov si, msg_open
        call puts_err
        mov si, [argv]
        call puts_err
        mov si, crlf
        call puts_err
        mov al, 2
        jmp exit_al
.opened:
        mov bx, ax
        mov ah, 3Fh
        mov cx, ENV_READ_MAX
        mov dx, env_file
        int 21h
        jnc .read
        xor ax, ax
.read:
        mov [env_file_len], ax
        mov ah, 3Eh
        int 21h
        ; line 1
        mov si, env_file
        mov di, door_line
        call take_line
        ; the program word and the tail after it (from its first blank)
        mov si, door_line
        mov di, program
.prog:
        lodsb
        cmp al, ' '
        je .prog_end
        test al, al
        je .prog_end
        stosb
        jmp .prog
.prog_end:
        mov byte [di], 0
        dec si
        mov [tail_text], si
        ; further lines: assignments, one after another in env_lines
        mov si, [line_next]
        mov di, env_lines
        xor cx, cx
.env_line:
        cmp cx, ENV_LINES_MAX
        jae .env_done
        mov ax, env_file
        add ax, [env_file_len]
        cmp si, ax
        jae .env_done
        push cx
        push di
        call take_line
        pop bx
        pop cx
        mov si, [line_next]
        cmp byte [bx], 0
        jne .kept
        mov di, bx                      ; an empty line sets nothing
        jmp .env_line
.kept:
        inc di
        inc cx
        jmp .env_line
.env_done:
        mov byte [di], 0
        mov [env_count], cx
        ret

; Copies one line from SI (in env_file) to DI, at most LINE_MAX characters,
; cut at its first TAB and with trailing codes 0-32 removed; DI ends at the
; NUL; line_next is where the next line starts.
take_line:
        mov bx, env_file
        add bx, [env_file_len]
        mov dx, di                      ; start of the copy
        xor cx, cx
        mov ah, 0                       ; 1 once a TAB cut the line
.next:
        cmp si, bx
        jae .end
        lodsb
        cmp al, 0Ah
        je .end
        cmp al, 9
        jne .not_tab
        mov ah, 1
.not_tab:
        test ah, ah
        jnz .next
        cmp cx, LINE_MAX
        jae .next
        stosb
        inc cx
        jmp .next
.end:
        mov [line_next], si
.trim:
        cmp di, dx
        je .done
        cmp byte [di - 1], ' '
        ja .done
        dec di
        jmp .trim
.done:
        mov byte [di], 0
        ret

; COM1's port from the BIOS data area. CF set when there is none.
find_uart:
        push es
        mov ax, 40h
        mov es, ax
        mov dx, [es:0]
        pop es
        test dx, dx
        jz .none
        mov [uart], dx
        ; 8 data bits, no parity, one stop bit, divisor 1 (115200 baud)
        add dx, LCR
        mov al, 80h
        out dx, al
        mov dx, [uart]
        mov al, 1
        out dx, al
        inc dx
        xor al, al
        out dx, al
        mov dx, [uart]
        add dx, LCR
        mov al, 03h
        out dx, al
        mov dx, [uart]
        add dx, FCR
        mov al, 07h                     ; FIFOs on and cleared
        out dx, al
        mov dx, [uart]
        add dx, IER
        xor al, al                      ; polled: no interrupts
        out dx, al
        mov dx, [uart]
        add dx, MCR
        mov al, 03h                     ; DTR and RTS up
        out dx, al
        mov dx, [uart]
        add dx, LSR
        in al, dx
        mov dx, [uart]
        add dx, MSR
        in al, dx
        clc
        ret
.none:
        stc
        ret

; Waits (halting between timer ticks) for DSR. CF set when it never came.
wait_carrier:
        push es
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]
.poll:
        mov dx, [uart]
        add dx, MSR
        in al, dx
        test al, 20h
        jnz .up
        mov ax, [es:6Ch]
        sub ax, bx
        cmp ax, CARRIER_TICKS
        jae .down
        sti
        hlt
        jmp .poll
.up:
        pop es
        clc
        ret
.down:
        pop es
        stc
        ret

; Lets the last bytes leave the UART and the link before DOSBox may end.
drain_output:
        push ax
        push bx
        push dx
        push es
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]
.poll:
        mov dx, [uart]
        add dx, LSR
        in al, dx
        and al, 60h
        cmp al, 60h
        jne .wait
        mov ax, [es:6Ch]
        sub ax, bx
        cmp ax, DRAIN_TICKS
        jae .done
.wait:
        mov ax, [es:6Ch]
        sub ax, bx
        cmp ax, CARRIER_TICKS
        jae .done
        sti
        hlt
        jmp .poll
.done:
        pop es
        pop dx
        pop bx
        pop ax
        ret

install_hooks:
        mov ax, 3514h
        int 21h
        mov [old14], bx
        mov [old14 + 2], es
        mov ax, 3516h
        int 21h
        mov [old16], bx
        mov [old16 + 2], es
        mov ax, 3521h
        int 21h
        mov [old21], bx
        mov [old21 + 2], es
        mov ax, 3529h
        int 21h
        mov [old29], bx
        mov [old29 + 2], es
        push cs
        pop es
        test word [mode], 8
        jz .no14
        mov dx, fossil_stub
        mov ax, 2514h
        int 21h
.no14:
        mov dx, int21_hook
        mov ax, 2521h
        int 21h
        test word [mode], 1
        jz .no16
        mov dx, int16_hook
        mov ax, 2516h
        int 21h
.no16:
        test word [mode], 2
        jz .no29
        mov dx, int29_hook
        mov ax, 2529h
        int 21h
.no29:
        ret

remove_hooks:
        push ds
        lds dx, [old14]
        mov ax, 2514h
        int 21h
        pop ds
        push ds
        lds dx, [old16]
        mov ax, 2516h
        int 21h
        pop ds
        push ds
        lds dx, [old21]
        mov ax, 2521h
        int 21h
        pop ds
        push ds
        lds dx, [old29]
        mov ax, 2529h
        int 21h
        pop ds
        ret

; Runs the door and waits for it. AX = its exit code, or -1 with errno set.
run_door:
        mov word [errno], 0
        ; the DTA for the searches, away from the command tail
        mov dx, dta
        mov ah, 1Ah
        int 21h
        call resolve_program            ; exec_path, is_batch; CF: errno set
        jc .failed
        call build_tail                 ; CF: errno set
        jc .failed
        call build_environment          ; CF: errno set
        jc .failed
        mov [exec_env], ax
        mov [exec_tail + 2], cs
        mov [exec_fcb1 + 2], cs
        mov [exec_fcb2 + 2], cs
        mov [save_sp], sp
        mov [save_ss], ss
        push cs
        pop es
        mov bx, exec_block
        mov dx, exec_path
        mov ax, 4B00h
        int 21h
        cli
        mov ss, [cs:save_ss]
        mov sp, [cs:save_sp]
        sti
        push cs
        pop ds
        push cs
        pop es
        pushf
        push ax
        ; the environment block goes back to DOS
        mov es, [exec_env]
        mov ah, 49h
        int 21h
        push cs
        pop es
        pop ax
        popf
        jc .exec_error
        mov ah, 4Dh
        int 21h
        xor ah, ah
        ret
.exec_error:
        call dos_error_to_errno
.failed:
        mov ax, -1
        ret

; DOS error AX -> errno, as the DOS C run time maps them.
dos_error_to_errno:
        mov bx, 22
        cmp ax, 2
        je .enoent
        cmp ax, 3
        je .enoent
        cmp ax, 4
        je .emfile
        cmp ax, 5
        je .eacces
        cmp ax, 8
        je .enomem
        cmp ax, 10
        je .e2big
        cmp ax, 11
        je .enoexec
        jmp .set
.enoent:  mov bx, 2
        jmp .set
.emfile:  mov bx, 24
        jmp .set
.eacces:  mov bx, 13
        jmp .set
.enomem:  mov bx, 12
        jmp .set
.e2big:   mov bx, 7
        jmp .set
.enoexec: mov bx, 8
.set:
        mov [errno], bx
        ret

; exec_path: the program as given when it has an extension; otherwise with
; .COM, .EXE, .BAT tried in turn, then (a bare name) in each PATH folder.
; A .BAT runs through COMSPEC. CF set with errno on failure.
resolve_program:
        mov byte [is_batch], 0
        mov si, program
        mov di, exec_path
        call copy_string
        call name_has_extension         ; on exec_path
        jnc .found
        mov si, program
        mov di, exec_path
        call try_extensions
        jnc .found
        ; a bare name: the PATH folders
        mov si, program
        call has_folder
        jnc .not_found
        mov si, name_path
        call getenv                     ; ES:DI -> value, CF when missing
        jc .not_found
.next_dir:
        cmp byte [es:di], 0
        je .not_found
        mov bx, exec_path
.copy_dir:
        mov al, [es:di]
        test al, al
        jz .dir_end
        inc di
        cmp al, ';'
        je .dir_end
        mov [bx], al
        inc bx
        jmp .copy_dir
.dir_end:
        cmp bx, exec_path
        je .next_dir
        cmp byte [bx - 1], '\'
        je .sep
        mov byte [bx], '\'
        inc bx
.sep:
        push es
        push di
        push cs
        pop es
        mov si, program
        mov di, bx
        call try_extensions_at
        pop di
        pop es
        jnc .found_pop
        jmp .next_dir
.found_pop:
        push cs
        pop es
.found:
        push cs
        pop es
        call check_batch
        ret
.not_found:
        push cs
        pop es
        mov word [errno], 2
        stc
        ret

; Copies SI to DI and tries .COM, .EXE, .BAT after it: exec_path holds the
; first that exists (CF clear), CF set when none does.
try_extensions:
        mov di, exec_path
try_extensions_at:
        call copy_string                ; DI at the NUL
        mov [ext_at], di
        mov bx, extensions
.next:
        cmp byte [bx], 0
        je .none
        mov si, bx
        mov di, [ext_at]
        call copy_string
        add bx, 5
        mov dx, exec_path
        mov cx, 07h
        mov ah, 4Eh
        int 21h
        jc .next
        clc
        ret
.none:
        stc
        ret

; CF clear when exec_path's last name has an extension.
name_has_extension:
        mov si, exec_path
        xor bx, bx
.next:
        lodsb
        test al, al
        jz .end
        cmp al, '.'
        jne .sep
        mov bx, si
        jmp .next
.sep:
        cmp al, '\'
        je .clear
        cmp al, '/'
        je .clear
        cmp al, ':'
        jne .next
.clear:
        xor bx, bx
        jmp .next
.end:
        test bx, bx
        jz .no
        clc
        ret
.no:
        stc
        ret

; CF set when the name at SI holds a drive or a folder.
has_folder:
.next:
        lodsb
        test al, al
        jz .no
        cmp al, '\'
        je .yes
        cmp al, '/'
        je .yes
        cmp al, ':'
        je .yes
        jmp .next
.yes:
        stc
        ret
.no:
        clc
        ret

; is_batch when exec_path ends in .BAT (any case).
check_batch:
        mov si, exec_path
        call string_end                 ; DI at the NUL
        mov ax, di
        sub ax, exec_path
        cmp ax, 4
        jb .ret
        mov al, [di - 4]
        cmp al, '.'
        jne .ret
        mov ax, [di - 3]
        and ax, 0DFDFh
        cmp ax, 'BA'
        jne .ret
        mov al, [di - 1]
        and al, 0DFh
        cmp al, 'T'
        jne .ret
        mov byte [is_batch], 1
.ret:
        clc
        ret

; The command tail: count, text, CR. A batch file runs as COMSPEC /C file
; with the door's arguments. CF set with errno when it does not fit.
build_tail:
        mov di, exec_tail_buf + 1
        cmp byte [is_batch], 0
        je .args
        mov si, name_comspec
        call getenv
        jnc .comspec
        push cs
        pop es
        mov word [errno], 8
        stc
        ret
.comspec:
        ; exec_path (the batch file) goes into the tail; COMSPEC is run
        push ds
        push es
        pop ds
        mov si, di
        mov di, comspec_path
        push cs
        pop es
        call copy_string
        pop ds
        mov di, exec_tail_buf + 1
        mov si, slash_c
        call copy_string
        mov si, exec_path
        call copy_string
        mov si, comspec_path
        push di
        mov di, exec_path
        call copy_string
        pop di
.args:
        mov si, [tail_text]
        call copy_string
        mov ax, di
        sub ax, exec_tail_buf + 1
        cmp ax, 126
        jbe .fits
        mov word [errno], 7
        stc
        ret
.fits:
        mov [exec_tail_buf], al
        mov byte [di], 0Dh
        clc
        ret

; ES:DI -> the value of the variable named at SI (with its "=") in the
; environment vexdoor was given; CF set when it is not there.
getenv:
        push ax
        push bx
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
        pop bx
        pop ax
        clc
        ret
.missing:
        pop bx
        pop ax
        stc
        ret

; A block of its own for the door's environment: vexdoor's variables, less
; those the ENV file sets, then the ENV file's. AX = its segment; CF set
; with errno when DOS has no room.
build_environment:
        mov bx, ENV_BLOCK_PARAS
        mov ah, 48h
        int 21h
        jnc .got
        mov word [errno], 12
        stc
        ret
.got:
        mov [env_segment], ax
        mov es, ax
        xor di, di
        push ds
        mov ds, [cs:2Ch]
        xor si, si
.parent:
        cmp byte [si], 0
        je .parent_done
        call overridden                 ; CF set when the ENV file sets it
        jc .skip_string
.copy:
        lodsb
        stosb
        test al, al
        jnz .copy
        jmp .parent
.skip_string:
        lodsb
        test al, al
        jnz .skip_string
        jmp .parent
.parent_done:
        pop ds
        mov si, env_lines
        mov cx, [env_count]
        jcxz .end
.line:
        lodsb
        stosb
        test al, al
        jnz .line
        loop .line
.end:
        xor al, al
        stosb
        stosb
        push cs
        pop es
        mov ax, [env_segment]
        clc
        ret

; DS:SI a variable of the parent's environment: CF set when one of the ENV
; file's lines names the same variable.
overridden:
        push bx
        push cx
        push di
        mov cx, [cs:env_count]
        mov di, env_lines
        jcxz .no
.line:
        xor bx, bx
.compare:
        mov al, [si + bx]
        cmp al, [cs:di + bx]
        jne .differ
        cmp al, '='
        je .yes
        test al, al
        jz .differ
        inc bx
        jmp .compare
.differ:
        ; next ENV line
.skip:
        cmp byte [cs:di], 0
        je .skipped
        inc di
        jmp .skip
.skipped:
        inc di
        loop .line
.no:
        pop di
        pop cx
        pop bx
        clc
        ret
.yes:
        pop di
        pop cx
        pop bx
        stc
        ret

; RET gets the result; -1 also writes ERR (errno and its text), any other
; result deletes ERR. A file that cannot be written is reported, no more.
write_result_files:
        mov di, out_buf
        mov ax, [result]
        call put_decimal
        mov si, ret_path
        call write_out_buf
        cmp word [result], -1
        je .err
        mov dx, err_path
        mov ah, 41h
        int 21h
        ret
.err:
        mov di, out_buf
        mov ax, [errno]
        call put_decimal
        mov si, crlf
        call copy_string
        call errno_text                 ; SI
        call copy_string
        mov si, crlf
        call copy_string
        mov si, err_path
        call write_out_buf
        ret

; SI -> the text of errno.
errno_text:
        mov bx, errno_texts
        mov ax, [errno]
.next:
        cmp word [bx], 0FFFFh
        je .unknown
        cmp [bx], ax
        je .found
        add bx, 4
        jmp .next
.found:
        mov si, [bx + 2]
        ret
.unknown:
        mov si, txt_unknown
        ret

; Writes out_buf (up to DI) to the file named at SI, replacing it; a file
; that cannot be written gets "!Error opening" on the error output.
write_out_buf:
        mov cx, di
        sub cx, out_buf
        mov dx, si
        push cx
        push si
        xor cx, cx
        mov ah, 3Ch
        int 21h
        pop si
        pop cx
        jc .error
        mov bx, ax
        mov dx, out_buf
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        ret
.error:
        push si
        mov si, msg_open
        call puts_err
        pop si
        call puts_err
        mov si, crlf
        call puts_err
        ret

; AX (signed) as decimal text at DI; DI ends after it.
put_decimal:
        push bx
        push cx
        push dx
        test ax, ax
        jns .positive
        mov byte [di], '-'
        inc di
        neg ax
.positive:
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
        stosb
        loop .emit
        pop dx
        pop cx
        pop bx
        ret

; Copies the string at SI to DI; DI ends at the copied NUL.
copy_string:
        lodsb
        stosb
        test al, al
        jnz copy_string
        dec di
        ret

; DI at the NUL of the string at SI.
string_end:
        mov di, si
.next:
        cmp byte [di], 0
        je .ret
        inc di
        jmp .next
.ret:
        ret

; The string at SI on the error output.
puts_err:
        push si
        call string_end
        mov cx, di
        sub cx, si
        mov dx, si
        mov bx, 2
        mov ah, 40h
        int 21h
        pop si
        ret

; ---------------------------------------------------------------------------
; Data
; ---------------------------------------------------------------------------

ident:  db 'Zentrix FOSSIL Driver (VEXDOOR) revision 26 ', BRANCH, '/', REVISION_TEXT, 0
usage:  db 'usage: vexdoor <path/vexdoor.env> [NT|x64] [node_num] [mode] [ini_file]', 13, 10, 0
built:  db 'vexdoor, rev 26 ', BRANCH, '/', REVISION_TEXT, ', ', __?DATE?__, ' ', __?TIME?__, 0
crlf:   db 13, 10, 0
msg_open:       db '!Error opening ', 0
msg_no_uart:    db 'no serial port (COM1) for the link to the caller', 0
msg_no_carrier: db 'the link to the caller did not come up', 0
name_path:      db 'PATH=', 0
name_comspec:   db 'COMSPEC=', 0
slash_c:        db ' /C ', 0
extensions:     db '.COM', 0, '.EXE', 0, '.BAT', 0, 0

errno_texts:
        dw 0, txt_e0
        dw 2, txt_enoent
        dw 7, txt_e2big
        dw 8, txt_enoexec
        dw 12, txt_enomem
        dw 13, txt_eacces
        dw 22, txt_einval
        dw 24, txt_emfile
        dw 0FFFFh
txt_e0:      db 'Error 0', 0
txt_enoent:  db 'No such file or directory', 0
txt_e2big:   db 'Arg list too long', 0
txt_enoexec: db 'Exec format error', 0
txt_enomem:  db 'Not enough memory', 0
txt_eacces:  db 'Permission denied', 0
txt_einval:  db 'Invalid argument', 0
txt_emfile:  db 'Too many open files', 0
txt_unknown: db 'Unknown error', 0

; The FOSSIL information block (function 1Bh).
info_block:
        dw 19
        db 5, DRIVER_REV
        dw ident, 0
        dw UART_FIFO, UART_FIFO, UART_FIFO, UART_FIFO
        db 80, 25, 23h

mode:           dw 0
node:           db 0
config_path:    dw 0
uart:           dw 3F8h
peek_valid:     db 0
peek_byte:      db 0
idle_count:     db 0
st_in_wait:     db 0
st_out_pending: db 0
is_batch:       db 0
result:         dw 0
errno:          dw 0
argc:           dw 0
old14:          dd 0
old16:          dd 0
old21:          dd 0
old29:          dd 0
save_sp:        dw 0
save_ss:        dw 0
env_count:      dw 0
env_segment:    dw 0
env_file_len:   dw 0
line_next:      dw 0
tail_text:      dw 0
ext_at:         dw 0
out_len:        dw 0

exec_block:
exec_env:       dw 0
exec_tail:      dw exec_tail_buf, 0
exec_fcb1:      dw blank_fcb, 0
exec_fcb2:      dw blank_fcb, 0
blank_fcb:      db 0, '           ', 0, 0, 0, 0
                times 20 db 0

section .bss
argv:           resw MAX_ARGS
arg_text:       resb 130
ret_path:       resb 132
err_path:       resb 132
door_line:      resb 132
program:        resb 132
exec_path:      resb 132
comspec_path:   resb 132
exec_tail_buf:  resb 132
dta:            resb 64
out_buf:        resb 200
env_file:       resb ENV_READ_MAX + 2
env_lines:      resb ENV_LINES_MAX * (LINE_MAX + 1) + 2
                resb 1024
stack_top:
image_end:
