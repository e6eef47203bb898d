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
from tarqboard import BUILD, Board, Caller  # noqa: E402

SAMPLE_DOOR = 3  # the starter board's third door
FOSSIL_CHECK = 4
MISSING = 5


@pytest.fixture(scope="module")
def work(tmp_path_factory):
    return tmp_path_factory.mktemp("dosdoor")


@pytest.fixture(scope="module")
def board(work):
    dos = os.path.join(os.path.abspath(BUILD), "dos")
    doors = {
        # Started in a folder of its own, where it leaves FOSSIL.TXT.
        FOSSIL_CHECK: {"Name": "Fossil Check", "Command": os.path.join(dos, "FOSSCHK.COM"), "IOMode": "DOS",
                       "DropFiles": "Node", "StartDir": str(work)},
        MISSING: {"Name": "Missing", "Command": os.path.join(dos, "NOSUCH.COM"), "IOMode": "DOS",
                  "DropFiles": "Node"},
    }
    b = Board(ini={f"Door {n}": keys for n, keys in doors.items()})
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


def enter_door(caller, number):
    caller.send("D")
    caller.expect("Sample DOS Door")
    caller.expect("Q)uit")
    caller.send(str(number))


def enter_sample_door(caller):
    enter_door(caller, SAMPLE_DOOR)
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
        # The drop files give the Main folder as DOS sees it (its drive), not the Linux path.
        drop = [os.path.join(d, "DOOR.SYS") for d, _, files in os.walk(board.path("TEMP")) if "DOOR.SYS" in files]
        lines = open(drop[0], encoding="latin-1", newline="").read().split("\r\n")
        assert re.fullmatch(r"[C-Z]:\\", lines[32]) and lines[33] == lines[32], lines[32:34]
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


def test_fossil_functions_as_a_door_sees_them(board, work):
    c = Caller(board, ansi=True)
    c.sign_up("Fossil Tester", "quartz")
    enter_door(c, FOSSIL_CHECK)
    c.expect("READY")
    c.send(b"\xff\xff")  # a 255 through both escapes
    c.expect("GOT FF")
    c.close()
    report = work / "FOSSIL.TXT"
    assert wait_until(report.exists, 5)
    got = dict(item.split("=") for item in report.read_text().split())
    assert got["INIT"] == "1954/051B"       # FOSSIL revision 5, functions up to 1Bh
    assert got["SIG"] == "1954/1B"          # the signature beside the interrupt 14h entry
    assert got["STATUS"] == "6098"          # carrier, nothing waiting, output empty
    assert got["RX"] == "8000"              # a receive with nothing waiting returns at once
    assert got["PEEK"] == "FFFF" and got["KEY"] == "FFFF"
    # Ten bytes of the information block: its size 19, revision 5, driver 26, the name's offset.
    count, info = got["INFO"].split(":")
    assert count == "000A" and info.startswith("1300051A"), got["INFO"]
    # The caller hung up: carrier gone (whatever telnet sent on its way out may still wait).
    assert int(got["LOST"], 16) & ~0x0100 == 0x6018, got["LOST"]
    assert wait_until(lambda: door_results(board)[-1:] == [7], 5), board.log()
    assert wait_until(lambda: not dosboxes(board)), dosboxes(board)


def test_missing_door_program_is_reported(board):
    c = Caller(board, ansi=True)
    try:
        c.sign_up("Unlucky Caller", "quartz")
        enter_door(c, MISSING)
        c.expect("The door program could not be started: No such file or directory.")
        c.wait_menu()
        assert "vexdoor could not run C:\\NOSUCH.COM: No such file or directory" in board.log()
        assert door_results(board)[-1] == -1
    finally:
        c.close()


def test_driver_exit_codes_without_a_link(work):
    """VEXDOOR.COM under DOSBox alone: no arguments ends it with 1, a missing ENV file with 2, and no serial
    port for the caller's link leaves -1 in RET, the reason in ERR, and ends it with 255."""
    folder = work / "alone"
    folder.mkdir()
    (folder / "VEXDOOR.COM").write_bytes(open(os.path.join(BUILD, "dos", "VEXDOOR.COM"), "rb").read())
    (folder / "VEXDOOR.ENV").write_bytes(b"GAME.EXE\r\n")
    autoexec = [
        f'mount d "{folder}"', "d:",
        # (DOSBox's shell makes a redirection's file even when the IF is false: "yes" marks a true one.)
        "VEXDOOR.COM", r"if errorlevel 1 if not errorlevel 2 echo yes > D:\NOARGS.TXT",
        r"VEXDOOR.COM D:\MISSING.ENV NT 101", r"if errorlevel 2 if not errorlevel 3 echo yes > D:\NOENV.TXT",
        r"VEXDOOR.COM D:\VEXDOOR.ENV NT 101 12", r"if errorlevel 255 echo yes > D:\NOLINK.TXT",
        "exit",
    ]
    conf = folder / "DOSBOX.CNF"
    conf.write_text("[cpu]\ncycles=fixed 3000\n[mixer]\nnosound=true\n[serial]\nserial1=disabled\n"
                    "[autoexec]\n" + "\n".join(autoexec) + "\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(folder))
    subprocess.run(["dosbox", "-conf", str(conf), "-exit"], env=env, capture_output=True, timeout=30, check=True)

    def text(name):
        return (folder / name).read_text().strip()
    assert text("NOARGS.TXT") == "yes"
    assert text("NOENV.TXT") == "yes"
    assert text("NOLINK.TXT") == "yes"
    assert text("VEXDOOR.RET") == "-1"
    assert (folder / "VEXDOOR.ERR").read_bytes() == b"255\r\nno serial port (COM1) for the link to the caller\r\n"
