"""A small WebSocket client written from RFC 6455, for the web terminal's
tests (framing edge cases on purpose) and for driving Chromium over its
debugging protocol.

    ws = WebSocket.connect(port, "/ws?cols=80&rows=25", origin="http://localhost:8023")
    ws.send(b"new\\r")                 # a masked binary frame
    ws.send_frame(0x1, b"resize 100 30", fin=True, mask=True)
    opcode, payload = ws.recv()        # one whole message (control frames as they come)
    ws.close(1000)
"""
import base64
import hashlib
import os
import re
import socket
import struct
import time

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
TEXT, BINARY, CLOSE, PING, PONG, CONT = 0x1, 0x2, 0x8, 0x9, 0xA, 0x0


class HandshakeRefused(Exception):
    def __init__(self, status, head):
        super().__init__(f"HTTP {status}")
        self.status = status
        self.head = head


def frame(opcode, payload, fin=True, mask=True, key=None, rsv=0):
    """One frame's bytes; a client masks (RFC 6455 5.3) unless told not to."""
    b0 = (0x80 if fin else 0) | (rsv << 4) | opcode
    n = len(payload)
    bit = 0x80 if mask else 0
    if n < 126:
        head = bytes([b0, bit | n])
    elif n < 65536:
        head = bytes([b0, bit | 126]) + struct.pack(">H", n)
    else:
        head = bytes([b0, bit | 127]) + struct.pack(">Q", n)
    if not mask:
        return head + payload
    key = key or os.urandom(4)
    return head + key + bytes(c ^ key[i % 4] for i, c in enumerate(payload))


def http_request(port, raw, host="127.0.0.1", timeout=10):
    """Sends raw request bytes, returns everything until the server closes."""
    with socket.create_connection((host, port), timeout=timeout) as s:
        s.sendall(raw)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return data
            data += chunk


class WebSocket:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""
        self.closed_by_peer = None  # (code, reason) of the server's close frame

    @classmethod
    def connect(cls, port, path="/ws", host="127.0.0.1", origin=None, headers=(), timeout=15, sock=None):
        sock = sock or socket.create_connection((host, port), timeout=timeout)
        sock.settimeout(timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = [f"GET {path} HTTP/1.1", f"Host: {host}:{port}", "Upgrade: websocket", "Connection: Upgrade",
                 f"Sec-WebSocket-Key: {key}", "Sec-WebSocket-Version: 13"]
        if origin:
            lines.append(f"Origin: {origin}")
        lines += list(headers)
        sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        ws = cls(sock)
        head = ws._read_until(b"\r\n\r\n")
        status = int(head.split(b" ", 2)[1])
        if status != 101:
            sock.close()
            raise HandshakeRefused(status, head)
        accept = re.search(rb"(?im)^sec-websocket-accept:\s*(\S+)", head).group(1)
        want = base64.b64encode(hashlib.sha1(key.encode() + GUID).digest())
        assert accept == want, (accept, want)
        return ws

    def _read_until(self, marker):
        while marker not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed during the handshake")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(marker, 1)
        return head

    def _read_exact(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("connection closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def send_raw(self, data):
        self.sock.sendall(data)

    def send_frame(self, opcode, payload, fin=True, mask=True, rsv=0):
        self.sock.sendall(frame(opcode, payload, fin, mask, rsv=rsv))

    def send(self, data):
        if isinstance(data, str):
            data = data.encode()
        self.send_frame(BINARY, data)

    def recv_frame(self):
        """(fin, opcode, payload) of the next frame; the server never masks."""
        b0, b1 = self._read_exact(2)
        assert not b1 & 0x80, "a server frame was masked"
        n = b1 & 0x7F
        if n == 126:
            n = struct.unpack(">H", self._read_exact(2))[0]
        elif n == 127:
            n = struct.unpack(">Q", self._read_exact(8))[0]
        return bool(b0 & 0x80), b0 & 0x0F, self._read_exact(n)

    def recv(self):
        """The next whole message as (opcode, payload); control frames come as they arrive."""
        parts, first = [], None
        while True:
            fin, opcode, payload = self.recv_frame()
            if opcode >= 0x8:
                if opcode == CLOSE:
                    code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else None
                    self.closed_by_peer = (code, payload[2:].decode("utf-8", "replace"))
                return opcode, payload
            if first is None:
                first = opcode
            parts.append(payload)
            if fin:
                return first, b"".join(parts)

    def close(self, code=1000, reason=b""):
        try:
            self.send_frame(CLOSE, struct.pack(">H", code) + reason)
        except OSError:
            pass

    def shut(self):
        self.sock.close()


class WsCaller:
    """A caller on the web terminal: the bytes the board sends are rendered
    by pyte as a UTF-8 terminal would, and what is sent goes in binary frames.
    Has answer/expect/send like the telnet Caller, so the signup and login
    dialogues drive it the same way."""

    def __init__(self, port, cols=80, rows=25, term="xterm-256color-utf8", timeout=15, origin=None):
        from screen import ScreenLog
        self.log = ScreenLog(cols, rows, charset="utf-8")
        self.timeout = timeout
        self.ws = WebSocket.connect(port, f"/ws?term={term}&cols={cols}&rows={rows}", origin=origin, timeout=timeout)
        self.received = b""
        self.seen = 0  # how far expect has matched
        self.ended = False

    def _pump(self, deadline):
        self.ws.sock.settimeout(max(0.05, deadline - time.time()))
        try:
            opcode, payload = self.ws.recv()
        except socket.timeout:
            return
        if opcode == BINARY:
            self.received += payload
            self.log.write(payload)
            if b"\x1b[6n" in payload:  # the board's cursor-position question, answered as a terminal does
                self.send(b"\x1b[%d;%dR" % (self.log.screen.lines, self.log.screen.columns))
        elif opcode == PING:
            self.ws.send_frame(PONG, payload)
        elif opcode == CLOSE:
            self.ended = True
            raise EOFError(f"closed by the board: {self.ws.closed_by_peer}")

    def expect(self, pattern, timeout=None):
        if isinstance(pattern, str):
            pattern = re.escape(pattern.encode("latin-1"))
        rx = re.compile(pattern)
        deadline = time.time() + (timeout or self.timeout)
        while True:
            m = rx.search(self.received, self.seen)
            if m:
                self.seen = m.end()
                return 0
            if time.time() > deadline:
                raise TimeoutError(f"{pattern!r} not seen; screen:\n{self.log.text()}")
            self._pump(deadline)

    def send(self, data):
        self.ws.send(data if isinstance(data, bytes) else data.encode("utf-8"))

    def answer(self, prompt, text):
        self.expect(prompt)
        self.send(text + "\r")

    def wait_menu(self):
        self.expect(re.compile(rb"Time left = [0-9]+").pattern)

    def text(self):
        return self.log.text()

    def wait_closed(self, timeout=None):
        """Reads until the board closes the WebSocket; returns its (code, reason)."""
        deadline = time.time() + (timeout or self.timeout)
        while time.time() < deadline:
            try:
                self._pump(deadline)
            except EOFError:
                return self.ws.closed_by_peer
        raise TimeoutError("the board did not close the WebSocket")
