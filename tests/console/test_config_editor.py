"""The sysop's editors with real clients: tarqcfg in a tmux pane driven by
send-keys, and kconfig over netkit telnet."""
import configparser
import os
import re
import subprocess
import tempfile
import time

import pytest

from tarqboard import Board, Caller, tarqcfg_in_terminal
from tmuxpane import TmuxPane
from userfile import RECORD, i32, new_record, text

BUILD = os.environ.get("TARQ_BUILD_DIR", "build")
TARQCFG = os.path.join(BUILD, "tarqcfg")


def read_ini(path):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    with open(path, encoding="latin-1") as f:
        ini.read_string(f.read())
    return ini


class Console(TmuxPane):
    """tarqcfg in a tmux pane of its own server."""

    def __init__(self, folder, cols=80, rows=25):
        self.folder = folder
        self.stty_before = os.path.join(folder, "stty-before")
        self.stty_after = os.path.join(folder, "stty-after")
        self.done = os.path.join(folder, "editor-done")
        for old in (self.done, self.stty_before, self.stty_after):
            if os.path.exists(old):
                os.remove(old)
        script = (f"stty -a > {self.stty_before}; {os.path.abspath(TARQCFG)} /DIR {folder}; "
                  f"echo $? > {self.done}; stty -a > {self.stty_after}; sleep 60")
        super().__init__(script, self.done, cols, rows)

    def cursor(self):
        x, y = self.tmux("display-message", "-p", "-t", "0", "#{cursor_x},#{cursor_y}").strip().split(",")
        return int(x) + 1, int(y) + 1  # 1-based column and row

    def wait_cursor(self, position, timeout=10):
        """Waits until the cursor stands at (column, row), 1-based."""
        end = time.time() + timeout
        while self.cursor() != position:
            assert time.time() < end, (self.cursor(), position, self.screen())
            time.sleep(0.05)

    def ended(self):
        return os.path.exists(self.done) and open(self.done).read().strip() != ""


@pytest.fixture
def board():
    folder = tempfile.mkdtemp(prefix="tarq-cfg-")
    # The first run creates the board and user 1 (its editor is left at once).
    assert tarqcfg_in_terminal(folder)[0] == 0
    yield folder
    subprocess.run(["rm", "-rf", folder])


@pytest.fixture
def console(board):
    c = Console(board)
    c.wait("TARQCFG Advanced")
    yield c
    c.close()


def ini_path(folder):
    return os.path.join(folder, "TARQ.INI")


def test_change_and_save_reaches_the_file(console, board):
    console.wait_cursor((24, 3))  # on the first item
    console.keys("Down")
    console.wait_cursor((24, 4))
    console.keys("Up", "Enter")  # Main Configuration
    console.wait("Select a field to change")
    console.keys("A", "C-u")
    console.typed("Owl Roost")
    console.keys("Enter")
    console.wait("Owl Roost")
    console.keys("Q")
    console.wait("(unsaved changes)")
    console.keys("2")  # the channel form from the bar by its key
    console.wait("Number of Telnet Channels")
    console.keys("B")
    console.typed("100")
    console.keys("Enter", "Q")
    console.wait("TARQCFG Advanced")
    console.keys("Q")
    assert console.exit_status() == 0
    ini = read_ini(ini_path(board))
    assert ini["Main"]["BBSName"] == "Owl Roost"
    assert ini["Telnet"]["Nodes"] == "64"
    assert os.stat(ini_path(board)).st_mode & 0o777 == 0o600
    # The terminal is left exactly as it was found.
    assert open(console.stty_before).read() == open(console.stty_after).read()


def test_discard_leaves_the_file_alone(console, board):
    before = open(ini_path(board), "rb").read()
    console.keys("1")
    console.wait("Select a field to change")
    console.keys("J", "Q")  # Allow Handles flips
    console.wait("(unsaved changes)")
    console.keys("X")
    console.wait("Discard changes")
    console.keys("y")
    assert console.exit_status() == 0
    assert open(ini_path(board), "rb").read() == before


def test_list_add_move_delete(console, board):
    console.keys("8")  # Events: one built-in entry
    console.wait("Q)uit:")
    console.keys("A")
    console.wait("Select a field to change")
    console.keys("Q")
    screen = console.wait("Q)uit:")
    assert "2. 04:00  KCLEANDB" in screen
    console.keys("M", "2", "Enter", "1", "Enter")
    screen = console.wait("1. 04:00  KCLEANDB")
    assert "2. 05:00  KCLEANDB /SUPERCLEAN" in screen
    console.keys("Q")
    console.wait("TARQCFG Advanced")
    console.keys("Q")
    assert console.exit_status() == 0
    ini = read_ini(ini_path(board))
    assert ini["Event 1"]["Command"] == "KCLEANDB"
    assert ini["Event 2"]["Command"] == "KCLEANDB /SUPERCLEAN"

    again = Console(board)
    try:
        again.wait("TARQCFG Advanced")
        again.keys("8")
        again.wait("Q)uit:")
        again.keys("D", "1", "Enter")
        again.wait("Really delete")
        again.keys("y")
        screen = again.wait("Q)uit:")
        assert "KCLEANDB /SUPERCLEAN" in screen and "04:00" not in screen
        again.keys("Q")
        again.wait("TARQCFG Advanced")
        again.keys("Q")
        assert again.exit_status() == 0
    finally:
        again.close()
    ini = read_ini(ini_path(board))
    assert ini["Event 1"]["Command"] == "KCLEANDB /SUPERCLEAN"
    assert "Event 2" not in ini


def test_bad_input_is_refused_or_clamped(console, board):
    console.keys("S")  # Security: an int field
    console.wait("Select a field to change")
    console.keys("A")
    console.typed("12345678901234")  # longer than the 10-character line
    console.keys("Enter")
    screen = console.wait("Select a field to change")
    assert re.search(r"SL: Autopost\s+1234567890", screen)
    console.keys("G")
    console.typed("abc")
    console.keys("Enter")
    screen = console.wait("Select a field to change")
    assert re.search(r"New User Security Level\s+0\b", screen)
    # Signal keys are keys here: the editor stays and answers the next key.
    console.keys("C-c", "C-z", "C-\\")
    console.keys("Q")
    console.wait("TARQCFG Advanced")
    assert not console.ended()
    console.keys("X")
    console.wait("Discard changes")
    console.keys("y")
    assert console.exit_status() == 0


@pytest.mark.parametrize("cols,rows,shown", [(60, 20, "TARQ Configuration Main Menu"),
                                            (200, 60, "TARQCFG Advanced")])
def test_odd_window_sizes_still_work(board, cols, rows, shown):
    c = Console(board, cols, rows)
    try:
        c.wait(shown)
        c.keys("1")
        c.wait("Select a field to change")
        c.keys("Q")
        c.wait(shown)
        c.keys("X")
        assert c.exit_status() == 0
    finally:
        c.close()


def test_window_resize_redraws_for_the_new_size(board):
    c = Console(board)
    try:
        c.wait("TARQCFG Advanced")
        # Too small for the bar menu: the plain one takes its place at once, no key needed.
        c.tmux("resize-window", "-t", "0", "-x", "60", "-y", "20")
        c.wait("TARQ Configuration Main Menu")
        c.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
        c.wait("TARQCFG Advanced")
        # A form is drawn again for the new width.
        c.keys("1")
        c.wait("Select a field to change")
        c.tmux("resize-window", "-t", "0", "-x", "100", "-y", "30")
        end = time.time() + 10
        while "Select a field to change" not in c.screen() or len(c.screen().splitlines()[0]) > 80:
            assert time.time() < end, c.screen()
            time.sleep(0.1)
        c.keys("Q")
        c.wait("TARQCFG Advanced")
        c.keys("X")
        assert c.exit_status() == 0
    finally:
        c.close()


def test_user_editor_edits_validates_and_deletes(board):
    users = os.path.join(board, "DATA", "USERS.DAT")
    with open(users, "ab") as f:
        f.write(new_record(2, "Dora"))
    c = Console(board)
    try:
        c.wait("TARQCFG Advanced")
        c.keys("U")
        c.wait("User Editor - #1")
        c.keys("+")
        c.wait("User Editor - #2")
        c.keys("m")
        c.typed("45")
        c.keys("Enter")
        c.wait("MaxTime          45")
        rec = open(users, "rb").read()[RECORD:2 * RECORD]
        assert i32(rec, 248) == 45 and text(rec, 4, 41) == "Dora"
        c.keys("V")
        c.wait("Preset:")
        c.keys("3")
        c.wait("Security Level   70")
        rec = open(users, "rb").read()[RECORD:2 * RECORD]
        assert (i32(rec, 244), i32(rec, 248)) == (70, 90)
        c.keys("!")
        c.wait("Delete Dora")
        c.keys("y")
        c.wait("(deleted)")
        rec = open(users, "rb").read()[RECORD:2 * RECORD]
        assert i32(rec, 0) == 2 and rec[4:] == bytes(RECORD - 4)
        c.keys("-")  # user 1 cannot be deleted
        c.wait("User Editor - #1")
        c.keys("!")
        c.wait("cannot be deleted")
        c.keys("Enter")
        c.keys("Q")
        c.wait("TARQCFG Advanced")
        c.keys("Q")
        assert c.exit_status() == 0
    finally:
        c.close()
    data = open(users, "rb").read()
    assert len(data) == 2 * RECORD
    assert text(data, 4, 41) == "SysOp"


def test_kconfig_over_telnet():
    board = Board()
    try:
        sysop = Caller(board)
        sysop.log_in_sysop()
        sysop.menu("S")
        sysop.wait_menu("SYSOP")
        sysop.menu("K")
        sysop.expect("TARQCFG Advanced")
        sysop.send("X")
        sysop.wait_menu("SYSOP")
        sysop.log_off()

        caller = Caller(board)
        caller.sign_up("Plain Jane", "meadow")
        caller.menu("S")  # the sysop menu is above this caller
        caller.settle(0.5)
        caller.menu("K")
        caller.settle(0.5)
        assert "TARQCFG" not in caller.text()
        caller.log_off()
    finally:
        board.stop()


def test_tarqcfg_save_reaches_the_running_server_and_an_older_kconfig_keeps_it():
    board = Board()
    console = None
    try:
        sysop = Caller(board)
        sysop.log_in_sysop()
        sysop.menu("S")
        sysop.wait_menu("SYSOP")
        sysop.menu("K")
        sysop.expect("TARQCFG Advanced")

        # tarqcfg on the same board saves a new name while kconfig is open.
        console = Console(board.dir)
        console.wait("TARQCFG Advanced")
        console.keys("1")
        console.wait("Select a field to change")
        console.keys("A", "C-u")
        console.typed("Owl Roost")
        console.keys("Enter")
        console.wait("Owl Roost")
        console.keys("Q")
        console.wait("(unsaved changes)")
        console.keys("Q")
        assert console.exit_status() == 0
        assert board.wait_log("Configuration reloaded from TARQ.INI (TARQ.INI changed)"), board.log()

        # kconfig's copy is older than the file: its save says so and writes nothing.
        sysop.send("2")
        sysop.expect("Select a field")
        sysop.send("D")
        sysop.expect("Max Connections per IP: ")
        sysop.line("3")
        sysop.expect("Select a field")
        sysop.send("Q")
        sysop.expect("TARQCFG Advanced")
        sysop.send("Q")
        sysop.expect("changed by another program")
        ini = read_ini(ini_path(board.dir))
        assert ini["Main"]["BBSName"] == "Owl Roost"
        assert ini["Telnet"]["MaxPerIP"] == "0"

        # Leaving without saving and opening again shows tarqcfg's save.
        sysop.expect("[PAUSE]")
        sysop.send(" ")
        sysop.expect("TARQCFG Advanced")
        sysop.send("X")
        sysop.expect("Discard changes")
        sysop.send("Y")
        sysop.wait_menu("SYSOP")
        sysop.menu("K")
        sysop.expect("TARQCFG Advanced")
        sysop.send("1")
        sysop.expect("Owl Roost")
        sysop.close()
    finally:
        if console:
            console.close()
        board.stop()
