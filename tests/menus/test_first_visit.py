"""End-to-end: a caller's first visit on the real server with the starter board.

The built `tarq` runs on a fresh board (starter menus, user 1); netkit telnet
under pexpect is the caller and pyte renders the screen.
"""
import re
import struct
import time

import pytest
import userfile
from tarqboard import Board, Caller
from userfile import CALLS, HANDLE, TOTAL_MINUTES

MINUTES_TODAY = dict(userfile.INT_FIELDS)["minutes_today"]
LAST_CALL_DATE = dict((n, (o, w)) for n, o, w in userfile.TEXT_FIELDS)["last_call_date"]


@pytest.fixture(scope="module")
def board():
    b = Board()
    yield b
    b.stop()


def test_sign_up_walk_the_menus_and_log_off(board):
    caller = Caller(board)
    caller.sign_up("Nell Rowe", "quartz")
    screen = caller.text()
    assert "Main Menu" in screen and "(MAIN) Time left = " in screen
    # A command of the main menu: the last callers list names this caller.
    caller.send("L")
    caller.expect("Nell Rowe")
    caller.wait_menu("MAIN")
    # Into the message menu and back.
    caller.send("M")
    caller.wait_menu("MESSAGE")
    caller.send("Q")
    caller.wait_menu("MAIN")
    caller.log_off()
    assert board.wait_log("Nell Rowe logged off")

    log = board.log()
    assert "New user: Nell Rowe (#2) from 127.0.0.1" in log
    assert "Nell Rowe (#2) logged on from 127.0.0.1" in log
    callers = [l for l in board.text("DATA", "CALLERS.LOG").split("\r\n") if "Nell Rowe" in l]
    assert len(callers) == 1
    record = board.user_records()[1]
    assert record[4:45].split(b"\0")[0] == b"Nell Rowe"
    assert struct.unpack_from("<i", record, 612)[0] == 1  # calls


def test_drop_in_a_menu_is_charged_and_logged(board):
    caller = Caller(board)
    caller.sign_up("Pia Vent", "cobalt")
    caller.close()  # the line drops at the main menu
    assert board.wait_log("Pia Vent logged off")
    charged = re.search(r"Pia Vent logged off \((\d+) min\)", board.log())
    assert charged, board.log()
    minutes = int(charged.group(1))
    # The accounting reached the caller's record: one call, the minutes
    # the log line names, today's date as the last call.
    record = next(r for r in board.user_records() if userfile.text(r, *HANDLE) == "Pia Vent")
    assert userfile.i32(record, CALLS) == 1
    assert userfile.i32(record, TOTAL_MINUTES) == minutes
    assert userfile.i32(record, MINUTES_TODAY) == minutes
    assert userfile.text(record, *LAST_CALL_DATE) == time.strftime("%Y%m%d")
    callers = [l for l in board.text("DATA", "CALLERS.LOG").split("\r\n") if "Pia Vent" in l]
    assert len(callers) == 1


def test_sysop_changes_the_issued_password_and_reaches_the_sysop_menu(board):
    caller = Caller(board)
    caller.log_in_sysop("lantern")
    caller.send("S")
    caller.wait_menu("SYSOP")
    caller.send("Q")
    caller.wait_menu("MAIN")
    caller.log_off()
    assert board.wait_log("SysOp logged off")
    assert board.sysop_password not in board.log()
    # The issued password no longer works; the new one does.
    again = Caller(board)
    again.answer("Login: ", "SysOp")
    again.answer("Password: ", board.sysop_password)
    again.expect("Invalid password.")
    again.answer("Login: ", "SysOp")
    again.answer("Password: ", "lantern")
    again.wait_menu()
    again.close()


def test_wrong_then_right_password(board):
    caller = Caller(board)
    caller.sign_up("Ty Moss", "ember")
    caller.log_off()
    again = Caller(board)
    again.answer("Login: ", "ty moss")
    again.answer("Password: ", "cinder")
    again.expect("Invalid password.")
    again.log_in("ty moss", "ember")
    again.log_off()
    assert board.wait_log("Invalid password for Ty Moss from 127.0.0.1")
    lines = [l for l in board.text("DATA", "CALLERS.LOG").split("\r\n") if "Ty Moss" in l]
    assert [l.split("|")[-1] for l in lines] == ["1", "2"]  # the call counter
