"""DOS doors end to end: netkit telnet plays a caller through the starter board's sample DOS door, a real
16-bit program that DOSBox runs under the board's DOS driver (VEXDOOR.COM, a FOSSIL driver on COM1) with the
emulated serial port linked to the door runner. The caller's screen is rendered with pyte; the door reads the
caller's name from DOOR.SYS; carrier loss and the door's hang-up end the run, and no DOSBox is left behind."""
import os
import re
import subprocess
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from tarqboard import Board, Caller  # noqa: E402

SAMPLE_DOOR = 3  # the starter board's third door


@pytest.fixture(scope="module")
def board():
    b = Board()
    yield b
    b.stop()


def dosboxes(board):
    """DOSBox processes running for this board (their configuration lies in its folder)."""
    out = subprocess.run(["ps", "-eo", "pid,args"], capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if "dosbox" in line and board.dir in line]


def wait_until(check, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return True
        time.sleep(0.05)
    return check()


def door_results(board):
    return [int(x) for x in re.findall(r"Door returned (-?\d+)", board.log())]


def enter_sample_door(caller):
    caller.send("D")
    caller.expect("Sample DOS Door")
    caller.expect("Q)uit")
    caller.send(str(SAMPLE_DOOR))
    caller.expect("You are on node")


def status_line(caller):
    return caller.screen.display[23]


def test_caller_plays_the_sample_door(board):
    c = Caller(board, ansi=True)
    try:
        c.sign_up("Dos Tester", "quartz")
        enter_sample_door(c)
        c.expect("minutes left.")
        c.settle(0.3)
        screen = c.text()
        assert "Hello, Dos Tester! You are on node" in screen, screen  # the name from DOOR.SYS
        assert re.search(r"SAMPDOOR \| Dos Tester \| keys 0 \| lines 0", status_line(c)), status_line(c)
        # Keys in, with a rub-out; a byte 255 passes the telnet and serial escapes both ways.
        c.send("hi thx\bere\r")
        c.expect("You said: hi there")
        c.send(b"\xff\xff\r")
        c.expect(b"You said: \xff")
        c.settle(0.3)
        assert re.search(r"keys \d+ \| lines 2", status_line(c)), status_line(c)
        c.send("q\r")
        c.expect("Goodbye from the sample door.")
        c.wait_menu()
        assert door_results(board)[-1] == 0
        assert "DOS door started (DOSBox" in board.log()
        assert wait_until(lambda: not dosboxes(board)), dosboxes(board)
    finally:
        c.close()


def test_carrier_loss_ends_the_door_and_dosbox(board):
    c = Caller(board, ansi=True)
    c.sign_up("Dropped Caller", "quartz")
    enter_sample_door(c)
    assert dosboxes(board)
    started = time.time()
    c.close()  # the caller hangs up in the door
    assert wait_until(lambda: "Caller hung up in DOS door" in board.log())
    assert wait_until(lambda: not dosboxes(board), 5), dosboxes(board)
    assert time.time() - started < 4
    # The door saw carrier go down and ended by itself (its code 3).
    assert wait_until(lambda: door_results(board)[-1:] == [3], 5), board.log()


def test_door_that_drops_dtr_hangs_the_caller_up(board):
    c = Caller(board, ansi=True)
    try:
        c.sign_up("Hung Caller", "quartz")
        enter_sample_door(c)
        c.send("H\r")
        c.expect("Hanging up. Bye!")
        c.child.expect(__import__("pexpect").EOF, timeout=10)
        assert "DOS door dropped DTR (hang up)" in board.log()
        assert wait_until(lambda: not dosboxes(board)), dosboxes(board)
    finally:
        c.close()
