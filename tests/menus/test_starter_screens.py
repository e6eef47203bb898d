"""End-to-end: the starter board on an 80x24 terminal, through netkit telnet
with pyte drawing the screen. Each caller's screens list what that caller may
use, a command's short result stays readable above the menu drawn after it,
and the screens come out right on a UTF-8 terminal as on a CP437 one; text a
caller typed in one character set reaches another caller's screen as
characters, never as terminal controls."""
import os

import pytest

from tarqboard import Board, Caller

RECORD = 432


@pytest.fixture(scope="module")
def board():
    b = Board()
    yield b
    b.stop()


def titles(board, store):
    folder = next((n for n in os.listdir(board.dir) if n.upper() == "DB"), "DB")
    data = open(board.path(folder, store + ".IDX"), "rb").read()
    return [data[i + 8:i + 89].split(b"\0")[0] for i in range(0, len(data) - RECORD + 1, RECORD)]


def typed(caller, text):
    """What the caller's terminal sends for `text` (bytes go as they are)."""
    return text if isinstance(text, bytes) else text.encode(caller.charset or "latin-1")


def post(caller, title, text):
    caller.menu("P")
    caller.expect("Title: ")
    caller.send(typed(caller, title) + b"\r")
    caller.answer("To: [All] ", "")
    caller.child.expect([rb"Twice/Menu", rb"/S=Save"])
    caller.send(typed(caller, text) + b"\r")
    caller.line("/S")
    caller.expect("Posted On")
    caller.wait_menu("MESSAGE")


def test_utf8_caller_screens_and_results_at_80x24(board):
    uma = Caller(board, charset="utf-8", ansi=True)
    try:
        uma.sign_up("Uma Vale", "quartz")
        screen = uma.text()
        # CP437 art drawn as box characters; no entry the caller cannot use.
        assert "╔═" in screen and "═╗" in screen and "║ (M) Message areas" in screen
        assert "(S)" not in screen
        uma.menu("M")
        uma.wait_menu("MESSAGE")
        screen = uma.text()
        assert "Message Areas" in screen and "(V)" not in screen
        assert "(MESSAGE) Time left" in screen  # the whole menu and its prompt on one screen

        # Short results stay on the screen above the menu drawn after them.
        uma.menu("N")
        uma.expect("Scan all topic areas?")
        uma.send("Y")
        uma.wait_menu("MESSAGE")
        screen = uma.text()
        assert "Nothing New On General" in screen and "Message Areas" in screen, screen

        post(uma, "Café at 5 €", "Bring a ¢")
        screen = uma.text()
        assert "Posted On General." in screen and "Message Areas" in screen, screen
        # What CP437 has is stored as CP437; the euro sign is not in it.
        assert titles(board, "GENERAL")[-1] == b"Caf\x82 at 5 ?"

        uma.menu("R")
        uma.expect("S)earch")
        uma.send("S")
        uma.answer("Search: ", "zebra")
        uma.wait_menu("MESSAGE")
        screen = uma.text()
        assert 'No message matches "zebra".' in screen and "Message Areas" in screen, screen
        uma.log_off()
    finally:
        uma.close()


def test_cp437_caller_screens_and_the_sysop_entries(board):
    pc = Caller(board, charset="cp437", ansi=True)
    try:
        pc.sign_up("Per Cole", "quartz")
        screen = pc.text()
        assert "╔═" in screen and "║ (M) Message areas" in screen and "(S)" not in screen
        assert b"\xc9\xcd" in pc.raw  # sent as CP437 bytes
        pc.log_off()
    finally:
        pc.close()

    sysop = Caller(board, charset="utf-8", ansi=True)
    try:
        sysop.log_in_sysop()
        assert "(S) Sysop tools" in sysop.text()
        sysop.menu("M")
        sysop.wait_menu("MESSAGE")
        assert "(V) Networked posts to validate" in sysop.text()
        sysop.menu("Q")
        sysop.wait_menu("MAIN")
        sysop.menu("E")
        sysop.wait_menu("EMAIL")
        assert "(A) Read all email on the board" in sysop.text()
        sysop.menu("Q")
        sysop.wait_menu("MAIN")
        sysop.log_off()
    finally:
        sysop.close()


def test_c1_bytes_reach_a_utf8_screen_as_characters(board):
    # A PC terminal can type bytes 0x80-0x9F; 0x9B is CSI to a terminal that
    # takes them for C1 controls ("0x9B 2 J" would clear the screen).
    pc = Caller(board, charset="cp437", ansi=True)
    try:
        pc.expect("Login: ")
        pc.send(b"\x9b2J\r")
        pc.expect("Unknown user.")
        pc.sign_up("Pia Rand", "quartz")
        pc.menu("M")
        pc.wait_menu("MESSAGE")
        post(pc, b"Wipe \x9b2J\x9bH\x9d0;owned\x07", b"\x9b2J body")
        pc.log_off()
    finally:
        pc.close()
    assert "Unknown user '\\x9B2J' from 127.0.0.1" in board.log()

    reader = Caller(board, charset="utf-8", ansi=True)
    try:
        reader.sign_up("Rex Lowe", "quartz")
        reader.menu("M")
        reader.wait_menu("MESSAGE")
        start = len(reader.raw)
        reader.menu("R")
        reader.expect("S)earch")
        reader.send("S")
        reader.answer("Search: ", "Wipe")
        reader.expect("Continue search?")
        screen = reader.text()
        assert "Wipe ¢2J¢H¥0;owned" in screen and "¢2J body" in screen, screen
        assert "Title:" in screen  # nothing cleared the header away
        # Valid UTF-8 all through, and not one C1 control in it.
        decoded = reader.raw[start:].decode("utf-8")
        assert not any(0x80 <= ord(ch) <= 0x9F for ch in decoded)
        reader.send("N")
        reader.wait_menu("MESSAGE")
        reader.log_off()
    finally:
        reader.close()
