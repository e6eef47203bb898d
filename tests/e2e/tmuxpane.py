"""A program in a tmux pane of its own tmux server, driven by send-keys and
read back with capture-pane: the sysop's console and editors as a terminal
shows them."""
import os
import re
import subprocess
import time
import uuid


class TmuxPane:
    """Starts `script` (a shell command line) in a detached cols x rows pane.
    The script writes its exit status to `done` when it ends."""

    def __init__(self, script, done, cols=80, rows=25, prefix="tarq-"):
        self.socket = prefix + uuid.uuid4().hex[:8]
        self.done = done
        self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), script)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True,
                              timeout=20).stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "0", *keys)

    def typed(self, text):
        self.tmux("send-keys", "-t", "0", "-l", text)

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else []), "-t", "0")

    def wait(self, text, timeout=15):
        """Waits for a text (or a compiled pattern) on the screen; returns the screen."""
        end = time.time() + timeout
        while time.time() < end:
            screen = self.screen()
            if (text.search(screen) if isinstance(text, re.Pattern) else text in screen):
                return screen
            time.sleep(0.1)
        raise AssertionError(f"{text!r} not on the screen:\n{self.screen()}")

    def exit_status(self, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(self.done) and open(self.done).read().strip():
                return int(open(self.done).read())
            time.sleep(0.1)
        raise AssertionError("the program did not end:\n" + self.screen())

    def close(self):
        self.tmux("kill-server")
