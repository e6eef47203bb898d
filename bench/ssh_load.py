#!/usr/bin/python3
"""SSH callers against telnet callers on one server, in the same run.

    TARQ_BUILD_DIR=build /usr/bin/python3 bench/ssh_load.py [callers] [keys]

Starts tarq on a fresh starter board with room for both groups and, for each
transport in turn, `callers` (32) callers connecting at once: telnet over a
plain socket (answering the ANSI query), SSH through OpenSSH's `ssh` on a pty
of its own as user "new" (TERM=xterm). Reported per transport:

- connect to "Login:": from the connect (telnet) or the start of `ssh`
  (handshake, authentication, pty and shell included) to the Login: prompt,
  p50/p99/max over the callers;
- the server's resident memory per session: VmRSS with every caller at its
  Login: prompt, less VmRSS before they came, divided by `callers`;
- key echo: with every caller typing at once (a key, then the next when its
  echo is whole, `keys` (200) keys each, alternating a letter and backspace
  at the Login: prompt), the round trip p50/p99.

The callers of one transport leave before the other's come.
"""
import fcntl
import os
import selectors
import socket
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/e2e"))
from tarqboard import Board  # noqa: E402

SSH_OPTIONS = ["-F", "/dev/null", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
               "-o", "PubkeyAuthentication=no", "-o", "LogLevel=ERROR", "-tt"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


class TelnetCaller:
    def __init__(self, port):
        self.started = time.monotonic()
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setblocking(False)
        self.fd = self.sock.fileno()
        self.buf = b""

    def on_bytes(self, data):
        if b"\x1b[6n" in data:
            self.write(b"\x1b[24;80R")

    def write(self, data):
        self.sock.send(data)

    def read(self):
        return self.sock.recv(65536)

    def close(self):
        self.sock.close()


class SshCaller:
    def __init__(self, port):
        self.started = time.monotonic()
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.proc = subprocess.Popen(["ssh", *SSH_OPTIONS, "-p", str(port), "-l", "new", "127.0.0.1"],
                                     stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                                     env=dict(os.environ, TERM="xterm"))
        os.close(slave)
        os.set_blocking(master, False)
        self.fd = master
        self.buf = b""

    def on_bytes(self, data):
        pass

    def write(self, data):
        os.write(self.fd, data)

    def read(self):
        try:
            return os.read(self.fd, 65536)
        except OSError:
            return b""

    def close(self):
        self.proc.terminate()
        self.proc.wait()
        os.close(self.fd)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def run_group(kind, make, port, pid, callers, keys):
    before = rss_kb(pid)
    sel = selectors.DefaultSelector()
    group = [make(port) for _ in range(callers)]
    for c in group:
        sel.register(c.fd, selectors.EVENT_READ, c)
    connect = {}
    end = time.monotonic() + 120
    while len(connect) < callers:
        assert time.monotonic() < end, f"{kind}: only {len(connect)} of {callers} reached Login:"
        for key, _ in sel.select(1):
            c = key.data
            data = c.read()
            if not data:
                raise RuntimeError(f"{kind}: a caller was closed before Login:")
            c.on_bytes(data)
            c.buf += data
            if c not in connect and b"Login: " in c.buf:
                connect[c] = time.monotonic() - c.started
    time.sleep(1)  # the last output settles
    for c in group:
        while True:
            try:
                if not c.read():
                    break
            except BlockingIOError:
                break
    per_session = (rss_kb(pid) - before) / callers

    # Everyone types at once: each key waits for the echo of the one before.
    # The Login: prompt capitalises: "a" comes back as "A", a backspace as "\b \b".
    keystrokes = [(b"a", b"A"), (b"\x08", b"\x08 \x08")]
    rtts = []
    sent_at = {}
    typed = {c: 0 for c in group}
    for c in group:
        sent_at[c] = time.monotonic()
        c.buf = b""
        c.write(keystrokes[0][0])
    end = time.monotonic() + 300
    while sent_at:
        assert time.monotonic() < end, f"{kind}: echoes stopped"
        for key, _ in sel.select(1):
            c = key.data
            try:
                data = c.read()
            except BlockingIOError:
                continue
            if not data or c not in sent_at:
                continue
            c.buf += data
            if keystrokes[typed[c] % 2][1] not in c.buf:
                continue  # the echo is not whole yet
            rtts.append(time.monotonic() - sent_at.pop(c))
            c.buf = b""
            typed[c] += 1
            if typed[c] < keys:
                sent_at[c] = time.monotonic()
                c.write(keystrokes[typed[c] % 2][0])
    for c in group:
        sel.unregister(c.fd)
        c.close()
    times = list(connect.values())
    print(f"{kind:6} {callers} callers: connect to Login: p50 {percentile(times, 50) * 1000:.0f} ms, "
          f"p99 {percentile(times, 99) * 1000:.0f} ms, max {max(times) * 1000:.0f} ms; "
          f"memory {per_session:.0f} KB per session; key echo p50 {percentile(rtts, 50) * 1000:.2f} ms, "
          f"p99 {percentile(rtts, 99) * 1000:.2f} ms ({len(rtts)} keys)")


def main():
    callers = int(sys.argv[1]) if len(sys.argv) > 1 else 32
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    ssh_port = free_port()
    board = Board(nodes=64, ini={"SSH": {"Port": str(ssh_port)}})
    try:
        end = time.time() + 30
        while "SSH listener started" not in board.log():
            assert time.time() < end, "no SSH listener"
            time.sleep(0.1)
        pid = board.proc.pid
        run_group("telnet", TelnetCaller, board.port, pid, callers, keys)
        time.sleep(2)
        run_group("SSH", SshCaller, ssh_port, pid, callers, keys)
    finally:
        board.stop()


if __name__ == "__main__":
    main()
