"""End-to-end: a line is held only by a caller who logs on and types.

The real server on the starter board; netkit telnet under pexpect is the
caller. Before logon a deadline of its own runs (LogonTimeout), whatever the
client sends; after logon only real keys count as activity, not the NUL bytes
or cursor-position reports a client can send forever.
"""
import time

import pexpect
import pytest

from tarqboard import Board, Caller


def test_logon_deadline_ends_a_caller_who_never_logs_on():
    board = Board(ini={"Telnet": {"LogonTimeout": "3"}, "Security": {"InactivityTimeout": "600"}})
    try:
        # An ANSI terminal: "Login:" comes at once, so the typing below runs
        # into the deadline.
        c = Caller(board, ansi=True)
        c.expect("Login: ")
        started = time.time()
        # Typing does not extend the deadline: a name, a wrong password, again.
        c.line("Nobody")
        for _ in range(6):
            c.send("x")
            c.settle(0.3)
        c.expect("The time to log on is up.", timeout=10)
        c.child.expect(pexpect.EOF, timeout=5)
        assert time.time() - started < 6
        assert board.wait_log("Logon time limit reached for 127.0.0.1")
        # The line is free again at once.
        again = Caller(board)
        again.expect("Login: ")
        again.close()
    finally:
        board.stop()


@pytest.fixture(scope="module")
def idle_board():
    b = Board(ini={"Security": {"InactivityTimeout": "4"}})
    yield b
    b.stop()


@pytest.mark.parametrize("filler", [b"\x00", b"\x1b[5;1R", b"\x1b[99~"],
                         ids=["NUL", "cursor report", "unknown key sequence"])
def test_bytes_that_are_not_keys_do_not_hold_the_line(idle_board, filler):
    handle = {b"\x00": "Nul Sender", b"\x1b[5;1R": "Cpr Sender", b"\x1b[99~": "Seq Sender"}[filler]
    c = Caller(idle_board)
    try:
        c.sign_up(handle, "quartz")
        started = time.time()
        ended = False
        while time.time() - started < 9 and not ended:
            c.send(filler)
            try:
                c.child.expect(b"Inactivity timeout", timeout=0.5)
                ended = True
            except pexpect.TIMEOUT:
                pass
        assert ended, "the filler bytes kept the line"
        assert time.time() - started < 7
        c.child.expect(pexpect.EOF, timeout=5)
        assert idle_board.wait_log(f"{handle} logged off")
    finally:
        c.close()
