"""The WFC console with real peers: tarq in a tmux pane (80x25) driven by
send-keys, netkit telnet callers beside it."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import pexpect
import pytest

from tarqboard import BUILD, Caller, _first_run_template, edit_ini
from tmuxpane import TmuxPane

TARQ = os.path.join(BUILD, "tarq")

STRINGS = ("Strings of the test board\r\n"
           "~1 Logon greeting\r\n"
           "Please enter your handle or user number.\r\n"
           "Enter NEW if you are a new user.\r\n"
           "~0\r\n")


def text_path(folder):
    for line in open(os.path.join(folder, "TARQ.INI"), encoding="latin-1"):
        key, _, value = line.strip().partition("=")
        if key.strip().lower() == "text":
            value = value.strip()
            return value if value.startswith("/") else os.path.join(folder, value)
    return os.path.join(folder, "TEXT")


class ConsoleBoard(TmuxPane):
    """tarq with its WFC console in a tmux pane of its own server."""

    def __init__(self, nodes=4):
        self.dir = tempfile.mkdtemp(prefix="tarq-wfc-")
        template, _ = _first_run_template()
        shutil.copytree(template, self.dir, dirs_exist_ok=True)
        os.remove(os.path.join(self.dir, "TARQ.PID"))  # the template's run named itself there
        edit_ini(os.path.join(self.dir, "TARQ.INI"),
                 {"Telnet": {"MaxPerIP": "0"}, "Main": {"BBSName": "Owl Roost", "SysopAvailable": "1"}})
        folder = text_path(self.dir)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "DEFAULT.S"), "w", newline="") as f:
            f.write(STRINGS)
        self.before = os.path.join(self.dir, "stty-before")
        self.after = os.path.join(self.dir, "stty-after")
        self.done = os.path.join(self.dir, "tarq-done")
        script = (f"stty -a > {self.before}; {os.path.abspath(TARQ)} /DIR {self.dir} /PORT 0 /NODES {nodes}; "
                  f"echo $? > {self.done}; stty -a > {self.after}; sleep 60")
        super().__init__(script, self.done, prefix="tarq-wfc-")
        self.port, self.pid = self._wait_started()

    def _wait_started(self, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            try:
                text = open(os.path.join(self.dir, "TARQ.PID")).read()
            except FileNotFoundError:
                text = ""
            m = re.search(r"pid (\d+), telnet port (\d+)", text)
            if m:
                return int(m.group(2)), int(m.group(1))
            time.sleep(0.1)
        raise AssertionError("tarq did not start:\n" + self.screen())

    def choose_channel(self, key, question, channel):
        """A console key that asks for a channel: the key, its question, the answer."""
        self.keys(key)
        self.wait(question)
        self.typed(str(channel))
        self.keys("Enter")

    def wait_gone(self, text, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            if text not in self.screen():
                return
            time.sleep(0.1)
        raise AssertionError(f"{text!r} still on the console:\n{self.screen()}")

    def log(self):
        with open(os.path.join(self.dir, "DATA", "BBS.LOG"), encoding="latin-1") as f:
            return f.read()

    def running(self):
        try:
            os.kill(self.pid, 0)
            return True
        except ProcessLookupError:
            return False

    def close(self):
        super().close()
        if self.running():
            os.kill(self.pid, signal.SIGTERM)
            end = time.time() + 15
            while self.running() and time.time() < end:
                time.sleep(0.1)
        subprocess.run(["rm", "-rf", self.dir])


@pytest.fixture(scope="module")
def wfc():
    board = ConsoleBoard()
    board.wait("Telnet :")
    yield board
    board.close()


@pytest.fixture(scope="module")
def callers(wfc):
    a, b = Caller(wfc), Caller(wfc)
    a.sign_up("Mira Lune", "quartz")
    b.sign_up("Odo Vane", "amber")
    yield a, b
    a.close()
    b.close()


def test_callers_appear_with_their_activity(wfc, callers):
    # The screen is redrawn every second.
    wfc.wait(re.compile(r" 1 Mira Lune +MAIN Menu"))
    screen = wfc.wait(re.compile(r" 2 Odo Vane +MAIN Menu"))
    assert re.search(r"│  1 Mira Lune +10 █", screen), screen
    assert re.search(r"Online now +2", screen), screen
    # The activity follows the caller.
    a, _ = callers
    a.menu("I")
    a.wait_menu("INFO")
    wfc.wait(re.compile(r" 1 Mira Lune +INFO Menu"))


def test_snoop_shows_the_callers_screen(wfc, callers):
    a, _ = callers
    wfc.choose_channel("Y", "Snoop which channel (1-4)?", 1)
    wfc.wait("Snooping channel 1.")
    a.menu("Q")  # back to the main menu, drawn again
    a.wait_menu("MAIN")
    screen = wfc.wait("Main Menu")
    assert "Message areas" in screen
    wfc.keys("Escape")
    wfc.wait("Telnet :")
    # A free channel is refused without a word.
    wfc.choose_channel("Y", "Snoop which channel", 3)
    wfc.wait("Telnet :")


def test_chat_both_ways(wfc, callers):
    _, b = callers
    wfc.choose_channel("T", "Chat with which channel", 2)
    wfc.wait("Chat with Odo Vane on channel 2.")
    b.expect("Chat mode with the SysOp")
    wfc.typed("hello caller")
    b.expect("hello caller")
    b.send("hi sysop")
    wfc.wait("hi sysop")
    wfc.keys("Escape")
    b.expect("Leaving chat mode")
    wfc.wait("Telnet :")


def test_a_page_is_shown_and_answered_with_t(wfc, callers):
    a, _ = callers
    a.menu("A")
    a.wait_menu("ACCOUNT")
    a.menu("Y")
    a.expect("Paging")
    wfc.wait(">>> Channel 1 (Mira Lune) is paging you - press T to chat <<<")
    wfc.keys("T")  # no channel asked: the pager's
    wfc.wait("Chat with Mira Lune on channel 1.")
    a.expect("Chat mode with the SysOp")
    wfc.keys("Escape")
    a.expect("Leaving chat mode")
    wfc.wait("Telnet :")


def test_broadcast_reaches_every_caller(wfc, callers):
    a, b = callers
    wfc.keys("B")
    wfc.wait("Broadcast message:")
    wfc.typed("Closing at noon")
    wfc.keys("Enter")
    wfc.wait("Telnet :")
    for caller in (a, b):
        caller.send("\r")  # the message shows at the next key wait
        caller.expect("Message from the SysOp: Closing at noon")


def test_disconnect_ends_the_caller(wfc, callers):
    _, b = callers
    wfc.choose_channel("K", "Disconnect which channel", 2)
    b.expect("You have been disconnected by the SysOp.")
    b.child.expect(pexpect.EOF)
    wfc.wait_gone("Odo Vane")
    # The count follows at the console's next redraw after the channel clears.
    end = time.time() + 10
    while not re.search(r"Online now +1", wfc.screen()):
        assert time.time() < end, wfc.screen()
        time.sleep(0.1)


def test_snoop_ends_when_the_caller_leaves(wfc, callers):
    c = Caller(wfc)  # takes the line freed above
    try:
        c.expect("Login: ")
        wfc.choose_channel("Y", "Snoop which channel", 2)
        wfc.wait("Snooping channel 2.")
        c.send("Ghost")  # typed at the login prompt: the console sees the echo
        wfc.wait("Ghost")
    finally:
        c.close()
    wfc.wait("Telnet :")


def test_edited_string_reaches_the_next_caller(wfc, callers):
    wfc.keys("X")
    wfc.wait("TARQ String Editor  (#1) Logon greeting")
    wfc.typed("~Owls ~")  # the first "~" is refused in the first column
    wfc.keys("F9")
    screen = wfc.wait("Saved; 1 string set(s) loaded into TARQ.")
    assert "Owls ~Please enter your handle" in screen
    wfc.keys("Escape")
    wfc.wait("Telnet :")
    text = open(os.path.join(text_path(wfc.dir), "DEFAULT.S"), newline="").read()
    assert text == STRINGS.replace("\r\nPlease", "\r\nOwls ~Please")
    assert open(os.path.join(text_path(wfc.dir), "DEFAULT.BAK"), newline="").read() == STRINGS
    c = Caller(wfc)
    try:
        c.expect("Owls ~Please enter your handle")
    finally:
        c.close()


def test_shut_down_restores_the_terminal(wfc, callers):
    a, _ = callers
    wfc.keys("*")
    wfc.wait("Users are online!  Shut down TARQ? (Y/N)")
    wfc.keys("y")
    a.expect("The system is going down")
    assert wfc.exit_status() == 0
    end = time.time() + 10
    while not (os.path.exists(wfc.after) and open(wfc.after).read().strip()) and time.time() < end:
        time.sleep(0.1)
    assert open(wfc.before).read() == open(wfc.after).read()
    assert "Server stopped" in wfc.log()


def test_a_lost_console_leaves_the_server_running():
    board = ConsoleBoard(nodes=2)
    try:
        board.wait("Telnet :")
        board.tmux("kill-server")  # the window closes: reads fail, SIGHUP comes
        end = time.time() + 10
        while "lost its terminal" not in board.log() and time.time() < end:
            time.sleep(0.1)
        assert "The WFC console lost its terminal" in board.log()
        assert board.running()
        c = Caller(board)
        try:
            c.expect("Please enter your handle")
        finally:
            c.close()
        # SIGHUP still means: read the files again (closing the window sent one too).
        reloads = board.log().count("String files reloaded (SIGHUP)")
        os.kill(board.pid, signal.SIGHUP)
        end = time.time() + 10
        while board.log().count("String files reloaded (SIGHUP)") == reloads and time.time() < end:
            time.sleep(0.1)
        assert board.log().count("String files reloaded (SIGHUP)") == reloads + 1
        assert board.running()
    finally:
        board.close()
