"""Runs this system's transfer engine (tests/transfer/transfer_helper) against another program.

The two are joined by a relay in this process, which can stand between them as a telnet client (answering the
negotiation, doubling and undoubling IAC, and adding and removing the NUL after CR when BINARY is refused), damage one
byte, kill the other program or make it cancel (lrzsz answers SIGTERM with the cancel sequence) after a number of
bytes.
"""
import os
import pathlib
import random
import re
import signal
import socket
import subprocess
import threading
import time

BUILD = pathlib.Path(os.environ.get("TARQ_BUILD_DIR", pathlib.Path(__file__).resolve().parents[2] / "build"))
HELPER = BUILD / "transfer_helper"

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


class TelnetClient:
    """The client side of a telnet connection: decodes what the server sends, encodes what goes to it."""

    def __init__(self, binary):
        self.binary = binary
        self.state = "data"
        self.verb = 0
        self.after_cr = False
        self.answered = set()

    def decode(self, data):
        """Returns (payload, replies) for bytes from the server."""
        out, replies = bytearray(), bytearray()
        for b in data:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                elif not self.binary and self.after_cr and b == 0:
                    self.after_cr = False  # the NUL a non-binary CR carries
                else:
                    out.append(b)
                    self.after_cr = b == 13
            elif self.state == "iac":
                if b == IAC:
                    out.append(IAC)
                    self.after_cr = False
                    self.state = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self.verb, self.state = b, "option"
                elif b == SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self.state = "data"
                replies += self._answer(self.verb, b)
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if b == SE else "sb"
        return bytes(out), bytes(replies)

    def _answer(self, verb, option):
        if (verb, option) in self.answered or verb in (WONT, DONT):
            return b""
        self.answered.add((verb, option))
        agree = option == SGA or (option == BINARY and self.binary) or (option == ECHO and verb == WILL)
        if verb == WILL:
            return bytes([IAC, DO if agree else DONT, option])
        return bytes([IAC, WILL if agree else WONT, option])

    def encode(self, data):
        data = data.replace(b"\xff", b"\xff\xff")
        return data if self.binary else data.replace(b"\r", b"\r\0")


class Outcome:
    def __init__(self, ours_rc, ours_err, theirs_rc, theirs_err, seconds):
        self.ours_rc, self.ours_err = ours_rc, ours_err
        self.theirs_rc, self.theirs_err = theirs_rc, theirs_err
        self.seconds = seconds
        m = re.search(r"^RESULT (-?\d+)$", ours_err, re.M)
        self.result = int(m.group(1)) if m else None
        self.names = re.findall(r"^NAME (.*)$", ours_err, re.M)

    def __repr__(self):
        return (f"ours rc={self.ours_rc} result={self.result} names={self.names}\n{self.ours_err}\n"
                f"theirs rc={self.theirs_rc}\n{self.theirs_err}")


def run_pair(ours, theirs, *, theirs_cwd, link="pipe", binary=True, options=(), damage_at=None, kill_at=None,
             cancel_at=None, timeout=60, env=None):
    """Runs `transfer_helper [options] ours...` against the command `theirs` (a list, run in theirs_cwd).

    link "pipe": the helper on standard input and output; "telnet": the helper listens (--telnet) and the relay
    is its telnet client, agreeing to BINARY when `binary`. damage_at flips a bit of that byte of what the other
    program sends; kill_at / cancel_at kill it (SIGKILL) / end it with SIGTERM (lrzsz then
    sends the cancel sequence) once that many bytes have
    passed either way.
    """
    started = time.monotonic()
    telnet = link == "telnet"
    ours_cmd = [str(HELPER)] + (["--telnet"] if telnet else []) + list(options) + list(ours)
    ours_p = subprocess.Popen(ours_cmd, stdin=None if telnet else subprocess.PIPE,
                              stdout=None if telnet else subprocess.PIPE, stderr=subprocess.PIPE)
    theirs_p = subprocess.Popen(theirs, cwd=theirs_cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env)
    ours_err, theirs_err = [], []
    sock = None
    if telnet:
        line = ours_p.stderr.readline().decode()
        assert line.startswith("PORT "), line
        sock = socket.create_connection(("127.0.0.1", int(line.split()[1])))
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    client = TelnetClient(binary)
    lock = threading.Lock()
    moved = [0]
    triggered = [False]

    def to_ours(data):
        if telnet:
            with lock:
                sock.sendall(client.encode(data))
        else:
            ours_p.stdin.write(data)
            ours_p.stdin.flush()

    def count(n):
        with lock:
            moved[0] += n
            fire = not triggered[0] and any(x is not None and moved[0] >= x for x in (kill_at, cancel_at))
            if fire:
                triggered[0] = True
        if fire:
            theirs_p.send_signal(signal.SIGKILL if kill_at is not None else signal.SIGTERM)

    def ours_to_theirs():
        try:
            while True:
                data = sock.recv(65536) if telnet else os.read(ours_p.stdout.fileno(), 65536)
                if not data:
                    break
                if telnet:
                    data, replies = client.decode(data)
                    if replies:
                        with lock:
                            sock.sendall(replies)
                count(len(data))
                theirs_p.stdin.write(data)
                theirs_p.stdin.flush()
        except OSError:
            # The other program is gone: this side's writes must fail too.
            try:
                if telnet:
                    sock.shutdown(socket.SHUT_RDWR)
                else:
                    ours_p.stdout.close()
            except OSError:
                pass
        try:
            theirs_p.stdin.close()
        except OSError:
            pass

    def theirs_to_ours():
        offset = 0
        ours_gone = False
        while True:
            try:
                data = os.read(theirs_p.stdout.fileno(), 65536)
            except OSError:
                break
            if not data:
                break
            if damage_at is not None and offset <= damage_at < offset + len(data):
                data = bytearray(data)
                data[damage_at - offset] ^= 0x01
                data = bytes(data)
            offset += len(data)
            count(len(data))
            if ours_gone:
                continue
            try:
                to_ours(data)
            except OSError:
                # This side has ended; like a board that goes on with its menus, the line keeps taking what
                # the other program still says (a last ZFIN), until it ends too.
                ours_gone = True
        try:
            if telnet:
                sock.shutdown(socket.SHUT_WR)
            else:
                ours_p.stdin.close()
        except OSError:
            pass

    def collect(stream, into):
        into.append(stream.read().decode(errors="replace"))

    threads = [threading.Thread(target=f, daemon=True) for f in (ours_to_theirs, theirs_to_ours)]
    threads += [threading.Thread(target=collect, args=(ours_p.stderr, ours_err), daemon=True),
                threading.Thread(target=collect, args=(theirs_p.stderr, theirs_err), daemon=True)]
    for t in threads:
        t.start()
    try:
        ours_rc = ours_p.wait(timeout=timeout)
        theirs_rc = theirs_p.wait(timeout=max(5, timeout - (time.monotonic() - started)))
    finally:
        for p in (ours_p, theirs_p):
            if p.poll() is None:
                p.kill()
                p.wait()
        if sock:
            sock.close()
    for t in threads:
        t.join(timeout=5)
    return Outcome(ours_rc, "".join(ours_err), theirs_rc, "".join(theirs_err), time.monotonic() - started)


def dense(n, seed):
    """Bytes that every escaping and line-end rule touches: ZDLE, DLE, XON, XOFF and their high-bit forms, 255,
    "@" CR, CR NUL, CR LF, NUL."""
    rng = random.Random(seed)
    pieces = [b"\x18", b"\x11", b"\x13", b"\x10", b"\x90", b"\x91", b"\x93", b"\xff", b"@\r", b"@\x8d", b"\r\0",
              b"\r\n", b"\0", b"\x7f", b"\xff\xff", b"\x18\x18\x18\x18\x18\x18", b"*\x18B", b"x"]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(pieces)
    out = out[:n]
    out[-1] = ord("x")  # Xmodem cuts trailing fill bytes; the last byte is plain
    return bytes(out)


def random_bytes(n, seed):
    return random.Random(seed).randbytes(n)


FILES = {
    "dense.bin": dense(6000, 1),
    "empty.bin": b"",
    "b128.bin": random_bytes(128, 2),
    "b1024.bin": random_bytes(1024, 3),
    "rand.bin": random_bytes(150000, 4),
}


def write_files(folder, files):
    for name, data in files.items():
        (folder / name).write_bytes(data)
    return [str(folder / name) for name in files]


def assert_received(out, files):
    got = {p.name: p.read_bytes() for p in out.iterdir()}
    assert sorted(got) == sorted(files)
    for name, data in files.items():
        assert got[name] == data, name
