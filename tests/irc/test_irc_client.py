"""End-to-end: callers (netkit telnet) use the IRC client against ngircd on
loopback, with a second IRC client written here on a plain socket in the
same channel: messages both ways, hostile bytes from the server, CTCP
VERSION, the Busy-Bot's pace, a nickname clash, a kick, a caller who drops
and a server that closes the link."""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pytest

from tarqboard import Board, Caller, end_process

NGIRCD = shutil.which("ngircd") or "/usr/sbin/ngircd"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class IrcServer:
    """ngircd in the foreground on a free loopback port with a config of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tarq-ircd-")
        os.chmod(self.dir, 0o755)  # ngircd started as root reads on as "nobody"
        self.port = free_port()
        conf = os.path.join(self.dir, "ngircd.conf")
        with open(conf, "w") as f:
            f.write(f"""[Global]
Name = irc.tarq.test
Info = Tarquell test server
AdminInfo1 = Tarquell tests
AdminInfo2 = loopback
AdminEMail = sysop@localhost
Listen = 127.0.0.1
Ports = {self.port}
MotdPhrase = Test server
PidFile = {self.dir}/ngircd.pid
[Limits]
MaxNickLength = 9
PingTimeout = 120
[Options]
DNS = no
Ident = no
PAM = no
""")
        self.proc = subprocess.Popen([NGIRCD, "-n", "-f", conf], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        end = time.time() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if time.time() > end or self.proc.poll() is not None:
                    raise RuntimeError("ngircd did not start")
                time.sleep(0.05)

    def stop(self):
        end_process(self.proc, 10)
        shutil.rmtree(self.dir, ignore_errors=True)


class Peer:
    """A second IRC client on a plain socket: registers, answers PING, keeps every line."""

    def __init__(self, port, nick):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buffer = b""
        self.lines = []
        self.nick = nick
        self.send(f"NICK {nick}")
        self.send(f"USER {nick} 0 * :peer")
        self.wait_for(rf"^:\S+ 001 {nick} ")

    def send(self, line):
        self.sock.sendall((line.encode("utf-8") if isinstance(line, str) else line) + b"\r\n")

    def _read(self, timeout):
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(4096)
        except socket.timeout:
            return []
        if not data:
            raise AssertionError("the IRC server closed the peer's link")
        self.buffer += data
        *whole, self.buffer = self.buffer.split(b"\r\n")
        for raw in whole:
            line = raw.decode("utf-8", "replace")
            if line.startswith("PING "):
                self.send("PONG " + line[5:])
            self.lines.append(line)
        return whole

    def wait_for(self, pattern, timeout=10):
        """The first line from now on that matches."""
        start = len(self.lines)
        end = time.time() + timeout
        while True:
            for line in self.lines[start:]:
                if re.search(pattern, line):
                    return line
            start = len(self.lines)
            left = end - time.time()
            if left <= 0:
                raise AssertionError(f"no line matching {pattern!r}; last lines: {self.lines[-10:]}")
            self._read(min(left, 0.5))

    def drain(self, seconds=0.3):
        end = time.time() + seconds
        while time.time() < end:
            self._read(end - time.time())

    def close(self):
        self.sock.close()


def see(caller, text, timeout=10):
    end = time.time() + timeout
    while text not in caller.text():
        if time.time() > end:
            raise AssertionError(f"{text!r} not on screen:\n{caller.text()}")
        caller.settle(0.1)


def main_path(board):
    with open(board.path("TARQ.INI"), encoding="latin-1") as f:
        for line in f:
            key, _, value = line.partition("=")
            if key.strip() == "Main":
                value = value.strip()
                return value if os.path.isabs(value) else board.path(value)
    return board.dir


def open_irc(caller, nick_line="", keys="C"):
    caller.menu(keys)
    caller.expect("Select IRC Server (1-1)")
    caller.send("1")
    caller.answer("Or Enter New Data:", nick_line)
    caller.expect("Connected.")


@pytest.fixture(scope="module")
def irc():
    server = IrcServer()
    board = Board()
    peer = None
    try:
        with open(os.path.join(main_path(board), "IRC-S.CFG"), "w") as f:
            f.write(f"; the test's server\r\n127.0.0.1 {server.port} 14\r\n")
        # The peer holds the nickname the caller's handle proposes, and the channel's op.
        peer = Peer(server.port, "MiraLune")
        peer.send("JOIN #tarq")
        peer.wait_for(r"JOIN :?#tarq")
        yield server, board, peer
    finally:
        if peer:
            peer.close()
        board.stop()
        server.stop()


@pytest.fixture(scope="module")
def mira(irc):
    _, board, _ = irc
    caller = Caller(board, ansi=True, charset="utf-8")
    caller.sign_up("Mira Lune", "secret")
    yield caller
    caller.close()


def test_a_nickname_clash_is_retried_and_messages_go_both_ways(irc, mira):
    _, _, peer = irc
    open_irc(mira)
    see(mira, "Nickname refused; trying MiraLune_")
    mira.line("/J tarq")
    peer.wait_for(r"^:MiraLune_!\S+ JOIN :?#tarq")
    see(mira, "MiraLune_ has joined #tarq")

    mira.line("hello from the board")
    peer.wait_for(r"PRIVMSG #tarq :hello from the board$")

    before = len(mira.raw)
    peer.send("PRIVMSG #tarq :\x1b[2J\x1b]0;owned\x07\x034,1red\x03 caf\u00e9 \x1b[31mhi caller")
    see(mira, "<MiraLune> [2J]0;ownedred caf\u00e9 [31mhi caller")
    got = mira.raw[before:]
    assert b"\x1b[2J" not in got and b"\x1b]" not in got and b"\x1b[31m" not in got and b"\x07" not in got


def test_ctcp_version_is_answered_by_notice_and_a_notice_never(irc, mira):
    _, _, peer = irc
    peer.send("PRIVMSG MiraLune_ :\x01VERSION\x01")
    peer.wait_for(r"^:MiraLune_!\S+ NOTICE MiraLune :\x01VERSION Tarquell 1\.1\x01$")
    start = len(peer.lines)
    peer.send("NOTICE MiraLune_ :\x01VERSION\x01")
    peer.send("PRIVMSG #tarq :marker one")
    see(mira, "marker one")
    peer.drain(0.5)
    assert not [line for line in peer.lines[start:] if "NOTICE MiraLune " in line], peer.lines[start:]


def test_the_busy_bot_answers_a_sender_once(irc, mira):
    _, _, peer = irc
    mira.line("/1")
    see(mira, "IRC Bot Now Active.")
    start = len(peer.lines)
    peer.send("PRIVMSG MiraLune_ :are you there?")
    peer.send("PRIVMSG MiraLune_ :hello?")
    see(mira, "*MiraLune* hello?")
    peer.wait_for(r"NOTICE MiraLune :I'm away from my keyboard")
    peer.send("PRIVMSG #tarq :marker two")
    see(mira, "marker two")
    peer.drain(0.5)
    assert len([line for line in peer.lines[start:] if "I'm away" in line]) == 1


def test_a_kick_ends_the_channel(irc, mira):
    _, _, peer = irc
    peer.send("KICK #tarq MiraLune_ :out you go")
    see(mira, "MiraLune kicked #tarq MiraLune_")
    mira.line("still here?")
    see(mira, "Join a channel first (/J #name).")


def test_quit_goes_back_to_the_main_menu(irc, mira):
    _, _, peer = irc
    mira.line("/Q")
    see(mira, "IRC Session With 127.0.0.1 Closed.")
    peer.send("ISON MiraLune_")  # no longer on the server
    peer.wait_for(r" 303 MiraLune :$")
    mira.wait_menu("MAIN")
    open_irc(mira)  # connected again for the server's close below
    see(mira, "Nickname refused; trying MiraLune_")


def test_a_caller_who_drops_leaves_irc_at_once(irc):
    """Here the caller goes to IRC from the teleconference (/I)."""
    _, board, peer = irc
    cai = Caller(board, ansi=True, charset="utf-8")
    try:
        cai.sign_up("Cai Cedar", "secret")
        cai.menu("T")
        see(cai, "to quit.")
        open_irc(cai, keys="/I\r")
        cai.line("/J #tarq")
        peer.wait_for(r"^:CaiCedar!\S+ JOIN :?#tarq")
    finally:
        cai.close()
    peer.wait_for(r"^:CaiCedar!\S+ QUIT ", timeout=5)


def test_a_server_closing_the_link_returns_the_caller_to_the_menu(irc, mira):
    server, _, _ = irc
    server.proc.send_signal(signal.SIGTERM)
    see(mira, "IRC Session With 127.0.0.1 Closed.")
    mira.wait_menu("MAIN")
