"""End-to-end: callers sign up, log in and log off through a real telnet client.

logon_server_helper runs the real listener, session driver and login on a
board in a temporary folder. netkit telnet under pexpect is the caller (it
reports $TERM as its terminal type and never answers the cursor-position
query itself); pyte renders what the caller sees; raw sockets play callers that do not answer the query,
send junk or drop the line.
"""
import os
import socket
import threading
import time

import pexpect
import pytest
from screen import ScreenLog
from tarqboard import HelperServer
from userfile import CALLS, HANDLE, HASH, LEVEL, PASSWORD, TOTAL_MINUTES, i32, raw_text, records

BUILD = os.environ.get("TARQ_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))


class Board(HelperServer):
    def __init__(self):
        super().__init__("logon_server_helper", (8,), "tarq-logon-")

    def users(self):
        return [{
            "handle": raw_text(rec, *HANDLE).decode("latin-1"),
            "password": raw_text(rec, *PASSWORD),
            "level": i32(rec, LEVEL),
            "calls": i32(rec, CALLS),
            "total_minutes": i32(rec, TOTAL_MINUTES),
            "hash": raw_text(rec, *HASH),
        } for rec in records(os.path.join(self.dir, "USERS.DAT"))]


@pytest.fixture
def board():
    b = Board()
    yield b
    b.stop()


def telnet(board, term=None):
    screen = ScreenLog()
    env = dict(os.environ, TERM=term) if term else None
    child = pexpect.spawn("telnet", ["127.0.0.1", str(board.port)], timeout=10, encoding=None,
                          dimensions=(24, 80), env=env)
    child.logfile_read = screen
    return child, screen


def answer(child, prompt, text):
    child.expect(prompt)
    child.send(text.encode() + b"\r")


def sign_up(child, handle, password):
    answer(child, b"Login: ", "new")
    answer(child, b"Handle: ", handle)
    answer(child, b"Real Name: ", handle)
    for field in (b"Address:", b"City:", b"State:", b"Zip Code:", b"Voice Phone:", b"Data Phone:"):
        answer(child, field, "")
    answer(child, b"month", "7")
    answer(child, b"day", "14")
    answer(child, b"year", "1990")
    answer(child, b"screen display", "")
    child.expect(b"Your choice")
    child.send(b"\r")  # the character set guessed at connect
    answer(child, b"Password: ", password)
    answer(child, b"again", password)
    child.expect(b"Change account settings")
    child.send(b"n")


def test_sign_up_log_off_then_log_in_again(board):
    child, screen = telnet(board)
    child.expect(b"Harbour Light")
    sign_up(child, "mira lune", "quartz")
    child.expect(b"Thanks for calling Harbour Light!")
    assert "Thanks for calling Harbour Light!" in screen.text()
    child.expect(pexpect.EOF)
    assert b"Your password is ******." in screen.raw
    assert b"QUARTZ" not in screen.raw and b"quartz" not in screen.raw
    assert board.wait_log("Mira Lune logged off")

    child, screen = telnet(board)
    answer(child, b"Login: ", "mira lune")
    answer(child, b"Password: ", "granite")
    child.expect(b"Invalid password.")
    answer(child, b"Login: ", "mira lune")
    answer(child, b"Password: ", "quartz")
    child.expect(b"Thanks for calling Harbour Light!")
    child.expect(pexpect.EOF)
    assert board.wait_log("Mira Lune logged off", 10)

    log = board.text("BBS.LOG")
    assert "New user: Mira Lune (#1) from 127.0.0.1" in log
    assert "Invalid password for Mira Lune from 127.0.0.1" in log
    assert log.count("Mira Lune (#1) logged on from 127.0.0.1") == 2
    assert "QUARTZ" not in log and "GRANITE" not in log
    callers = [l for l in board.text("CALLERS.LOG").split("\r\n") if l]
    assert len(callers) == 2
    assert callers[0].split("|")[3:] == ["1", "Mira Lune", "", "1"]
    assert callers[1].split("|")[3:] == ["1", "Mira Lune", "", "2"]
    (user,) = board.users()
    assert user["handle"] == "Mira Lune" and user["calls"] == 2
    assert user["password"] == b"" and user["hash"].startswith(b"$y$")


def raw_caller(board):
    s = socket.create_connection(("127.0.0.1", board.port), timeout=10)
    return s


def read_until(s, marker, timeout=10):
    data = b""
    end = time.time() + timeout
    while marker not in data and time.time() < end:
        s.settimeout(max(0.05, end - time.time()))
        try:
            chunk = s.recv(4096)
        except socket.timeout:
            break
        if not chunk:
            break
        data += chunk
    return data


@pytest.mark.parametrize("answers", [True, False])
def test_ansi_detection_and_dropping_at_the_name_prompt(board, answers):
    s = raw_caller(board)
    start = time.time()
    data = read_until(s, b"\033[6n")
    assert b"\033[6n" in data
    if answers:
        s.sendall(b"\033[5;1R")
    data = read_until(s, b"Login: ")
    waited = time.time() - start
    assert b"Login: " in data
    if answers:
        assert waited < 2.0 and b"\033[2J" in data
    else:
        assert waited >= 2.4 and b"\033[2J" not in data and b"\033[0" not in data
    s.close()
    time.sleep(0.5)
    assert "logged off" not in board.text("BBS.LOG")
    assert board.text("CALLERS.LOG") == ""


@pytest.mark.parametrize("term,ansi", [("xterm-256color", True), ("vt100", True), ("dumb", False)])
def test_a_reported_ansi_terminal_type_needs_no_answer_to_the_query(board, term, ansi):
    """netkit telnet reports $TERM as the terminal type and never answers the
    cursor-position query itself (no terminal behind the pty answers it)."""
    child, screen = telnet(board, term)
    start = time.time()
    child.expect(b"Login: ")
    waited = time.time() - start
    if ansi:
        assert waited < 2.0 and b"\033[2J" in screen.raw, (term, waited)
    else:
        assert waited >= 2.4 and b"\033[2J" not in screen.raw, (term, waited)
    child.close(force=True)


CONTROL = bytes(b for b in range(1, 32) if b not in (10, 13))
# Control bytes that are not editing keys (backspace, Ctrl-U, Ctrl-X erase).
NON_EDIT = bytes(b for b in CONTROL if b not in (8, 21, 24))
# Empty, long, control bytes, invalid UTF-8 (IAC doubled as telnet requires).
JUNK = [b"", b"x" * 1000, CONTROL, b"\xff\xff\xfe\xc3\x28\xa0\xa1\xe2\x82"]


def test_prompts_survive_bad_input(board):
    s = raw_caller(board)
    read_until(s, b"\033[6n")
    s.sendall(b"\033[5;1R")
    assert b"Login: " in read_until(s, b"Login: ")
    # Four bad names use up the four tries.
    for i, junk in enumerate(JUNK):
        s.sendall(junk + b"\r")
        marker = b"Goodbye." if i == len(JUNK) - 1 else b"Login: "
        assert marker in read_until(s, marker), junk
    # Every prompt of the signup: long lines and control bytes.
    s2 = raw_caller(board)
    read_until(s2, b"\033[6n")
    s2.sendall(b"\033[5;1R")
    read_until(s2, b"Login: ")
    s2.sendall(b"new\r")
    read_until(s2, b"Handle: ")
    s2.sendall(b"Zed Quarry" + NON_EDIT + b"\r")
    for prompt in (b"Real Name: ", b"Address:", b"City:", b"State:", b"Zip Code:", b"Voice Phone:",
                   b"Data Phone:"):
        assert prompt in read_until(s2, prompt)
        s2.sendall(b"y" * 1000 + b"\r")
    assert b"month" in read_until(s2, b"month")
    s2.close()  # a drop in the middle of the signup creates nothing
    time.sleep(0.5)
    assert not os.path.exists(os.path.join(board.dir, "USERS.DAT")) or board.users() == []
    # The server still serves.
    s3 = raw_caller(board)
    assert b"\033[6n" in read_until(s3, b"\033[6n")
    s3.close()
    s.close()


def test_two_logins_of_one_account_at_once(board):
    child, _ = telnet(board)
    sign_up(child, "pia vent", "cobalt")
    child.expect(pexpect.EOF)
    assert board.wait_log("Pia Vent logged off")

    callers = []
    for _ in range(2):
        s = raw_caller(board)
        read_until(s, b"\033[6n")
        s.sendall(b"\033[5;1R")
        assert b"Login: " in read_until(s, b"Login: ")
        s.sendall(b"pia vent\r")
        assert b"Password: " in read_until(s, b"Password: ")
        callers.append(s)
    results = [None, None]

    def finish(i):
        results[i] = read_until(callers[i], b"\r\n", 0.5)
        results[i] += read_until(callers[i], b"Login: ", 10)

    # Both passwords arrive together; one session must be refused.
    for s in callers:
        s.sendall(b"cobalt\r")
    threads = [threading.Thread(target=finish, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    refused = [r for r in results if b"already logged in on another channel" in r]
    admitted = [r for r in results if b"Thanks for calling" in r]
    assert len(refused) == 1 and len(admitted) == 1, results
    for s in callers:
        s.close()
