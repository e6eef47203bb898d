"""A real board and real callers for the end-to-end tests.

Board runs the built `tarq` on a fresh board in a temporary folder on a free
port. A first run installs the starter menus and user 1 ("SysOp"), whose
initial password the server prints once; that first run happens once per
build of `tarq` (a template board in the build folder), and each Board starts
from a copy of it. Caller drives netkit `telnet` under
pexpect, with pyte rendering what the caller sees.

    board = Board()                      # or Board(ini={"Main": {"BBSName": "X"}})
    a = Caller(board)
    a.sign_up("Mira Lune", "quartz")     # ends at the main menu
    b = Caller(board, charset="utf-8", ansi=True)  # a UTF-8 ANSI terminal (TERM=xterm)
    a.menu("M")                          # a key at a menu prompt
    a.log_off()
    board.stop()
"""
import ctypes
import fcntl
import io
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import pexpect

import userfile
from screen import ScreenLog

BUILD = os.environ.get("TARQ_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
MENU_PROMPT = re.compile(rb"Time left = [0-9]+")


def _end_with_parent():
    """Run in the child before exec: the server gets SIGTERM when the test
    process dies (a ctest time-out), instead of outliving it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def end_process(proc, timeout):
    """SIGTERM, then SIGKILL if the process is still there after `timeout` seconds."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return ""


def edit_ini(path, changes):
    """Sets keys of TARQ.INI: changes is {section: {key: value}}. Sections and
    keys are matched ignoring case; missing ones are added. CR LF kept."""
    lines = _read(path).replace("\r\n", "\n").split("\n")
    for section, keys in changes.items():
        start = next((i for i, l in enumerate(lines) if l.strip().lower() == f"[{section.lower()}]"), None)
        if start is None:
            if lines and lines[-1] == "":
                lines.pop()
            lines += ["", f"[{section}]"] + [f"{k}={v}" for k, v in keys.items()] + [""]
            continue
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
        for key, value in keys.items():
            at = next((i for i in range(start + 1, end) if lines[i].split("=", 1)[0].strip().lower() == key.lower()),
                      None)
            if at is None:
                insert = end
                while insert > start + 1 and lines[insert - 1].strip() == "":
                    insert -= 1
                lines.insert(insert, f"{key}={value}")
                end += 1
            else:
                lines[at] = f"{key}={value}"
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("latin-1"))


class _Served:
    """What every served board offers its tests: its log, waited for."""

    def wait_log(self, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.log():
                return True
            time.sleep(0.05)
        return False


class HelperServer(_Served):
    """A test helper program that serves telnet on a board in a temporary
    folder: started as `program DIR args...`, it prints "PORT n" once it
    listens and shuts down on SIGTERM."""

    def __init__(self, program, args=(), prefix="tarq-helper-"):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.proc = subprocess.Popen([os.path.join(BUILD, program), self.dir] + [str(a) for a in args],
                                     stdout=subprocess.PIPE, text=True, preexec_fn=_end_with_parent)
        line = self.proc.stdout.readline()
        assert line.startswith("PORT "), line
        self.port = int(line.split()[1])

    def stop(self):
        end_process(self.proc, 10)
        self.proc.stdout.close()
        subprocess.run(["rm", "-rf", self.dir])

    def text(self, name):
        return _read(os.path.join(self.dir, name))

    def log(self):
        return self.text("BBS.LOG")


def tarqcfg_in_terminal(folder, *args, timeout=30):
    """Runs `tarqcfg /DIR folder args...` in a terminal of its own (a pty),
    leaves the configuration editor with Q as soon as it shows, and returns
    (exit status, everything the program wrote)."""
    seen = io.BytesIO()
    child = pexpect.spawn(os.path.join(BUILD, "tarqcfg"), ["/DIR", folder, *args], timeout=timeout,
                          dimensions=(25, 80), env=dict(os.environ, TERM="xterm"))
    child.logfile_read = seen
    # A first run shows the issued password and waits for Enter before the editor.
    while child.expect(["TARQCFG Advanced", "press Enter"]) == 1:
        child.send("\r")
    child.send("Q")
    child.expect(pexpect.EOF)
    child.close()
    return child.exitstatus, seen.getvalue().decode("latin-1")


def _first_run_template():
    """The folder a first run of `tarq` leaves behind (TARQ.INI, the starter
    board, user 1) and user 1's initial password. Made once per build of
    `tarq`, under a lock, so tests running side by side share it."""
    tarq = os.path.join(BUILD, "tarq")
    st = os.stat(tarq)
    stamp = f"{st.st_mtime_ns} {st.st_size}\n"
    root = os.path.join(BUILD, "e2e-first-run")
    with open(root + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if _read(os.path.join(root, "stamp")) != stamp:
            shutil.rmtree(root, ignore_errors=True)
            made = tempfile.mkdtemp(dir=BUILD, prefix="e2e-first-run.")
            board = Board(folder=os.path.join(made, "board"), first_run_only=True)
            board.stop_server()
            with open(os.path.join(made, "password"), "w") as f:
                f.write(board.sysop_password)
            with open(os.path.join(made, "stamp"), "w") as f:
                f.write(stamp)
            os.rename(made, root)
    return os.path.join(root, "board"), _read(os.path.join(root, "password"))


class Board(_Served):
    """The real server on a fresh board. `ini` edits TARQ.INI as a first run
    wrote it. With extra `args`, tarq's first run happens on this board (with
    them) instead of the shared one being copied."""

    # Every test caller comes from 127.0.0.1: no per-address limit unless asked.
    # Boards side by side cannot all take the starter's FTP, SSH and web ports: off unless asked.
    DEFAULT_INI = {"Telnet": {"MaxPerIP": "0"}, "FTP": {"Port": "0"}, "SSH": {"Port": "0"}, "Web": {"Port": "0"}}

    def __init__(self, ini=None, nodes=8, args=(), folder=None, first_run_only=False, env=None):
        if folder:
            os.makedirs(folder)
            self.dir = folder
        else:
            self.dir = tempfile.mkdtemp(prefix="tarq-board-")
        self.nodes = nodes
        self.args = list(args)
        self.env = dict(os.environ, **env) if env else None  # e.g. TARQ_CLOCK_OFFSET
        self.proc = None
        self.port = None
        self.sysop_password = None
        changes = {k: dict(v) for k, v in self.DEFAULT_INI.items()}
        for section, keys in (ini or {}).items():
            changes.setdefault(section, {}).update(keys)
        if first_run_only:
            self.start()
        elif not self.args:
            first_run, self.sysop_password = _first_run_template()
            shutil.copytree(first_run, self.dir, dirs_exist_ok=True)
            edit_ini(self.path("TARQ.INI"), changes)
            self.start()
        else:
            self.start()
            self.restart(changes)

    def start(self):
        cmd = [os.path.join(BUILD, "tarq"), "/DIR", self.dir, "/PORT", "0", "/NODES", str(self.nodes), "/NOWFC"]
        self.proc = subprocess.Popen(cmd + self.args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     preexec_fn=_end_with_parent, env=self.env)
        end = time.time() + 30
        while time.time() < end:
            line = self.proc.stdout.readline().decode("latin-1")
            if not line:
                raise RuntimeError(f"tarq ended before listening (exit {self.proc.wait()})")
            m = re.search(r"initial password: (\S+)", line)
            if m:
                self.sysop_password = m.group(1)
            m = re.search(r"telnet on port (\d+)", line)
            if m:
                self.port = int(m.group(1))
                return
        raise RuntimeError("tarq did not report its port")

    def stop_server(self):
        if self.proc:
            end_process(self.proc, 15)
            self.proc.stdout.close()
        self.proc = None

    def restart(self, ini=None):
        self.stop_server()
        if ini:
            edit_ini(self.path("TARQ.INI"), ini)
        self.start()

    def stop(self):
        self.stop_server()
        subprocess.run(["rm", "-rf", self.dir])

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def text(self, *parts):
        return _read(self.path(*parts))

    def log(self):
        return self.text("DATA", "BBS.LOG")

    def user_records(self):
        return userfile.records(self.path("DATA", "USERS.DAT"))


def sign_up_dialogue(caller, handle, password, birth=("7", "14", "1990"), charset_key="\r"):
    """Answers the signup questions up to "Change account settings" (left for the
    caller to answer). `caller` has answer/expect/send: Caller or a raw-socket one."""
    caller.answer("Login: ", "new")
    caller.answer("Handle: ", handle)
    caller.answer("Real Name: ", handle)
    for field in ("Address:", "City:", "State:", "Zip Code:", "Voice Phone:", "Data Phone:"):
        caller.answer(field, "")
    for prompt, value in zip(("month", "day", "year"), birth):
        caller.answer(prompt, value)
    caller.answer("screen display", "")
    caller.expect("Your choice")
    caller.send(charset_key)
    caller.answer("Password: ", password)
    caller.answer("again", password)
    caller.expect("Change account settings")


def log_in_dialogue(caller, handle, password, new_password=None):
    """Logs in up to the first menu; new_password answers the forced change of an issued one."""
    caller.answer("Login: ", handle)
    caller.answer("Password: ", password)
    if new_password:
        caller.expect("choose your own")
        caller.answer("Password: ", new_password)
        caller.answer("again", new_password)
    caller.wait_menu()


class Caller:
    """netkit telnet as a caller; `screen` is what pyte renders.

    charset is the terminal's: "utf-8" (pyte decodes UTF-8; sign_up picks
    UTF-8), "cp437" (pyte shows CP437; sign_up picks CP437), or None (pyte
    decodes UTF-8 and sign_up keeps the board's guess).

    ansi says what the board is to take the terminal for. telnet reports
    $TERM as the terminal type, and a type that names an ANSI terminal is
    the board's answer to its ANSI question; so an ANSI caller reports
    "xterm" and answers the cursor-position query as a real terminal does,
    and a plain caller reports "dumb" and stays silent (the board then waits
    out the question and gives it the line editor). `term` overrides the
    reported type."""

    def __init__(self, board, rows=24, cols=80, term=None, timeout=15, charset=None, ansi=False):
        self.board = board
        self.charset = charset
        self.ansi = ansi
        self.log = ScreenLog(cols, rows, charset=charset or "utf-8")
        env = dict(os.environ, TERM=term or ("xterm" if ansi else "dumb"))
        self.child = pexpect.spawn("telnet", ["127.0.0.1", str(board.port)], timeout=timeout, env=env,
                                   dimensions=(rows, cols))
        self.child.logfile_read = self

    # pexpect's log file interface: everything the caller receives.
    def write(self, data):
        self.log.write(data)
        if self.ansi and b"\x1b[6n" in data:
            self.child.send(b"\x1b[%d;%dR" % (self.log.screen.lines, self.log.screen.columns))

    def flush(self):
        pass

    @property
    def screen(self):
        return self.log.screen

    @property
    def raw(self):
        """Every byte the caller received."""
        return self.log.raw

    def text(self):
        return self.log.text()

    def expect(self, pattern, timeout=None):
        if isinstance(pattern, str):
            pattern = re.escape(pattern.encode("latin-1"))
        return self.child.expect(pattern, timeout=timeout if timeout is not None else self.child.timeout)

    def resize(self, rows, cols):
        """Changes the window under telnet, which reports the new size to the board."""
        self.log.resize(rows, cols)
        self.child.setwinsize(rows, cols)

    def settle(self, seconds=0.5):
        """Reads whatever arrives for `seconds` (pexpect reads only while it waits)."""
        try:
            self.child.expect(pexpect.TIMEOUT, timeout=seconds)
        except pexpect.EOF:
            pass

    def send(self, keys):
        self.child.send(keys.encode("latin-1") if isinstance(keys, str) else keys)

    def line(self, text=""):
        self.send(text + "\r")

    def answer(self, prompt, text):
        self.expect(prompt)
        self.line(text)

    def menu(self, keys):
        """Types keys at a menu prompt: the prompt must be showing."""
        self.send(keys)

    def sign_up(self, handle, password, birth=("7", "14", "1990")):
        sign_up_dialogue(self, handle, password, birth, {"cp437": "1", "utf-8": "2"}.get(self.charset, "\r"))
        self.send("n")
        self.wait_menu()

    def log_in(self, handle, password, new_password=None):
        """Logs in; new_password answers the forced change of an issued one."""
        log_in_dialogue(self, handle, password, new_password)

    def log_in_sysop(self, new_password="lantern"):
        """User 1 with the printed initial password (changed on first use)."""
        if getattr(self.board, "_sysop_changed", None):
            self.log_in("SysOp", self.board._sysop_changed)
        else:
            self.log_in("SysOp", self.board.sysop_password, new_password)
            self.board._sysop_changed = new_password

    def wait_menu(self, name=None, timeout=None):
        """Waits for the menu prompt (the time-left line of every menu),
        answering page pauses on the way; with `name`, checks it is that menu's."""
        while self.child.expect([MENU_PROMPT, re.escape(b"[PAUSE]")],
                                timeout=timeout if timeout is not None else self.child.timeout) == 1:
            self.send("\r")
        self.settle(0.2)
        if name:
            assert f"({name}) Time left" in self.text(), self.text()

    def log_off(self):
        """G at a menu, confirmed; waits for the line to close."""
        self.send("G")
        self.expect("Log Off?")
        self.send("Y")
        self.child.expect(pexpect.EOF)

    def close(self):
        if self.child.isalive():
            self.child.close(force=True)
