"""End-to-end: a caller's line drops at each prompt of the message and email
flows. Nothing half-written lands in a store, the account is free again at
once (the next logon is not refused as already online), and the server stays
up for everyone else."""
import os
import re
import time

import pytest
from tarqboard import MENU_PROMPT, Board, Caller

RECORD = 432


def store_count(board, store):
    for name in os.listdir(board.dir):
        if name.upper() == "DB":
            path = os.path.join(board.path(name), store + ".IDX")
            return os.path.getsize(path) // RECORD if os.path.exists(path) else 0
    return 0


def log_in_dee(c):
    """Logs Dee in, leaving her mail for later when the board offers it."""
    c.answer("Login: ", "Dee")
    c.answer("Password: ", "passdee")
    if c.child.expect([re.escape(b"Read your mail now?"), MENU_PROMPT]) == 0:
        c.send("N")
        c.wait_menu()
    c.settle(0.2)


def post_and_mail(board):
    """Signs up Dee and Eve; Dee posts a message and Eve mails Dee, so the
    readers have something to show."""
    for handle in ("Dee", "Eve"):
        c = Caller(board)
        try:
            c.sign_up(handle, "pass" + handle.lower())
            if handle == "Dee":
                c.menu("M")
                c.wait_menu("MESSAGE")
                c.menu("P")
                c.answer("Title: ", "Standing")
                c.answer("To: [All] ", "")
                c.expect("/S=Save")
                c.line("kept")
                c.line("/S")
                c.expect("Posted On")
                c.wait_menu("MESSAGE")
            c.log_off()
        finally:
            c.close()
    c = Caller(board)
    try:
        c.log_in("Eve", "passeve")
        c.menu("E")
        c.wait_menu("EMAIL")
        c.menu("S")
        c.expect("Select: ")
        c.send("L")
        c.answer("Enter user name or number.", "Dee")
        c.answer("Title: ", "Hello")
        c.expect("/S=Save")
        c.line("kept")
        c.line("/S")
        c.expect("Sent to Dee.")
        c.wait_menu("EMAIL")
        c.log_off()
    finally:
        c.close()


@pytest.fixture(scope="module")
def board():
    b = Board(ini={"Security": {"MultiMail": "10"}, "Feedback 1": {"Name": "The SysOp", "User": "1"}})
    try:
        post_and_mail(b)
        yield b
    finally:
        b.stop()


# (what, menu, steps): steps are (text to wait for, keys to send); the line
# drops after the last step, while the board waits at the next prompt.
DROPS = [
    ("post: at the title", "M", [(None, "P"), ("Title: ", None)]),
    ("post: in the editor", "M", [(None, "P"), ("Title: ", "Half\r"), ("To: [All] ", "\r"),
                                  ("/S=Save", "unfinished line\r")]),
    ("read in order", "M", [(None, "R")]),
    ("new scan: asked about topics", "M", [(None, "N"), ("Scan all topic areas?", None)]),
    ("new scan: reading", "M", [(None, "N"), ("Scan all topic areas?", "Y")]),
    ("quick scan selection", "M", [(None, "Z")]),
    ("email: choosing the addressee", "E", [(None, "S"), ("Select: ", "L"),
                                           ("Enter user name or number.", None)]),
    ("email: in the editor", "E", [(None, "S"), ("Select: ", "L"), ("Enter user name or number.", "Eve\r"),
                                   ("Title: ", "Half\r"), ("/S=Save", "unfinished line\r")]),
    ("email: reading", "E", [(None, "R")]),
    ("multi-mail: list maintenance", "E", [(None, "M"), ("L)ist maintenance", "L"), ("Select List Number", None)]),
    ("feedback: choosing the sysop", "E", [(None, "F")]),
]


@pytest.mark.parametrize("what,menu,steps", DROPS, ids=[d[0] for d in DROPS])
def test_drop_loses_nothing_and_frees_the_account(board, what, menu, steps):
    before = {store: store_count(board, store) for store in ("GENERAL", "EMAIL")}
    calls_logged = board.log().count("Dee logged off")
    c = Caller(board)
    try:
        log_in_dee(c)
        c.menu(menu)
        c.wait_menu()
        for wait_for, keys in steps:
            if wait_for:
                c.expect(wait_for)
            if keys:
                c.send(keys)
        c.settle(0.5)  # the board is waiting at the prompt now
    finally:
        c.close()
    assert wait_logoff(board, calls_logged), f"{what}: the dropped session did not end"
    assert {store: store_count(board, store) for store in before} == before, what

    again = Caller(board)
    try:
        log_in_dee(again)  # refused while the old session still held the account
        again.log_off()
    finally:
        again.close()
    assert not os.path.exists(board.path("TARQ.ERR"))


def wait_logoff(board, seen_before):
    """Waits for one more "Dee logged off" line in the log."""
    end = time.time() + 10
    while time.time() < end:
        if board.log().count("Dee logged off") > seen_before:
            return True
        time.sleep(0.05)
    return False
