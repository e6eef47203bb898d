"""The local console in a real terminal: keys sent through tmux come out as
the right key codes, output shows CP437 glyphs, and the terminal settings are
put back exactly on every way out (normal exit, signals, a crash)."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

BUILD = os.environ.get("TARQ_BUILD_DIR", "")
HELPER = os.path.join(BUILD, "console_keys_helper")

pytestmark = pytest.mark.skipif(not BUILD, reason="TARQ_BUILD_DIR not set")


class Pane:
    """A private tmux server (own socket) with one 80x25 pane running the
    helper between two `stty -g` snapshots of its terminal."""

    def __init__(self, helper_args=()):
        self.dir = tempfile.mkdtemp(prefix="tqkeys")
        self.sock = os.path.join(self.dir, "tmux.sock")
        d = self.dir
        args = " ".join(f"'{a}'" for a in helper_args)
        script = (
            f"ulimit -c 0; stty -g > {d}/before; stty -a > {d}/before.txt; "
            f"'{HELPER}' {args}; echo $? > {d}/status.tmp; "
            f"stty -g > {d}/after; stty -a > {d}/after.txt; "
            f"mv {d}/status.tmp {d}/status; sleep 600"
        )
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.sock, *args], check=True,
                              capture_output=True, text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-J", "-S", "-200")

    def wait_for(self, pattern, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            m = re.search(pattern, self.screen())
            if m:
                return m
            time.sleep(0.02)
        raise AssertionError(f"{pattern!r} not seen; screen:\n{self.screen()}")

    def keys(self):
        return [int(k) for k in re.findall(r"^KEY (-?\d+)$", self.screen(), re.M)]

    def wait_keys(self, count, timeout=5.0):
        end = time.monotonic() + timeout
        while len(self.keys()) < count and time.monotonic() < end:
            time.sleep(0.02)

    def send(self, *keys, literal=False):
        self.tmux("send-keys", *(["-l"] if literal else []), "-t", "0", *keys)

    def status(self, timeout=10.0):
        path = os.path.join(self.dir, "status")
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(path):
                with open(path) as f:
                    return int(f.read().strip())
            time.sleep(0.02)
        raise AssertionError(f"helper did not end; screen:\n{self.screen()}")

    def read(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read()

    def tty_settings(self):
        tty = self.tmux("display-message", "-p", "-t", "0", "#{pane_tty}").strip()
        return subprocess.run(["stty", "-a", "-F", tty], check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


@pytest.fixture
def pane():
    p = Pane()
    yield p
    p.close()


def flags(stty_a):
    return set(re.findall(r"(?<![\w-])(-?[a-z0-9]+)(?![\w=])", stty_a))


KEYS = [
    ("Up", 256), ("Down", 257), ("Left", 258), ("Right", 259),
    ("Home", 260), ("End", 261), ("IC", 262), ("DC", 263),
    ("PPage", 264), ("NPage", 265),
    ("F1", 266), ("F2", 267), ("F3", 268), ("F4", 269), ("F5", 270),
    ("F6", 271), ("F7", 272), ("F8", 273), ("F9", 274), ("F10", 275),
    ("Escape", 27), ("Enter", 13), ("BSpace", 8), ("Tab", 9), ("C-c", 3),
    ("C-s", 19), ("C-z", 26), ("a", 97), ("C-Up", 256), ("S-F3", 268),
]

TYPED = [("\u00e9", 0x82), ("\u00a3", 0x9C), ("\u2591", 0xB0), ("\u20ac", ord("?"))]


def test_keys_arrive_as_codes_and_terminal_is_restored(pane):
    m = pane.wait_for(r"READY (\d+)")
    assert pane.wait_for(r"SIZE (\d+) (\d+)").groups() == ("80", "25")

    raw = flags(pane.tty_settings())
    for f in ("-echo", "-icanon", "-isig", "-ixon", "-icrnl", "-iexten"):
        assert f in raw, f"{f} not set while the console runs"

    # One key at a time, each awaited, so a bare Escape cannot merge with
    # the next key's bytes.
    want = []
    for name, code in KEYS:
        pane.send(name)
        want.append(code)
        pane.wait_keys(len(want))
    for text, code in TYPED:
        pane.send(text, literal=True)
        want.append(code)
        pane.wait_keys(len(want))
    # Ctrl-C, Ctrl-S and Ctrl-Z are plain keys in raw mode, not signals or
    # flow control, so the keys after them arrived too.
    assert pane.keys() == want

    pane.send("q")
    assert pane.status() == 0
    assert pane.read("after") == pane.read("before")
    restored = flags(pane.read("after.txt"))
    assert {"echo", "icanon", "isig"} <= restored
    assert int(m.group(1)) > 0


def test_escape_then_key_sent_together(pane):
    pane.wait_for(r"READY")
    pane.send("Escape", "x")       # one write: ESC x
    pane.send("Escape")
    pane.send("Escape")
    time.sleep(0.2)
    pane.send("Up")
    pane.wait_keys(5)
    assert pane.keys() == [27, ord("x"), 27, 27, 256]
    pane.send("q")
    assert pane.status() == 0


def test_output_shows_cp437_glyphs_and_clean_title(pane):
    pane.wait_for(r"READY")
    pane.send("w")
    pane.wait_for("\u2554\u2550\u2557 B \u263a\\|\u263a\u2190\\[\\|")
    # The control bytes in the title text were left out.
    assert pane.tmux("display-message", "-p", "-t", "0", "#{pane_title}").strip() == "keys]0;injected"
    pane.send("q")
    assert pane.status() == 0


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT])
def test_signal_restores_terminal_and_still_ends_process(pane, sig):
    pid = int(pane.wait_for(r"READY (\d+)").group(1))
    assert "-echo" in flags(pane.tty_settings())
    os.kill(pid, sig)
    assert pane.status() == 128 + sig
    assert pane.read("after") == pane.read("before")


def test_crash_restores_terminal():
    p = None
    report_dir = tempfile.mkdtemp(prefix="tqcrash")
    try:
        p = Pane(helper_args=("crash", report_dir))
        p.wait_for(r"READY")
        assert "-echo" in flags(p.tty_settings())
        p.send("c")
        assert p.status() == 128 + signal.SIGABRT
        assert p.read("after") == p.read("before")
        with open(os.path.join(report_dir, "TARQ.ERR")) as f:
            assert "stopped" in f.read()
    finally:
        if p:
            p.close()
        shutil.rmtree(report_dir, ignore_errors=True)
