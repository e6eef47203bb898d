"""The editor's database, network, colour, random-message and diagnostics
screens with real clients: tarqcfg in tmux panes of 80x24 and 80x25 on the
board a running server uses, and callers over netkit telnet who see the
changes without a restart."""
import os
import re
import shutil
import tempfile
import time

import pytest

from tarqboard import Board, Caller
from test_config_editor import Console, read_ini

TITLE_TAIL = "Tarquell Config"
RELOADED = "Configuration reloaded from TARQ.INI"


@pytest.fixture(scope="module")
def board():
    b = Board()
    yield b
    b.stop()


@pytest.fixture(scope="module")
def sysop(board):
    """Logged in before any change is saved, so everything it finds came without a restart."""
    c = Caller(board)
    c.log_in_sysop()
    yield c
    c.close()


def title_on_top(console, title, shown=None):
    """Waits for the screen whose first line is the title line (and that shows
    `shown`), and returns it."""
    screen = console.wait(shown or title)
    first = screen.splitlines()[0]
    assert title in first and TITLE_TAIL in first, screen
    return screen


def saved(console, board, reloads):
    """Q at the main menu saves; waits until the server has read the new file."""
    console.wait("TARQCFG Advanced")
    console.keys("Q")
    assert console.exit_status() == 0
    deadline = time.time() + 15
    while board.log().count(RELOADED) <= reloads:
        assert time.time() < deadline, board.log()
        time.sleep(0.1)


def test_bases_added_in_the_editor_are_used_at_once(board, sysop):
    cd = tempfile.mkdtemp(prefix="tarq-cd-")
    try:
        os.makedirs(os.path.join(cd, "Maps"))
        with open(os.path.join(cd, "Maps", "MAP.TXT"), "w") as f:
            f.write("the rivers of the valley\n")
        with open(os.path.join(cd, "Maps", "FILES.BBS"), "w") as f:
            f.write("MAP.TXT  A map of the rivers\n")
        reloads = board.log().count(RELOADED)
        console = Console(board.dir, 80, 24)
        try:
            console.wait("TARQCFG Advanced")
            console.keys("1")  # a form longer than 24 rows pages under its title
            screen = title_on_top(console, "Main Configuration")
            assert "Page 1/2" in screen and "System Log Size Limit" not in screen
            console.keys("+")
            title_on_top(console, "Main Configuration", "System Log Size Limit")
            console.keys("Q")
            console.wait("TARQCFG Advanced")

            console.keys("3")
            title_on_top(console, "Database Configuration")
            console.keys("2")
            screen = title_on_top(console, "Message Databases")
            assert "GENERAL" in screen
            console.keys("A")
            title_on_top(console, "Message Databases")
            console.wait("Select a field to change")
            for key, value in (("B", "RIVERS"), ("D", "River Talk")):
                console.keys(key, "C-u")
                console.typed(value)
                console.keys("Enter")
                console.wait(value)
            console.keys("F")
            console.typed("2")  # Max Entries: the pack keeps the newest two
            console.keys("Enter")
            console.keys("Q")
            screen = title_on_top(console, "Message Databases", "River Talk")
            assert "RIVERS" in screen
            console.keys("Q")
            title_on_top(console, "Database Configuration")
            console.keys("6")
            console.wait("each subdirectory becomes a file base")
            console.typed(cd)
            console.keys("Enter")
            screen = console.wait("1 file area(s) added.")
            assert f"Added MAPS -> {cd}/Maps" in screen
            console.keys("Enter")
            title_on_top(console, "Database Configuration", "6) CDROM")
            console.keys("Q")
            saved(console, board, reloads)
        finally:
            console.close()

        # The sysop, online all along, posts in the new message base...
        sysop.menu("M")
        sysop.wait_menu("MESSAGE")
        sysop.menu("]")
        sysop.wait_menu()
        assert "River Talk" in sysop.text()
        for n in (1, 2, 3):
            sysop.menu("P")
            sysop.answer("Title: ", f"Bend {n}")
            sysop.answer("To: ", "")
            # The line editor or the full-screen one: both take lines and /S.
            sysop.child.expect([re.escape(b"Twice/Menu"), re.escape(b"/S=Save")])
            sysop.line(f"The river bends a {n} time")
            sysop.line("/S")
            sysop.expect("Posted On")
            sysop.wait_menu()
        assert board.wait_log("posted #3 on River Talk")
        # ...and loads the new file area's folder into it, where a listing shows it.
        sysop.menu("Q")
        sysop.wait_menu("MAIN")
        sysop.menu("F")
        sysop.wait_menu("FILE")
        sysop.menu("]")
        sysop.wait_menu()
        sysop.menu("Y")
        sysop.answer("File Mask:", "")
        sysop.expect("Automatic Mode?")
        sysop.send("Y")
        sysop.expect("1 file(s) added to Maps")
        sysop.wait_menu()
        sysop.menu("F")
        sysop.answer("File Mask:", "")
        sysop.expect("A map of the rivers")
        sysop.send("Q")
        sysop.wait_menu()
        assert "MAP.TXT" in sysop.text()
        sysop.menu("Q")
        sysop.wait_menu("MAIN")
    finally:
        shutil.rmtree(cd, ignore_errors=True)


def test_pack_from_the_editor_while_a_caller_reads(board):
    reader = Caller(board)
    try:
        reader.sign_up("Rita Reed", "meadow")
        reader.menu("M")
        reader.wait_menu("MESSAGE")
        reader.menu("]")
        reader.wait_menu()
        reader.menu("R")
        reader.expect("Read: (1-3)")
        reader.send("1")
        reader.expect("The river bends a 1 time")
        reader.expect("[1/3]")

        console = Console(board.dir, 80, 25)
        try:
            console.wait("TARQCFG Advanced")
            console.keys("3")
            title_on_top(console, "Database Configuration")
            console.keys("5")
            screen = console.wait("Done.")
            assert "Packing..." in screen and "RIVERS: removed 1 of 3 record(s)" in screen, screen
            assert "GENERAL: " in screen and "EMAIL: " in screen
            console.keys("Enter")
            title_on_top(console, "Database Configuration")
            console.keys("Q")
            console.wait("TARQCFG Advanced")
            console.keys("Q")
            assert console.exit_status() == 0
        finally:
            console.close()
        assert board.wait_log("Database maintenance complete")

        # The reader goes on where it was: the oldest message went, the others are there.
        reader.send("\r")
        reader.expect("The river bends a 2 time")
        reader.send("\r")
        reader.expect("The river bends a 3 time")
        reader.send("Q")
        reader.wait_menu()
    finally:
        reader.close()


def test_colours_and_random_messages_reach_callers(board, sysop):
    reloads = board.log().count(RELOADED)
    console = Console(board.dir, 80, 24)
    try:
        console.wait("TARQCFG Advanced")
        console.keys("C")
        title_on_top(console, "Random Messages")
        console.keys("A")
        console.wait("Line 1:")
        console.typed("Owls hoot at midnight")
        console.keys("Enter", "Enter", "Enter")
        title_on_top(console, "Random Messages", "1. Owls hoot at midnight")
        console.keys("Q")

        console.keys("G")
        screen = title_on_top(console, "Heart Code (Ctrl-C) Colors")
        assert " Z)  Sample " in screen
        console.keys("1")
        for prompt, digit in (("Bold (0/1)", "1"), ("Foreground 0-7", "5"), ("Background 0-7", "4")):
            console.wait(prompt)
            console.typed(digit)
            console.keys("Enter")
        title_on_top(console, "Heart Code (Ctrl-C) Colors", " 1)  Sample  b1 f5 g4")
        console.keys("Q")

        console.keys("H")
        screen = title_on_top(console, "Diagnostics")
        bases = sum(1 for name in read_ini(board.path("TARQ.INI")).sections() if name.startswith("Base "))
        assert f"Users: {len(board.user_records())}" in screen and " Disk: " in screen
        assert f"Databases: {bases}" in screen
        assert screen.splitlines()[1].startswith(" Main ")
        console.keys("Enter")
        console.keys("7")
        screen = title_on_top(console, "Network Configuration")
        assert "QWK networks: 0" in screen
        console.keys("7")
        title_on_top(console, "QWK Network Status")
        console.wait("No QWK networks are defined.")
        console.keys("Enter")
        console.keys("Q")
        # The user editor keeps its title on a 24-row screen while a field is asked.
        console.wait("TARQCFG Advanced")
        console.keys("U")
        console.keys("m")
        screen = console.wait("Max time [")
        assert screen.splitlines()[0].startswith(" User Editor - #1"), screen
        console.keys("Enter")
        console.keys("Q")
        saved(console, board, reloads)
    finally:
        console.close()
    assert os.path.getsize(board.path("RANDOM.CFG")) == 210

    caller = Caller(board, ansi=True)
    try:
        caller.sign_up("Ava Ansi", "meadow")
        caller.menu("R")
        caller.expect("Owls hoot at midnight")
        # The caller's base colour is heart code 1: bold magenta on blue now.
        assert b"\x1b[0;1;35;44mOwls hoot at midnight" in caller.raw
    finally:
        caller.close()

    # kconfig over telnet opens the same screens, on the settings just saved.
    sysop.menu("S")
    sysop.wait_menu("SYSOP")
    sysop.menu("K")
    sysop.expect("TARQCFG Advanced")
    sysop.send("G")
    sysop.expect("Code to change")
    assert " 1)  Sample  b1 f5 g4" in sysop.text()
    sysop.send("Q")
    sysop.expect("TARQCFG Advanced")
    sysop.send("3")
    sysop.expect("6) CDROM/HardDrive Auto-SetUp")
    sysop.send("Q")
    sysop.expect("TARQCFG Advanced")
    sysop.send("X")
    sysop.wait_menu("SYSOP")
