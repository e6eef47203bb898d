"""End-to-end: real telnet clients against the listener and session driver.

The echo server (echo_server_helper) runs the real listener and session
driver with a login step that echoes keys as "key=N" and shows a few things
on request (see the helper). netkit telnet under pexpect shows that a real
client negotiates into character mode; pyte renders what the caller sees; a
raw socket client checks the exact bytes on the wire.
"""
import os
import re
import select
import signal
import socket
import subprocess
import tempfile
import time

import pexpect
import pytest
from screen import ScreenLog
from tarqboard import HelperServer

BUILD = os.environ.get("TARQ_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
TARQ = os.path.join(BUILD, "tarq")

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO_OPT, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31


class EchoServer(HelperServer):
    def __init__(self, nodes=4, max_per_ip=0, inactivity=0, page_length=24):
        super().__init__("echo_server_helper", (nodes, max_per_ip, inactivity, page_length), "tarq-echo-")


@pytest.fixture
def server():
    s = EchoServer()
    yield s
    s.stop()


def spawn_telnet(port, rows=24, cols=80, term="xterm"):
    env = dict(os.environ, TERM=term)
    child = pexpect.spawn("/usr/bin/telnet", ["127.0.0.1", str(port)], env=env,
                          dimensions=(rows, cols), timeout=10)
    log = ScreenLog(cols, rows)
    child.logfile_read = log
    return child, log


def test_real_client_negotiates_and_types(server):
    child, log = spawn_telnet(server.port)
    child.expect("echo")
    child.expect("session")
    # Character mode: a key goes out without Enter; remote echo: the client
    # shows nothing of its own, only what the server sends back.
    child.send("a")
    child.expect(r"key=97\r\n")
    assert not any(line.startswith("a") for line in log.lines())
    # Arrow keys arrive as key codes.
    child.send("\x1b[A")
    child.expect(r"key=256\r\n")
    child.send("\x1b[D")
    child.expect(r"key=258\r\n")
    # The terminal type came through TTYPE, the size through NAWS.
    child.send("s")
    child.expect(r"size=(\d+)x(\d+) type=(\S*)\r\n")
    assert child.match.group(1, 2) == (b"80", b"24")
    assert child.match.group(3).lower() == b"xterm"
    # A window resize updates the size. The client reports it when its
    # SIGWINCH handler runs, which may be after a key typed at once: ask
    # until the new size is there.
    child.setwinsize(40, 120)
    for _ in range(50):
        child.send("s")
        child.expect(r"size=(\d+)x(\d+)")
        if child.match.group(1, 2) == (b"120", b"40"):
            break
    assert child.match.group(1, 2) == (b"120", b"40")
    child.send("q")
    child.expect("bye")
    child.expect(pexpect.EOF)


def test_caller_sees_colours_pauses_and_form_feed(server):
    child, log = spawn_telnet(server.port)
    child.expect("session")  # the greeting line is in: its colours come first
    screen = log.screen
    row = next(i for i, line in enumerate(log.lines()) if "Welcome" in line)
    welcome = screen.buffer[row][log.lines()[row].index("Welcome")]
    echo = screen.buffer[row][log.lines()[row].index("echo")]
    plain = screen.buffer[row][log.lines()[row].index("to the")]
    assert (welcome.fg, welcome.bold) == ("brown", True)
    assert (echo.fg, echo.bold) == ("cyan", False)
    assert plain.fg in ("white", "default")

    # A form feed clears the screen: the next text starts at the top.
    child.send("f")
    child.expect("after form feed")
    assert log.lines()[0] == "after form feed"

    # Page length 24: after the key line and 22 listing lines (23 line
    # breaks) the pause prompt waits.
    child.send("l")
    child.expect(r"line 22\r\n")
    child.expect(r"PAUSE")
    # Reads whatever else comes for a second: nothing may follow the prompt.
    assert child.expect([r"line \d+", pexpect.TIMEOUT], timeout=1) == 1
    child.send(" ")
    child.expect(r"line 23\r\n")
    child.expect("PAUSE")
    # Q stops the listing.
    child.send("q")
    child.expect("listing stopped")
    child.send("q")
    child.expect(pexpect.EOF)


# ---------------------------------------------------------------------------
# Raw socket client.

def connect_when_free(port, seconds=10):
    """A caller that keeps dialling until a channel answers (the server frees
    a channel a moment after the last caller's connection closes)."""
    end = time.time() + seconds
    while True:
        c = Raw(port)
        data = c.read_for_token(OPENING, b"later.\r\n", 5)
        if OPENING in data:
            return c
        c.sock.close()
        assert time.time() < end, "no channel became free"
        time.sleep(0.05)


class Raw:
    def __init__(self, port, host="127.0.0.1"):
        self.sock = socket.create_connection((host, port), timeout=5)
        self.buf = b""

    def read_for(self, seconds):
        end = time.time() + seconds
        out = b""
        while True:
            left = end - time.time()
            if left <= 0:
                break
            r, _, _ = select.select([self.sock], [], [], left)
            if not r:
                break
            data = self.sock.recv(65536)
            if not data:
                break
            out += data
        return out

    def read_until(self, token, seconds=5):
        end = time.time() + seconds
        while token not in self.buf and time.time() < end:
            r, _, _ = select.select([self.sock], [], [], end - time.time())
            if not r:
                break
            data = self.sock.recv(65536)
            if not data:
                break
            self.buf += data
        assert token in self.buf, (token, self.buf)
        i = self.buf.index(token) + len(token)
        got, self.buf = self.buf[:i], self.buf[i:]
        return got

    def read_for_token(self, *tokens_and_seconds):
        """Reads until one of the tokens arrives (or the time runs out, or the
        peer closes); returns what came, leaving nothing buffered."""
        *tokens, seconds = tokens_and_seconds
        end = time.time() + seconds
        while not any(t in self.buf for t in tokens) and time.time() < end:
            r, _, _ = select.select([self.sock], [], [], end - time.time())
            if not r:
                break
            data = self.sock.recv(65536)
            if not data:
                break
            self.buf += data
        got, self.buf = self.buf, b""
        return got

    def send(self, data):
        self.sock.sendall(data)

    def closed_within(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            r, _, _ = select.select([self.sock], [], [], end - time.time())
            if r:
                try:
                    data = self.sock.recv(65536)
                except ConnectionResetError:
                    return True
                if not data:
                    return True
                self.buf += data
        return False


OPENING = bytes([IAC, WILL, ECHO_OPT, IAC, WILL, SGA, IAC, WILL, BINARY,
                 IAC, DO, BINARY, IAC, DO, SGA, IAC, DO, NAWS, IAC, DO, TTYPE])


def commands(data):
    """The (verb, option) pairs of negotiation commands in data."""
    out, i = [], 0
    while i < len(data):
        if data[i] == IAC and i + 1 < len(data):
            if data[i + 1] in (WILL, WONT, DO, DONT) and i + 2 < len(data):
                out.append((data[i + 1], data[i + 2]))
                i += 3
                continue
            i += 2
            continue
        i += 1
    return out


def test_raw_bytes_escape_255_and_cr_nul_without_binary(server):
    c = Raw(server.port)
    assert c.read_until(OPENING) == OPENING
    # The client refuses binary both ways: CR must then carry a NUL.
    c.send(bytes([IAC, DONT, BINARY, IAC, WONT, BINARY]))
    c.read_until(b"session.\r\n")
    c.send(b"b")
    got = c.read_until(b"|\r\n")
    assert (bytes([IAC, WONT, BINARY])) in got  # the refusal is acknowledged once
    assert b"<\xff\xff>\r\x00|\r\n" in got


def test_raw_bytes_in_binary_mode(server):
    c = Raw(server.port)
    c.read_until(OPENING)
    c.send(bytes([IAC, DO, BINARY, IAC, WILL, BINARY]))
    c.read_until(b"session.\r\n")
    c.send(b"b")
    got = c.read_until(b"|\r\n")
    assert got.endswith(b"key=98\r\n<\xff\xff>\r|\r\n")
    # Input side: IAC IAC is one 255 key; CR LF and CR NUL are one CR.
    c.send(bytes([IAC, IAC]) + b"\r\n" + b"\r\x00")
    c.read_until(b"key=255\r\n")
    c.read_until(b"key=13\r\n")
    c.read_until(b"key=13\r\n")
    # The size report comes after anything those bytes could have produced.
    c.send(b"s")
    assert b"key=10" not in c.read_until(b"size=")


def test_option_replies_never_loop(server):
    """A client that agrees to everything, and one that answers every
    command with its opposite, get a bounded number of replies."""
    for agree in (True, False):
        c = Raw(server.port)
        c.read_until(OPENING)
        seen = commands(OPENING)
        total = 0
        for _ in range(5):
            reply = b""
            for verb, opt in seen:
                if agree:
                    answer = {WILL: DO, DO: WILL, WONT: DONT, DONT: WONT}[verb]
                else:
                    answer = {WILL: DONT, DO: WONT, WONT: DO, DONT: WILL}[verb]
                reply += bytes([IAC, answer, opt])
            # The answer to "s" comes after every reply to what went before.
            c.send(reply + b"s")
            data = c.read_until(b"size=")
            seen = commands(data)
            total += len(seen)
        assert total < 30, (agree, total)
        if agree:
            assert total == 0  # every agreement was already marked
        c.sock.close()


def test_unknown_options_and_junk_do_not_end_the_session(server):
    c = Raw(server.port)
    c.read_until(OPENING)
    # Every byte value except the echo server's command letters.
    junk = bytes(b for b in range(256) if b not in b"slfbmTq") * 8
    c.send(bytes([IAC, WILL, 88, IAC, DO, 88, IAC, DO, 200, IAC, SB, 99]) + b"x" * 500 +
           bytes([IAC, SE]) + junk + bytes([IAC]))
    c.read_until(bytes([IAC, DONT, 88]))
    c.send(b"\x00")  # completes the trailing IAC; session still reads keys
    c.send(b"s")
    c.read_until(b"size=80x24", 5)


def test_naws_and_ttype_from_raw_client(server):
    c = Raw(server.port)
    c.read_until(OPENING)
    c.send(bytes([IAC, WILL, TTYPE]))
    c.read_until(bytes([IAC, SB, TTYPE, 1, IAC, SE]))
    c.send(bytes([IAC, SB, TTYPE, 0]) + b"VT100" + bytes([IAC, SE]))
    c.send(bytes([IAC, WILL, NAWS, IAC, SB, NAWS, 0, 132, 0, 50, IAC, SE]))
    c.send(b"s")
    c.read_until(b"size=132x50 type=VT100")
    c.send(bytes([IAC, SB, NAWS, 0, 5, 0, 3, IAC, SE]) + b"s")
    c.read_until(b"key=115\r\nsize=132x50")


def test_queued_message_is_shown(server):
    c = Raw(server.port)
    c.read_until(OPENING)
    c.send(b"m")
    c.read_until(b"note to channel 1\r\n")


def test_refused_callers_get_one_line_and_close():
    s = EchoServer(nodes=1)
    try:
        first = Raw(s.port)
        first.read_until(OPENING)
        second = Raw(s.port)
        assert second.closed_within(5)
        assert second.buf == b"All lines are busy. Please call back later.\r\n"
        # The channel is free again once the first caller leaves.
        first.send(b"q")
        first.read_until(b"bye")
        assert first.closed_within(5)
        connect_when_free(s.port)
    finally:
        s.stop()

    s = EchoServer(nodes=3, max_per_ip=1)
    try:
        first = Raw(s.port)
        first.read_until(OPENING)
        second = Raw(s.port)
        assert second.closed_within(5)
        assert second.buf == b"Too many connections from your address. Please call back later.\r\n"
        # IPv6 is another address (when the machine has it).
        try:
            other = Raw(s.port, "::1")
        except OSError:
            other = None
        if other:
            other.read_until(OPENING)
    finally:
        s.stop()


def test_silent_client_holds_its_channel_only_until_inactivity():
    s = EchoServer(nodes=1, inactivity=4)
    try:
        c = Raw(s.port)
        c.read_until(OPENING)
        start = time.time()
        # The bell at half-time, the close at the end: never early (a slow
        # machine may make them late, so only the lower bounds are exact).
        c.read_until(b"\x07", 15)
        assert time.time() - start >= 1.5
        assert c.closed_within(15)
        assert time.time() - start >= 3.5
        assert b"Inactivity timeout." in c.buf
        connect_when_free(s.port)
        assert "Inactivity timeout" in s.log()
        assert "Echo logged off (0 min)" in s.log()
    finally:
        s.stop()


def test_server_shutdown_ends_sessions(server):
    c = Raw(server.port)
    c.read_until(OPENING)
    started = time.time()
    server.proc.send_signal(signal.SIGTERM)
    assert c.closed_within(5)
    assert server.proc.wait(timeout=5) == 0
    assert time.time() - started < 5
    assert "STOPPED clean" in server.proc.stdout.read()


# ---------------------------------------------------------------------------
# The tarq program itself.

def test_tarq_serves_and_stops_on_signal():
    d = tempfile.mkdtemp(prefix="tarq-server-")
    proc = subprocess.Popen([TARQ, "/DIR", d, "/PORT", "0", "/NOWFC"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # A first run announces the first account before the server starts.
        lines = [proc.stdout.readline() for _ in range(2)]
        while not re.search(r"telnet on port \d+", lines[-2]):
            lines.append(proc.stdout.readline())
            assert len(lines) < 10, lines
        port = int(re.search(r"telnet on port (\d+)", lines[-2]).group(1))
        # The other listeners of a new board (SSH, web, FTP) announce themselves
        # before the server says how it runs.
        while "headless" not in lines[-1].lower():
            lines.append(proc.stdout.readline())
            assert len(lines) < 16, lines
        c = Raw(port)
        c.read_until(OPENING)
        # The real logon: a client that ignores the cursor query gets the
        # ASCII banner and the login prompt after the detection wait.
        assert b"Login: " in c.read_until(b"Login: ", seconds=15)
        # Shutdown tells the caller waiting at the prompt and, after the
        # grace, ends that session too.
        started = time.time()
        proc.send_signal(signal.SIGINT)
        assert b"The system is going down" in c.read_until(b"going down", seconds=5)
        assert proc.wait(timeout=15) == 0
        assert time.time() - started < 10
        assert os.path.exists(os.path.join(d, "DATA", "STATS.DAT")) or any(
            f.upper() == "STATS.DAT" for _, _, files in os.walk(d) for f in files)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        subprocess.run(["rm", "-rf", d])
