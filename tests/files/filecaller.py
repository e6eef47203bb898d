"""A caller on a raw telnet socket for the file-transfer tests: it answers the telnet negotiation (agreeing to
BINARY), waits for text with pexpect over the socket, and for a transfer hands the line to a real transfer
program (lrzsz) with the IAC rule applied both ways, as a terminal program that starts sz/rz does."""
import os
import re
import socket
import subprocess
import sys
import threading

import pexpect.fdpexpect

from tarqboard import log_in_dialogue, sign_up_dialogue

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "transfer"))
from peers import TelnetClient  # noqa: E402

MENU_PROMPT = re.compile(rb"Time left = [0-9]+")


class FileCaller:
    def __init__(self, board, timeout=20):
        self.sock = socket.create_connection(("127.0.0.1", board.port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.telnet = TelnetClient(binary=True)
        # pexpect reads a pipe this side fills with the decoded stream.
        self.rfd, self.wfd = os.pipe()
        self.child = pexpect.fdpexpect.fdspawn(self.rfd, timeout=timeout)
        self.seen = bytearray()
        self.relay_to = None  # a transfer program's stdin while one runs
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    break
                payload, replies = self.telnet.decode(data)
                if replies:
                    self.sock.sendall(replies)
                with self.lock:
                    target = self.relay_to
                if target is not None:
                    try:
                        target.write(payload)
                        target.flush()
                        continue
                    except (OSError, ValueError):
                        pass  # the program has ended: what follows is the board's text
                self.seen += payload
                os.write(self.wfd, payload)
        except OSError:
            pass
        os.close(self.wfd)

    def send(self, text):
        data = text.encode("latin-1") if isinstance(text, str) else text
        self.sock.sendall(self.telnet.encode(data))

    def expect(self, pattern, timeout=None):
        if isinstance(pattern, str):
            pattern = re.escape(pattern.encode("latin-1"))
        return self.child.expect(pattern, timeout=timeout if timeout is not None else self.child.timeout)

    def until(self, text, timeout=None):
        """Waits for text, answering page pauses on the way."""
        while self.expect([re.escape(text.encode("latin-1")), re.escape(b"[PAUSE]")], timeout=timeout) == 1:
            self.send("\r")

    def answer(self, prompt, text):
        self.expect(prompt)
        self.send(text + "\r")

    def text(self):
        return self.seen.decode("latin-1")

    def wait_menu(self):
        while self.expect([MENU_PROMPT, re.escape(b"[PAUSE]")]) == 1:
            self.send("\r")

    def sign_up(self, handle, password):
        sign_up_dialogue(self, handle, password, charset_key="1")
        self.send("n")
        self.wait_menu()

    def log_in(self, handle, password, new_password=None):
        log_in_dialogue(self, handle, password, new_password)

    def transfer(self, command, cwd, timeout=60):
        """Runs a transfer program with the line: the board's bytes go to its standard input and what it writes
        goes to the board (IAC doubled by the telnet encoding). Returns (exit code, its standard error)."""
        p = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        with self.lock:
            self.relay_to = p.stdin

        def out():
            while True:
                data = os.read(p.stdout.fileno(), 65536)
                if not data:
                    break
                self.send(data)

        t = threading.Thread(target=out, daemon=True)
        t.start()
        try:
            rc = p.wait(timeout=timeout)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            with self.lock:
                self.relay_to = None
        t.join(timeout=5)
        return rc, p.stderr.read().decode(errors="replace")

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
