"""End-to-end: what a new caller is held to at signup, through netkit telnet on
the real server: a birth date that exists, and the feedback a board that
forces it cannot be skipped."""
import os
import struct

import pytest

import userfile
from tarqboard import Board, Caller

MAIL_RECORD = 432


@pytest.fixture(scope="module")
def board():
    b = Board(ini={"Main": {"ForceFeedback": "1"}})
    yield b
    b.stop()


def mails(board):
    """(title, to_user) of every record of the EMAIL store."""
    folder = next((n for n in os.listdir(board.dir) if n.upper() == "DB"), "DB")
    path = board.path(folder, "EMAIL.IDX")
    data = open(path, "rb").read() if os.path.exists(path) else b""
    out = []
    for i in range(len(data) // MAIL_RECORD):
        rec = data[i * MAIL_RECORD:(i + 1) * MAIL_RECORD]
        out.append((rec[8:89].split(b"\0")[0].decode("latin-1"), struct.unpack_from("<i", rec, 228)[0]))
    return out


def test_impossible_birth_date_and_forced_feedback(board):
    c = Caller(board)  # no ANSI: the line editor takes the text
    try:
        c.answer("Login: ", "new")
        c.answer("Handle: ", "Ida Frost")
        c.answer("Real Name: ", "Ida Frost")
        for field in ("Address:", "City:", "State:", "Zip Code:", "Voice Phone:", "Data Phone:"):
            c.answer(field, "")
        # February 30 and April 31 do not exist; February 29, 1992 does.
        for month, day, year, refused in (("2", "30", "1990", "2/30/1990 is not a date"),
                                          ("4", "31", "01", "4/31/2001 is not a date"),
                                          ("2", "29", "1992", None)):
            c.answer("month", month)
            c.answer("day", day)
            c.answer("year", year)
            if refused:
                c.expect(refused)
        c.answer("screen display", "")
        c.expect("Your choice")
        c.send("\r")
        c.answer("Password: ", "quartz")
        c.answer("again", "quartz")
        c.expect("Change account settings")
        c.send("n")

        # The feedback: Enter at the title takes the offered one, and a text
        # thrown away asks again.
        c.expect("You must leave feedback to the sysop.")
        c.expect("Title: [New user feedback]")
        c.answer("Title: ", "")
        c.answer("/S=Save", "/A")
        c.expect("Abort: Confirm?")
        c.send("Y")
        c.expect("You must leave feedback to the sysop.")
        c.answer("Title: ", "")
        c.answer("/S=Save", "Hello from Ida")
        c.line("/S")
        c.expect("Attach a file to this email?")
        c.send("N")
        c.expect("Sent to SysOp.")
        c.wait_menu("MAIN")
        c.log_off()
    finally:
        c.close()
    assert board.wait_log("Ida Frost sent email to SysOp")
    ida = next(r for r in board.user_records() if userfile.text(r, *userfile.HANDLE) == "Ida Frost")
    birth = [userfile.i32(ida, o) for o in (660, 664, 668)]
    assert birth == [2, 29, 1992]
    assert mails(board) == [("New user feedback", 1)]
