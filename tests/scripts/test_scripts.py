"""End-to-end with netkit telnet: the starter board's scripts (the statistics
greeting, the one-liner wall in its custom base, the quiz and its program),
START.V at logon, and a script rewritten while a caller is inside it. The
statement families are checked line by line in the unit tests
(script_session_test.cc); here the real server runs them for a real client."""
import os

import pytest

from tarqboard import Board, Caller, sign_up_dialogue


@pytest.fixture(scope="module")
def board():
    b = Board()
    yield b
    b.stop()


def open_info(caller):
    caller.menu("I")
    caller.wait_menu("INFO")


def test_starter_scripts_greet_keep_a_wall_and_quiz(board):
    a = Caller(board)
    try:
        a.sign_up("Ada Quill", "walnut")
        open_info(a)

        a.menu("Y")
        a.expect("Welcome back, Ada Quill!")
        a.expect("This is your call number 1 to ")
        a.expect("Minutes left for this call: ")
        a.wait_menu("INFO")

        a.menu("W")
        a.expect("Nobody has written on the wall yet.")
        a.expect("Write on the wall? ")
        a.send("y")
        a.answer("Your line: ", "Hello from Ada")
        a.expect("Your line is on the wall.")
        a.wait_menu("INFO")
        a.menu("W")
        a.expect("Ada Quill: Hello from Ada")
        a.expect("Write on the wall? ")
        a.send("n")
        a.wait_menu("INFO")

        a.menu("Z")
        for key in "ABC":
            a.expect(" : ")
            a.send(key)
        a.expect("You scored 3 of 3.")
        # The program's command line carries the handle quoted by !42.
        a.expect("Full marks, Ada Quill!")
        a.wait_menu("INFO")
        assert "Ada Quill 3" in board.text("QUIZ.TXT")
        assert "Script " not in board.log(), "the starter scripts run without errors"
    finally:
        a.log_off()


def test_start_script_runs_at_logon_and_picks_the_first_menu(board):
    with open(board.path("V", "START.V"), "w") as f:
        f.write("print \"Hello at logon, \"; !51\ncall GREETING\nreturnfb INFO\n")
    try:
        b = Caller(board)
        sign_up_dialogue(b, "Bo Reed", "cedar")
        b.send("n")
        b.expect("Hello at logon, Bo Reed")
        b.expect("Welcome back, Bo Reed!")
        b.wait_menu("INFO")
        b.log_off()
    finally:
        os.remove(board.path("V", "START.V"))


def test_a_script_rewritten_while_a_caller_runs_it(board):
    script = board.path("V", "EDITME.V")
    with open(script, "w") as f:
        f.write("rs A, \"First: \"\nprint \"old version got \" % A\nfrobnicate\n")
    with open(board.path("V", "INFO.FB"), "a") as f:
        f.write("E 1 2 EDITME\n")
    c = Caller(board)
    try:
        c.sign_up("Cy Vale", "birch")
        open_info(c)
        c.menu("E")
        c.expect("First: ")
        with open(script, "w") as f:
            f.write("print \"new version\"\n")
        c.line("x")
        c.expect("old version got x")
        c.wait_menu("INFO")
        c.menu("E")
        c.expect("new version")
        c.wait_menu("INFO")
        log = board.log()
        assert "Script EDITME.V line 3: unknown command 'FROBNICATE'" in log
        assert "FROBNICATE" not in c.text()
    finally:
        c.log_off()
