"""End-to-end: the web terminal's listener against a WebSocket client written
here from RFC 6455 (tests/e2e/wsclient.py): the page's files, refused
requests, a caller who signs up and reaches the main menu over the raw
transport, and framing edge cases (fragments, ping, unmasked and oversize
frames, close codes, a slow client)."""
import configparser
import os
import re
import socket
import ssl
import struct
import subprocess
import time

import pytest

from tarqboard import Board, _first_run_template
from wsclient import BINARY, CLOSE, CONT, PING, PONG, TEXT, HandshakeRefused, WebSocket, WsCaller, http_request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="module")
def board():
    port = free_port()
    b = Board(ini={"Web": {"Port": str(port), "RequestTimeout": "1", "MaxPerIP": "6"}})
    assert b.wait_log(f"Web terminal listening on port {port}"), b.log()
    b.web_port = port
    yield b
    b.stop()


def test_a_fresh_board_serves_the_web_terminal_on_this_machine():
    folder, _ = _first_run_template()
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.read_string(open(os.path.join(folder, "TARQ.INI"), encoding="latin-1").read())
    assert (ini["Web"]["Port"], ini["Web"]["Bind"]) == ("8023", "127.0.0.1")


def status_of(response):
    return int(response.split(b" ", 2)[1])


def test_page_files_and_refused_requests(board):
    page = http_request(board.web_port, b"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n")
    assert status_of(page) == 200
    assert b"Content-Type: text/html" in page and b'src="xterm.js"' in page
    head, body = page.split(b"\r\n\r\n", 1)
    assert int(re.search(rb"Content-Length: (\d+)", head).group(1)) == len(body)
    script = http_request(board.web_port, b"GET /xterm.js HTTP/1.1\r\nHost: localhost\r\n\r\n")
    assert status_of(script) == 200 and b"text/javascript" in script and len(script) > 100000
    only_head = http_request(board.web_port, b"HEAD /addon-fit.js HTTP/1.1\r\nHost: localhost\r\n\r\n")
    assert status_of(only_head) == 200 and only_head.endswith(b"\r\n\r\n")
    cases = [
        (b"GET /../../TARQ.INI HTTP/1.1\r\n\r\n", 404),
        (b"GET /DATA/USERS.DAT HTTP/1.1\r\n\r\n", 404),
        (b"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405),
        (b"GET / HTTP/9.9\r\n\r\n", 400),
        (b"GET / HTTP/1.1\r\nX: " + b"a" * 9000 + b"\r\n\r\n", 431),
        (b"GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         b"Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n", 426),
        (b"GET /ws HTTP/1.1\r\nHost: x\r\n\r\n", 400),
    ]
    for request, status in cases:
        assert status_of(http_request(board.web_port, request)) == status, request[:40]


def test_slow_client_and_other_sites_pages_are_refused(board):
    # A request that never ends is answered 408 after RequestTimeout (1 s here).
    started = time.time()
    with socket.create_connection(("127.0.0.1", board.web_port), timeout=10) as s:
        s.sendall(b"GET / HTTP/1.1\r\nHost: loc")
        answer = s.recv(4096)
    assert status_of(answer) == 408 and time.time() - started < 5
    with pytest.raises(HandshakeRefused) as refused:
        WebSocket.connect(board.web_port, "/ws", origin="http://evil.example")
    assert refused.value.status == 403
    assert board.wait_log("refused a page from another site (http://evil.example)")


def test_connections_per_address_are_limited(board):
    held = [socket.create_connection(("127.0.0.1", board.web_port), timeout=10) for _ in range(6)]
    try:
        time.sleep(0.2)  # the listener has taken them all
        assert status_of(http_request(board.web_port, b"")) == 503
        assert board.wait_log("Refused 127.0.0.1: too many web terminal connections from the address")
    finally:
        for s in held:
            s.close()
    # Their places come back once they are gone (the 408s free them within a second).
    deadline = time.time() + 5
    while True:
        try:
            if status_of(http_request(board.web_port, b"GET / HTTP/1.1\r\n\r\n")) == 200:
                break
        except ConnectionResetError:  # refused before the request was read
            pass
        assert time.time() < deadline
        time.sleep(0.1)


def test_caller_signs_up_over_the_websocket_and_logs_off(board):
    c = WsCaller(board.web_port, cols=80, rows=25, origin=f"http://localhost:{board.web_port}")
    # Keys typed in fragments of one binary message, with a ping between them, arrive whole.
    c.expect("Login: ")
    c.ws.send_frame(BINARY, b"n", fin=False)
    c.ws.send_frame(PING, b"still there?")
    c.ws.send_frame(CONT, b"ew", fin=False)
    c.ws.send_frame(CONT, b"\r", fin=True)
    while True:
        fin, opcode, payload = c.ws.recv_frame()
        if opcode == PONG:
            assert payload == b"still there?"
            break
        c.received += payload
        c.log.write(payload)
    c.seen = 0
    c.expect("Handle: ")
    c.send("Wren Tallis\r")
    for field in ("Real Name: ",):
        c.answer(field, "Wren Tallis")
    for field in ("Address:", "City:", "State:", "Zip Code:", "Voice Phone:", "Data Phone:"):
        c.answer(field, "")
    for prompt, value in zip(("month", "day", "year"), ("7", "14", "1990")):
        c.answer(prompt, value)
    c.answer("screen display", "")
    c.expect("Your choice")
    c.send("\r")  # the board's guess: UTF-8, from the page's terminal type
    c.answer("Password: ", "quartz")
    c.answer("again", "quartz")
    c.expect("Change account settings")
    c.send("n")
    c.wait_menu()
    assert "MAIN" in c.text() or "Main" in c.text(), c.text()
    # The screens come as UTF-8: box characters, never bare CP437 bytes.
    assert re.search(rb"\xe2\x94[\x80-\xbf]|\xe2\x95[\x80-\xbf]", c.received), c.received[-400:]
    # A new window size from the page, as a text message.
    c.ws.send_frame(TEXT, b"resize 100 30")
    c.send("G")
    c.expect("Log Off?")
    c.send("Y")
    assert c.wait_closed() == (1000, "The session has ended")
    assert board.wait_log("Caller from 127.0.0.1 by web (xterm-256color-utf8, 80x25)")


@pytest.mark.parametrize("what,send,code", [
    ("unmasked frame", lambda ws: ws.send_raw(b"\x82\x01x"), 1002),
    ("reserved bit", lambda ws: ws.send_frame(BINARY, b"x", rsv=4), 1002),
    ("oversize frame", lambda ws: ws.send_raw(b"\x82\xff" + struct.pack(">Q", 1 << 20) + b"\0\0\0\0"), 1009),
    ("text not UTF-8", lambda ws: ws.send_frame(TEXT, b"\xc3\x28"), 1007),
    ("close code never sent", lambda ws: ws.send_frame(CLOSE, struct.pack(">H", 1005)), 1002),
    ("continuation first", lambda ws: ws.send_frame(CONT, b"x"), 1002),
])
def test_protocol_errors_close_with_their_code(board, what, send, code):
    ws = WebSocket.connect(board.web_port, "/ws")
    send(ws)
    while True:
        opcode, payload = ws.recv()
        if opcode == CLOSE:
            break
    assert ws.closed_by_peer[0] == code, what
    ws.sock.settimeout(5)
    assert ws.sock.recv(100) == b""  # and the connection ends
    ws.shut()


def test_client_close_is_answered_and_hangs_the_session_up(board):
    ws = WebSocket.connect(board.web_port, "/ws?cols=90&rows=30")
    seen = b""
    while b"Login:" not in seen:
        opcode, payload = ws.recv()
        seen += payload
    ws.close(1001, b"tab closed")
    while True:
        opcode, payload = ws.recv()
        if opcode == CLOSE:
            break
    assert ws.closed_by_peer[0] == 1001
    ws.shut()


def test_tls_serves_the_page_and_the_websocket(tmp_path):
    cert, key = tmp_path / "cert.pem", tmp_path / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                    "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
    port = free_port()
    b = Board(ini={"Web": {"Port": str(port), "Certificate": str(cert), "Key": str(key)}})
    try:
        assert b.wait_log(f"Web terminal listening on port {port}"), b.log()
        page = subprocess.run(["curl", "-sk", "--max-time", "10", f"https://localhost:{port}/"], capture_output=True)
        assert b'src="xterm.js"' in page.stdout
        try:  # plain HTTP on a TLS port gets no page (an empty close or a reset)
            assert b"xterm.js" not in http_request(port, b"GET / HTTP/1.1\r\n\r\n")
        except ConnectionResetError:
            pass
        context = ssl.create_default_context(cafile=str(cert))
        raw = socket.create_connection(("127.0.0.1", port), timeout=10)
        ws = WebSocket.connect(port, "/ws", host="localhost", sock=context.wrap_socket(raw, server_hostname="localhost"))
        seen = b""
        while b"Login:" not in seen:
            opcode, payload = ws.recv()
            assert opcode == BINARY
            seen += payload
        ws.close(1000)
        ws.shut()
    finally:
        b.stop()
