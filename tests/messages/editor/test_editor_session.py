"""End-to-end: the sysop edits text files with `editfile` (key E of the starter SYSOP menu) through netkit
telnet; pyte renders the full-screen editor as the caller sees it."""
import os
import time

import pytest
from tarqboard import Board, Caller

TEXT = "The quick brown fox jumps over the lazy dog and keeps running across the wide field"


@pytest.fixture(scope="module")
def board():
    b = Board()
    yield b
    b.stop()


def open_editor(board, name, rows=24, cols=80):
    caller = Caller(board, rows=rows, cols=cols)
    caller.log_in_sysop()
    caller.menu("S")
    caller.wait_menu("SYSOP")
    caller.menu("E")
    caller.answer("Edit file: ", name)
    return caller


def wait_screen(caller, predicate, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        if predicate(caller.screen.display):
            return True
        caller.settle(0.1)
    return False


def escape_menu(caller, key):
    # Two separate Escapes: one sequence could read as the start of a cursor key.
    caller.send("\x1b")
    time.sleep(0.3)
    caller.send("\x1b")
    caller.expect("C)ontinue:")
    caller.send(key)


def row(caller, n):
    return caller.screen.display[n - 1].rstrip()


@pytest.mark.parametrize("rows,cols", [(24, 80), (50, 132)])
def test_screen_layout_wrap_and_save(board, rows, cols):
    name = f"NOTE{rows}.TXT"
    caller = open_editor(board, name, rows, cols)
    try:
        assert wait_screen(caller, lambda d: d[rows - 1].startswith("Line 1/1  Col 1  Ins")), caller.text()
        assert row(caller, 1) == f"{name} [ESC] Twice/Menu ^Z=Help"
        assert row(caller, 2) == "-" * 80
        caller.send(TEXT)
        assert wait_screen(caller, lambda d: d[rows - 1].startswith("Line 2/2  Col 6  Ins")), caller.text()
        # Wrapped at 79 columns at the last blank, whatever the caller's width.
        assert row(caller, 3) == TEXT[:TEXT.rindex(" ")]
        assert row(caller, 4) == "field"
        assert (caller.screen.cursor.y, caller.screen.cursor.x) == (3, 5)
        for r in range(5, rows):
            assert row(caller, r) == "", r
        escape_menu(caller, "S")
        caller.expect("Saved ")
        caller.wait_menu("SYSOP")
        assert board.text(name) == TEXT[:TEXT.rindex(" ")] + "\r\nfield\r\n"
    finally:
        caller.close()


def test_window_resize_redraws_for_the_new_size(board):
    caller = open_editor(board, "RESIZE.TXT")
    try:
        assert wait_screen(caller, lambda d: d[23].startswith("Line 1/1  Col 1  Ins")), caller.text()
        for n in range(1, 31):
            caller.send(f"line {n}\r")
        assert wait_screen(caller, lambda d: d[23].startswith("Line 31/31  Col 1  Ins")), caller.text()
        # Taller: the status line moves to the new last row and more of the text shows above the cursor.
        caller.resize(40, 80)
        assert wait_screen(caller, lambda d: d[39].startswith("Line 31/31  Col 1  Ins")), caller.text()
        assert row(caller, 1) == "RESIZE.TXT [ESC] Twice/Menu ^Z=Help"
        assert row(caller, 3) == "line 1"
        assert (caller.screen.cursor.y, caller.screen.cursor.x) == (32, 0)
        # Shorter: the cursor line stays in view.
        # (pyte keeps the bottom rows on a shrink, so wait for the redraw's first text row.)
        caller.resize(20, 80)
        assert wait_screen(caller, lambda d: d[2].rstrip() == "line 15"), caller.text()
        assert wait_screen(caller, lambda d: d[19].startswith("Line 31/31  Col 1  Ins")), caller.text()
        assert row(caller, 18) == "line 30"
        assert caller.screen.cursor.y == 18
        escape_menu(caller, "A")
        caller.expect("Abort: Confirm?")
        caller.send("Y")
        caller.wait_menu("SYSOP")
    finally:
        caller.close()


def test_existing_file_edited_in_place(board):
    with open(board.path("EXIST.TXT"), "wb") as f:
        f.write(b"first line\r\nsecond line\r\n")
    caller = open_editor(board, "EXIST.TXT")
    try:
        assert wait_screen(caller, lambda d: d[23].startswith("Line 2/2  Col 12  Ins")), caller.text()
        assert row(caller, 3) == "first line"
        assert row(caller, 4) == "second line"
        caller.send("\x1b[A")            # Up: the cursor keeps its column, clipped to the shorter line
        assert wait_screen(caller, lambda d: d[23].startswith("Line 1/2  Col 11  Ins")), caller.text()
        caller.send("\x1b[H!\x1b[2~X")   # Home, "!", Insert (overwrite), "X"
        assert wait_screen(caller, lambda d: d[2].startswith("!Xirst line") and "Ovr" in d[23]), caller.text()
        caller.send("\x19")              # Ctrl-Y cuts the line
        assert wait_screen(caller, lambda d: d[2].startswith("second line") and d[3].strip() == ""), caller.text()
        escape_menu(caller, "S")
        caller.expect("Saved ")
        caller.wait_menu("SYSOP")
        assert board.text("EXIST.TXT") == "second line\r\n"
    finally:
        caller.close()


def test_abort_keeps_the_file(board):
    with open(board.path("KEEP.TXT"), "wb") as f:
        f.write(b"unchanged\r\n")
    caller = open_editor(board, "KEEP.TXT")
    try:
        assert wait_screen(caller, lambda d: d[23].startswith("Line 1/1")), caller.text()
        caller.send("more text")
        escape_menu(caller, "A")
        caller.expect("Abort: Confirm?")
        caller.send("Y")
        caller.wait_menu("SYSOP")
        assert board.text("KEEP.TXT") == "unchanged\r\n"
    finally:
        caller.close()


def test_too_long_file_is_refused(board):
    content = "".join(f"line {i}\r\n" for i in range(250))
    with open(board.path("LONG.TXT"), "wb") as f:
        f.write(content.encode())
    caller = open_editor(board, "LONG.TXT")
    try:
        caller.expect("more than 200 lines")
        caller.wait_menu("SYSOP")
        assert board.text("LONG.TXT") == content
    finally:
        caller.close()


def test_pasted_10k_stays_whole(board):
    """Lines of 10 KB pasted at once: every word arrives, wrapped into lines of at most 79 columns."""
    words = " ".join(f"w{i:04d}" for i in range(1700))  # about 10 KB, no line break
    caller = open_editor(board, "PASTE.TXT")
    try:
        assert wait_screen(caller, lambda d: d[23].startswith("Line 1/1")), caller.text()
        start = time.time()
        caller.send(words)
        last = words.split()[-1]
        assert wait_screen(caller, lambda d: any(last in line for line in d), timeout=30), caller.text()
        elapsed = time.time() - start
        escape_menu(caller, "S")
        caller.expect("Saved ")
        caller.wait_menu("SYSOP")
        saved = board.text("PASTE.TXT").split("\r\n")
        assert saved[-1] == ""
        assert all(len(line) <= 79 for line in saved)
        assert " ".join(saved[:-1]) == words
        print(f"10 KB paste shown in {elapsed:.2f} s")
    finally:
        caller.close()
