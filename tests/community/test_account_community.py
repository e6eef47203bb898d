"""End-to-end with netkit telnet: a caller's own account settings (password,
ANSI, page length, expert mode) and the community services between callers
(voting, the time bank, who is online, one-line notices)."""
import re

import pexpect

import userfile
from tarqboard import Board, Caller, sign_up_dialogue

POLL = {"Poll 1": {"Question": "Tea or coffee?", "SL": "1", "Answer1": "Tea", "Answer2": "Coffee"},
        "Main": {"AutoCheckPolls": "0"}}


def record_of(board, handle):
    for rec in board.user_records():
        if userfile.text(rec, *userfile.HANDLE) == handle:
            return rec
    raise AssertionError(f"no account {handle}")


def sign_up_changing_settings(caller, handle, password):
    """Signs up and answers yes to changing the account settings, where the
    caller picks the line editor before going on."""
    sign_up_dialogue(caller, handle, password)
    caller.send("Y")
    caller.expect(f"{handle}'s user account defaults")
    caller.expect("Q. Quit")
    caller.send("9")
    caller.expect(re.compile(rb"Full Screen Editor\s+\[\S*Off"))
    caller.expect("Q. Quit")
    caller.send("Q")
    caller.wait_menu("MAIN")


def open_account_settings(caller):
    caller.menu("A")
    caller.wait_menu("ACCOUNT")
    caller.menu("S")
    caller.expect("Q. Quit")
    caller.settle(0.2)


def test_a_caller_changes_the_own_account_settings():
    board = Board()
    try:
        a = Caller(board, ansi=True)
        try:
            a.sign_up("Mira Lune", "quartz")
            open_account_settings(a)
            assert "Mira Lune's user account defaults" in a.text()

            # The password: the current one first, then the new one twice.
            a.send("4")
            a.answer("Enter Current Password:", "wrong")
            a.expect("Password change aborted.")
            a.expect("Q. Quit")
            a.send("4")
            a.answer("Enter Current Password:", "quartz")
            a.answer("Enter New Password:", "garnet")
            a.answer("Verify New Password:", "garnet")
            a.expect("Password changed.")
            a.expect("Q. Quit")
            a.settle(0.2)

            # ANSI off: the settings screen comes back without escape codes.
            a.send("1")
            a.expect("5) Quixgram")
            a.settle(0.2)
            before = len(a.raw)
            a.send("1")
            a.expect("Q. Quit")
            a.settle(0.3)
            plain = a.raw[before:]
            assert b"Video Mode          [ASCII]" in plain
            assert b"\x1b[" not in plain
            # And on again.
            a.send("1")
            a.expect("5) Quixgram")
            a.settle(0.2)
            before = len(a.raw)
            a.send("2")
            a.expect("Q. Quit")
            a.settle(0.3)
            assert b"\x1b[" in a.raw[before:]
            assert "Video Mode          [ANSI]" in a.text()

            # Expert mode on, then ten lines a page: the settings screen pauses now.
            a.send("2")
            a.expect(re.compile(rb"Expert Mode\s+\[\S*On"))
            a.expect("Q. Quit")
            a.settle(0.2)
            a.send("3")
            a.answer("Page Breaks", "10")
            a.expect("[PAUSE]")
            a.send("\r")
            a.expect("Q. Quit")
            a.settle(0.2)
            before = len(a.raw)
            a.send("Q")
            a.wait_menu("ACCOUNT")
            # An expert gets the prompt without the menu screen.
            assert b"Your Account and Callers" not in a.raw[before:]
            a.log_off()
        finally:
            a.close()
        rec = record_of(board, "Mira Lune")
        assert userfile.i32(rec, dict(userfile.INT_FIELDS)["page_length"]) == 10
        assert userfile.i32(rec, dict(userfile.INT_FIELDS)["video_mode"]) == 1
        assert userfile.i32(rec, userfile.FLAGS) & (1 << 23)
        assert "garnet" not in board.log().lower()

        # The new password logs in; the expert's main menu comes without its screen.
        b = Caller(board, ansi=True)
        try:
            b.log_in("Mira Lune", "garnet")
            assert "Message areas" not in b.text()
        finally:
            b.close()
        c = Caller(board, ansi=True)
        try:
            c.answer("Login: ", "Mira Lune")
            c.answer("Password: ", "quartz")
            c.expect("Invalid password")
        finally:
            c.close()
    finally:
        board.stop()


def test_callers_vote_bank_time_see_each_other_and_send_notices():
    board = Board(ini=POLL)
    callers = []
    try:
        for handle in ("Ann Ash", "Ben Birch"):
            caller = Caller(board, ansi=True)
            callers.append(caller)
            caller.sign_up(handle, "secret")
        callers.append(Caller(board, ansi=True))
        sign_up_changing_settings(callers[-1], "Cai Cedar", "secret")
        assert not userfile.i32(record_of(board, "Cai Cedar"), userfile.FLAGS) & userfile.FULL_SCREEN_EDITOR
        ann, ben, cai = callers
        ben.menu("A")
        ben.wait_menu("ACCOUNT")

        ann.menu("A")
        ann.wait_menu("ACCOUNT")
        # The voting booth: vote Coffee, see it counted.
        ann.menu("V")
        ann.expect("Tea or coffee?")
        ann.expect("Q)uit: ")
        ann.send("V")
        ann.expect("Select (1-1)")
        ann.send("1")
        ann.expect("Your vote (1-2): ")
        ann.send("2")
        ann.expect(re.compile(rb"Coffee\s+1\s+100%"))
        ann.expect("Q)uit: ")
        ann.send("Q")
        ann.wait_menu("ACCOUNT")

        # The time bank: deposit five minutes and take them out again.
        ann.menu("T")
        ann.expect("W)ithdraw Q)uit: ")
        ann.send("D")
        ann.answer("Amount to deposit?", "5")
        ann.expect("5 minutes deposited.")
        ann.expect("You have 5 deposited.")
        assert userfile.i32(record_of(board, "Ann Ash"), dict(userfile.INT_FIELDS)["time_bank"]) == 5
        ann.expect("W)ithdraw Q)uit: ")
        ann.send("W")
        ann.answer("Amount to withdraw?", "5")
        ann.expect("5 minutes withdrawn.")
        ann.expect("W)ithdraw Q)uit: ")
        ann.send("Q")
        ann.wait_menu("ACCOUNT")
        assert userfile.i32(record_of(board, "Ann Ash"), dict(userfile.INT_FIELDS)["time_bank"]) == 0

        # Who is online: both other callers, and what they are doing.
        ann.menu("W")
        ann.wait_menu("ACCOUNT")
        screen = ann.text()
        assert re.search(r"\d+\s+\d+\s+Ben Birch\s", screen), screen
        assert re.search(r"\d+\s+\d+\s+Cai Cedar\s", screen), screen

        # A notice reaches Ben at his menu prompt at once; codes in it stay text.
        ann.menu("N")
        ann.answer("Send a notice to", "Ben Birch")
        ann.answer("Notice: ", "tea at four? %handle")
        ann.expect("Notice sent.")
        ben.expect("Notice from Ann Ash:")
        ben.expect("tea at four? %handle")
        ann.wait_menu("ACCOUNT")
        for caller in callers:
            caller.log_off()
    finally:
        for caller in callers:
            caller.close()
        board.stop()
