"""End-to-end: headless Chromium opens the web terminal's page (xterm.js
served by tarq), signs up, reaches the main menu, posts a message, and shows
a clear message when the board drops the connection. One browser for the
whole module: Chromium is heavy."""
import os
import re
import signal
import socket
import time

import pytest

from chromium import Chromium
from tarqboard import BUILD, Board, sign_up_dialogue

# The terminal's lines, from the page's xterm.js buffer.
SCREEN = """(() => {
  const t = window.tarqTerminal;
  if (!t) return "";
  const b = t.buffer.active, lines = [];
  for (let i = b.viewportY; i < b.viewportY + t.rows; i++) lines.push(b.getLine(i).translateToString(true));
  return lines.join("\\n");
})()"""
# The line under the cursor and the one above it: where a prompt waits.
AT_CURSOR = """(() => {
  const t = window.tarqTerminal;
  if (!t) return "";
  const b = t.buffer.active, y = b.baseY + b.cursorY;
  return (y > 0 ? b.getLine(y - 1).translateToString(true) + "\\n" : "") + b.getLine(y).translateToString(true);
})()"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class BrowserCaller:
    """The caller at the page: waits for prompts at the cursor, types through
    the browser's own input events."""

    def __init__(self, browser):
        self.browser = browser

    def expect(self, text, timeout=20, where=AT_CURSOR):
        pattern = re.compile(re.escape(text) if isinstance(text, str) else text)
        end = time.time() + timeout
        while time.time() < end:
            if pattern.search(self.browser.evaluate(where) or ""):
                return
            time.sleep(0.1)
        raise TimeoutError(f"{text!r} not seen; screen:\n{self.screen()}")

    def expect_on_screen(self, text, timeout=20):
        self.expect(text, timeout, SCREEN)

    def send(self, keys):
        for part in re.split(r"(\r)", keys):
            if part == "\r":
                self.browser.key("Enter")
            elif part:
                self.browser.insert_text(part)

    def answer(self, prompt, text):
        self.expect(prompt)
        self.send(text + "\r")

    def screen(self):
        return self.browser.evaluate(SCREEN) or ""

    def wait_menu(self):
        end = time.time() + 20
        while time.time() < end:
            at = self.browser.evaluate(AT_CURSOR) or ""
            if re.search(r"Time left = [0-9]+", at):
                return
            if "[PAUSE]" in at:
                self.send("\r")
            time.sleep(0.1)
        raise TimeoutError(f"no menu prompt; screen:\n{self.screen()}")


@pytest.fixture(scope="module")
def board():
    port = free_port()
    b = Board(ini={"Web": {"Port": str(port)}})
    assert b.wait_log(f"Web terminal listening on port {port}"), b.log()
    b.web_port = port
    yield b
    b.stop()


def test_browser_signs_up_posts_and_sees_the_board_drop(board):
    with Chromium(width=1000, height=720) as browser:
        browser.navigate(f"http://localhost:{board.web_port}/")
        caller = BrowserCaller(browser)
        caller.expect("Login: ")
        size = browser.evaluate("[tarqTerminal.cols, tarqTerminal.rows]")
        assert size[0] >= 80 and size[1] >= 25, size  # at least 80x25, fitted to the window
        # xterm.js styles its rows itself: a page policy that blocked that would leave a proportional font.
        assert "Mono" in browser.evaluate("getComputedStyle(document.querySelector('.xterm-rows')).fontFamily")
        sign_up_dialogue(caller, "Ivo Marsh", "quartz")
        caller.send("n")
        caller.wait_menu()
        screen = caller.screen()
        assert "MAIN" in screen, screen
        # The starter screens' boxes arrive as box characters (the UTF-8 path).
        assert re.search("[\u2500-\u257f]", screen), screen
        with open(os.path.join(BUILD, "web-main-menu.png"), "wb") as f:
            f.write(browser.screenshot())

        caller.send("M")
        caller.wait_menu()
        caller.send("P")
        caller.answer("Title: ", "From the browser")
        caller.answer("To: ", "")
        caller.expect_on_screen(re.compile(r"Twice/Menu|/S=Save"))
        caller.send("Typed in Chromium.\r")
        caller.send("/S\r")
        caller.expect_on_screen("Posted On")
        caller.wait_menu()

        # The board goes away without a word: the page says so plainly.
        board.proc.send_signal(signal.SIGKILL)
        board.proc.wait()
        text = browser.wait_for("window.tarqEnded", what="the page did not notice the lost connection")
        assert text.startswith("The connection to the board was lost"), text
        assert browser.evaluate("document.getElementById('status').className") == "lost"
        board.proc = None
