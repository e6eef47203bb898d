"""End-to-end on the real server with netkit telnet: a reused account number
starts clean, a stale session's save does not bring back an old password,
and wrong passwords cost the guesser growing waits."""
import os
import re
import time

import pexpect

import userfile
from tarqboard import MENU_PROMPT, Board, Caller


def add_users(board, handles):
    """Appends plain level-10 accounts to USERS.DAT; returns their numbers."""
    path = board.path("DATA", "USERS.DAT")
    count = len(userfile.records(path))
    with open(path, "ab") as f:
        for i, handle in enumerate(handles):
            f.write(userfile.new_record(count + i + 1, handle))
    return list(range(count + 1, count + 1 + len(handles)))


def line_editor_for(board, number):
    """Turns the full-screen editor off for user `number` (the test types lines)."""
    path = board.path("DATA", "USERS.DAT")
    recs = [bytearray(r) for r in userfile.records(path)]
    rec = recs[number - 1]
    userfile.set_i32(rec, userfile.FLAGS, userfile.i32(rec, userfile.FLAGS) & ~userfile.FULL_SCREEN_EDITOR)
    with open(path, "wb") as f:
        f.write(b"".join(recs))


def test_a_reused_number_starts_clean():
    board = Board()
    try:
        assert add_users(board, ["Ann", "Ben", "Cat", "Dan"]) == [2, 3, 4, 5]
        line_editor_for(board, 1)
        os.makedirs(board.path("DATA", "ADDRBOOK"), exist_ok=True)
        with open(board.path("DATA", "ADDRBOOK", "5.TXT"), "wb") as f:
            f.write(b"Ann|a friend of Dan\r\n")
        # Cat (4) and Dan (5) voted in the first poll.
        with open(board.path("DATA", "VOTE1.DAT"), "wb") as f:
            f.write(b"\0\0\0\x02\x01")

        sysop = Caller(board)
        try:
            sysop.log_in_sysop()
            sysop.menu("E")
            sysop.wait_menu("EMAIL")
            sysop.menu("S")
            sysop.expect("Select: ")
            sysop.send("L")
            sysop.answer("Enter user name or number.", "5")
            sysop.answer("Title: ", "For Dan only")
            sysop.expect("/S=Save")
            sysop.line("the vault code is 1234")
            sysop.line("/S")
            # The sysop is also asked about an attachment and copies.
            while sysop.child.expect([re.escape(b"Attach a file"), re.escape(b"Send carbon-copies?"),
                                      MENU_PROMPT]) != 2:
                sysop.send("N")
            sysop.settle(0.2)
            sysop.menu("Q")
            sysop.wait_menu()
            # The user editor from the sysop menu: find user 5 and delete it.
            sysop.menu("S")
            sysop.wait_menu("SYSOP")
            sysop.menu("U")
            sysop.expect("Exit: ")
            sysop.send("/")
            sysop.answer("User number, handle or real name: ", "5")
            sysop.expect("User Editor - #5")
            sysop.expect("Exit: ")
            sysop.send("!")
            sysop.expect("Delete Dan")
            sysop.send("Y")
            sysop.expect("(deleted)")
            sysop.expect("Exit: ")
            sysop.send("Q")
            sysop.wait_menu("SYSOP")
            assert board.wait_log("User #5 Dan deleted")
        finally:
            sysop.close()
        assert not os.path.exists(board.path("DATA", "ADDRBOOK", "5.TXT"))
        with open(board.path("DATA", "VOTE1.DAT"), "rb") as f:
            assert f.read() == b"\0\0\0\x02\0", "Dan's vote is gone, Cat's stays"

        eve = Caller(board)
        try:
            eve.answer("Login: ", "new")
            eve.answer("Handle: ", "Eve")
            eve.answer("Real Name: ", "Eve")
            for field in ("Address:", "City:", "State:", "Zip Code:", "Voice Phone:", "Data Phone:"):
                eve.answer(field, "")
            for prompt, value in (("month", "7"), ("day", "14"), ("year", "1990")):
                eve.answer(prompt, value)
            eve.answer("screen display", "")
            eve.expect("Your choice")
            eve.send("\r")  # the character set guessed at connect
            eve.answer("Password: ", "quartz")
            eve.answer("again", "quartz")
            eve.expect("Your user # is 5.")
            eve.expect("Change account settings")
            eve.send("n")
            got = eve.child.expect([re.escape(b"new mail waiting"), MENU_PROMPT])
            assert got == 1, "the new account was offered the old account's mail"
            eve.menu("E")
            eve.wait_menu("EMAIL")
            eve.menu("R")
            eve.settle(1.0)
            assert "vault code" not in eve.text()
            assert "For Dan only" not in eve.text()
        finally:
            eve.close()
    finally:
        board.stop()


def test_a_stale_session_does_not_restore_the_issued_password():
    board = Board()
    try:
        a = Caller(board)
        b = Caller(board)
        try:
            # A stops at the forced change of the issued password.
            a.answer("Login: ", "SysOp")
            a.answer("Password: ", board.sysop_password)
            a.expect("choose your own")
            # B changes it, works and leaves.
            b.log_in("SysOp", board.sysop_password, "lantern")
            b.log_off()
        finally:
            b.close()
        a.close()  # A drops: its session ends and saves
        end = time.time() + 10
        while board.log().count("SysOp logged off") < 2 and time.time() < end:
            time.sleep(0.1)
        assert board.log().count("SysOp logged off") == 2

        c = Caller(board)
        try:
            c.answer("Login: ", "SysOp")
            c.answer("Password: ", board.sysop_password)
            c.expect("Invalid password.")
            c.answer("Login: ", "SysOp")
            c.answer("Password: ", "lantern")
            c.wait_menu()
        finally:
            c.close()
    finally:
        board.stop()


def test_wrong_passwords_wait_longer_each_time():
    board = Board()
    try:
        c = Caller(board)
        try:
            waits = []
            for _ in range(3):
                c.answer("Login: ", "SysOp")
                c.expect("Password: ")
                start = time.monotonic()
                c.line("wrong1")
                c.expect("Invalid password.")
                waits.append(time.monotonic() - start)
                failed_at = time.monotonic()
            # The first costs the check; then 0.5 s, then 1 s at least.
            assert waits[1] >= 0.45 and waits[2] >= 0.95, waits
            # A new connection from the same address waits as well: its
            # check comes 2 s after the third failure at the earliest.
            d = Caller(board)
            try:
                d.answer("Login: ", "SysOp")
                d.expect("Password: ")
                d.line("wrong2")
                d.expect("Invalid password.")
                assert time.monotonic() - failed_at >= 1.9
            finally:
                d.close()
        finally:
            c.close()
        log = board.log()
        assert log.count("Invalid password for SysOp from 127.0.0.1") == 4
        assert "WRONG" not in log.upper()
    finally:
        board.stop()
