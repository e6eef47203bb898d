"""End-to-end: callers come in over SSH with OpenSSH's `ssh` (under pexpect, pyte rendering the screen) beside
telnet on one board: signup as "new", a password logon, reading and posting, a window resize, the refusals
(exec, subsystems, port forwarding), the delay after a wrong password, host keys and an idle handshake."""
import os
import re
import socket
import subprocess
import sys
import threading
import time

import pexpect
import pexpect.fdpexpect
import pytest
from screen import ScreenLog
import tarqboard
from tarqboard import Board, Caller, sign_up_dialogue

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "files"))
from filecaller import FileCaller  # noqa: E402

SSH_OPTIONS = ["-F", "/dev/null", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
               "-o", "PubkeyAuthentication=no"]
QUIET = ["-o", "LogLevel=ERROR"]
AUTH_TIMEOUT = 4


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SshCaller(Caller):
    """OpenSSH's client as a caller (a pty of its own, TERM as given); with a password, it answers the
    client's password prompt."""

    def __init__(self, board, user, password=None, rows=24, cols=80, term="xterm", args=(), timeout=20):
        self.board = board
        self.charset = None
        self.ansi = True
        self.log = ScreenLog(cols, rows)
        self.child = pexpect.spawn("ssh", SSH_OPTIONS + QUIET + ["-p", str(board.ssh_port), "-l", user, *args, "127.0.0.1"],
                                   timeout=timeout, env=dict(os.environ, TERM=term), dimensions=(rows, cols))
        self.child.logfile_read = self
        if password is not None:
            self.child.expect(rb"[Pp]assword: ")  # keyboard-interactive's prompt, or the password method's
            self.line(password)


@pytest.fixture(scope="module")
def board():
    port = free_port()
    b = Board(ini={"SSH": {"Port": str(port), "AuthTimeout": str(AUTH_TIMEOUT)}})
    b.ssh_port = port
    # The start-up lines after the telnet port: the SSH port and the host keys' fingerprints.
    b.ssh_lines = []
    while not b.ssh_lines or not b.ssh_lines[-1].startswith("SSH host key RSA"):
        line = b.proc.stdout.readline().decode("latin-1")
        assert line, b.ssh_lines
        b.ssh_lines.append(line.strip())
    yield b
    b.stop()


def test_a_new_board_listens_for_ssh_on_2222():
    first_run, _ = tarqboard._first_run_template()
    with open(os.path.join(first_run, "TARQ.INI"), "rb") as f:
        assert re.search(rb"\[SSH\]\r\n(;[^\r]*\r\n)?Port=2222\r\n", f.read())


def test_host_keys_private_and_printed(board):
    assert f"SSH on port {board.ssh_port}." in board.ssh_lines
    for kind, name in (("ED25519", "SSH_ED25519.KEY"), ("RSA", "SSH_RSA.KEY")):
        path = board.path("DATA", name)
        assert os.stat(path).st_mode & 0o777 == 0o600
        listed = subprocess.run(["ssh-keygen", "-lf", path], capture_output=True, text=True, check=True).stdout
        fingerprint = listed.split()[1]
        assert f"SSH host key {kind} {fingerprint}" in board.ssh_lines, (listed, board.ssh_lines)
    # What the client is shown is one of them.
    scan = subprocess.run(["ssh-keyscan", "-t", "ed25519", "-p", str(board.ssh_port), "127.0.0.1"],
                          capture_output=True, text=True, timeout=20).stdout
    with open(board.path("DATA", "scanned.pub"), "w") as f:
        f.write(scan)
    scanned = subprocess.run(["ssh-keygen", "-lf", board.path("DATA", "scanned.pub")], capture_output=True,
                             text=True).stdout
    assert scanned.split()[1] in " ".join(board.ssh_lines)


def test_sign_up_then_password_logon_post_read_and_resize(board):
    new = SshCaller(board, "new")
    try:
        sign_up_dialogue(new, "Ssh Wren", "heather9")
        new.send("n")
        new.wait_menu()
        assert "Connected on channel" in new.log.raw.decode("latin-1")
        new.menu("M")
        new.wait_menu()
        new.menu("P")
        new.answer("Title: ", "Over the tunnel")
        new.answer("To: ", "")
        new.expect("Twice/Menu")  # an xterm gets the full-screen editor
        new.line("Typed through SSH")
        new.line("/S")
        new.expect("Posted On")
        new.wait_menu()
        new.log_off()
    finally:
        new.close()
    assert "Ssh Wren posted #1 on General" in board.log()

    # The account's board password over SSH: straight past Login: and Password: to the menus.
    wren = SshCaller(board, "Ssh Wren", "heather9", term="xterm-256color",
                     args=["-o", "PreferredAuthentications=password"])
    try:
        wren.wait_menu()
        received = wren.log.raw.decode("latin-1")
        assert "Login:" not in received and "Unknown user" not in received, received
        wren.menu("M")
        wren.wait_menu()
        wren.menu("N")
        wren.expect("Scan all topic areas?")
        wren.send("Y")
        wren.expect("Typed through SSH")
        wren.send("Q")
        wren.wait_menu()
        # The window grows under the full-screen editor: its status line moves to the new last row.
        wren.menu("P")
        wren.answer("Title: ", "Resized")
        wren.answer("To: ", "")
        wren.expect("Twice/Menu")
        wren.resize(30, 100)
        end = time.time() + 10
        while time.time() < end and not wren.screen.display[29].startswith("Line "):
            wren.settle(0.1)
        assert wren.screen.display[29].startswith("Line "), wren.text()
        wren.line("Written in a taller window")
        wren.line("/S")
        wren.expect("Posted On")
        wren.wait_menu()
        wren.log_off()
    finally:
        wren.close()
    assert re.search(r"Ssh Wren \(#\d+\) logged on from 127\.0\.0\.1 via SSH", board.log())
    assert "HEATHER9" not in board.log().upper()


def test_wrong_passwords_are_delayed_then_the_connection_closes(board):
    caller = SshCaller(board, "Ssh Wren",
                       args=["-o", "PreferredAuthentications=keyboard-interactive", "-o", "NumberOfPasswordPrompts=3"])
    try:
        # Each try waits its turn after the failures before it, then is checked: the time from the typed password
        # to the answer grows with the failures.
        caller.answer("Password: ", "wrong1")
        caller.expect("Password: ")
        gaps = []
        for typed, answer in (("wrong2", "Password: "), ("wrong3", "Permission denied")):
            caller.line(typed)
            sent = time.monotonic()
            caller.expect(answer)
            gaps.append(time.monotonic() - sent)
        caller.child.expect(pexpect.EOF)
    finally:
        caller.close()
    # The first failure delays the next try by half a second, the second by a second.
    assert gaps[0] >= 0.45 and gaps[1] >= 0.95, gaps
    log = board.log()
    assert log.count("Invalid password for Ssh Wren from 127.0.0.1 (SSH)") >= 3, log
    assert "WRONG" not in log.upper()


@pytest.mark.parametrize("options,command,refusal", [
    ([], ["ls", "/"], "exec request failed"),
    (["-s"], ["sftp"], "subsystem request failed"),
])
def test_commands_and_subsystems_are_refused(board, options, command, refusal):
    run = subprocess.run(["ssh", *SSH_OPTIONS, *QUIET, *options, "-p", str(board.ssh_port), "-l", "new", "127.0.0.1",
                          *command],
                         capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)
    assert run.returncode != 0
    assert refusal in run.stderr, run.stderr
    assert "bin" not in run.stdout


def test_port_forwarding_is_refused(board):
    local = free_port()
    tunnel = subprocess.Popen(["ssh", *SSH_OPTIONS, "-o", "LogLevel=INFO", "-N", "-L", f"{local}:127.0.0.1:{board.port}",
                               "-p", str(board.ssh_port), "-l", "new", "127.0.0.1"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        end = time.time() + 15
        while True:
            try:
                s = socket.create_connection(("127.0.0.1", local), timeout=2)
                break
            except OSError:
                assert time.time() < end, "the tunnel never listened"
                time.sleep(0.1)
        with s:
            s.settimeout(10)
            # The board's telnet greeting would come through an open tunnel; a refused one just closes.
            assert s.recv(4096) == b""
    finally:
        tunnel.terminate()
        err = tunnel.communicate(timeout=10)[1]
    assert "administratively prohibited" in err or "open failed" in err, err


def test_a_silent_connection_is_closed_after_the_handshake_time(board):
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", board.ssh_port)) as s:
        s.settimeout(AUTH_TIMEOUT + 10)
        assert s.recv(256).startswith(b"SSH-2.0-")
        while s.recv(4096):
            pass
    assert time.monotonic() - start < AUTH_TIMEOUT + 5


class SshLine(FileCaller):
    """`ssh -tt` on pipes rather than a terminal: the channel's bytes as they are, for a transfer program (rz)
    to take over the line the way a terminal program hands it over."""

    def __init__(self, board, timeout=20):
        self.proc = subprocess.Popen(["ssh", *SSH_OPTIONS, *QUIET, "-tt", "-e", "none", "-p", str(board.ssh_port), "-l", "new",
                                      "127.0.0.1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=dict(os.environ, TERM="ansi"))
        self.rfd, self.wfd = os.pipe()
        self.child = pexpect.fdpexpect.fdspawn(self.rfd, timeout=timeout)
        self.seen = bytearray()
        self.relay_to = None
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            data = os.read(self.proc.stdout.fileno(), 65536)
            if not data:
                break
            with self.lock:
                target = self.relay_to
            if target is not None:
                try:
                    target.write(data)
                    target.flush()
                    continue
                except (OSError, ValueError):
                    pass
            self.seen += data
            os.write(self.wfd, data)
        os.close(self.wfd)

    def send(self, text):
        self.proc.stdin.write(text.encode("latin-1") if isinstance(text, str) else text)
        self.proc.stdin.flush()

    def close(self):
        self.proc.kill()
        self.proc.wait()


def test_zmodem_download_over_ssh(board, tmp_path):
    c = SshLine(board)
    try:
        c.sign_up("Ssh Rook", "granite4")
        c.send("F")
        c.wait_menu()
        c.send("F")
        c.answer("File Mask:", "")
        c.expect("(Enter)=More")
        c.send("2")  # the starter area's ZIP: binary, 0xFF bytes and all
        c.expect("tagged for download")
        c.send("\r")
        c.wait_menu()
        c.send("B")
        c.expect("D)ownload")
        c.send("D")
        c.expect("Auto-LogOff after transfer?")
        c.send("N")
        c.expect("Protocol (?=List)")
        c.send("Z")
        c.expect("Ready to")
        rc, err = c.transfer(["rz", "-q"], cwd=tmp_path)
        assert rc == 0, err
        with open(board.path("FILES", "MISC", "TARQDEMO.ZIP"), "rb") as a, open(tmp_path / "TARQDEMO.ZIP", "rb") as b:
            assert a.read() == b.read()
        c.expect("Transfer Summary")
        c.wait_menu()
    finally:
        c.close()
    assert board.wait_log("downloaded 1 of 1 file(s) via Zmodem")


def test_the_per_address_limit_refuses_with_telnets_line(board):
    # Last in the module: the board restarts with one session per address.
    board.restart({"Telnet": {"MaxPerIP": "1"}})
    end = time.time() + 20
    while "SSH listener started" not in board.log().rsplit("Server started", 1)[-1]:
        assert time.time() < end, board.log()
        time.sleep(0.05)
    first = SshCaller(board, "new")
    try:
        first.expect("Login: ")
        second = SshCaller(board, "new")
        try:
            second.expect("Too many connections from your address.")
            second.child.expect(pexpect.EOF)
        finally:
            second.close()
        assert board.wait_log("too many connections from the address"), board.log()
    finally:
        first.close()
