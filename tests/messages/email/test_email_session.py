"""Email between real telnet callers on the real server: forwarding, carbon
copies, a forwarding loop, feedback, multi-mail lists, the new-mail line at
logon, and files of address books and lists filled with junk."""
import os

import pytest

import userfile
from tarqboard import Board, Caller



def patch_user(board, handle, forward=None):
    """Sets a user's mail forwarding and turns the full-screen editor off
    (the test types lines). Only while the user is not logged on."""
    path = board.path("DATA", "USERS.DAT")
    recs = [bytearray(r) for r in userfile.records(path)]
    for number, rec in enumerate(recs, 1):
        if userfile.raw_text(rec, *userfile.HANDLE).decode("latin-1").lower() != handle.lower():
            continue
        userfile.set_i32(rec, userfile.FLAGS, userfile.i32(rec, userfile.FLAGS) & ~userfile.FULL_SCREEN_EDITOR)
        if forward is not None:
            userfile.set_text(rec, userfile.FORWARD_TO, forward)
        with open(path, "wb") as f:
            f.write(b"".join(recs))
        return number
    raise AssertionError(f"no user {handle}")


@pytest.fixture(scope="module")
def board():
    b = Board(ini={"Security": {"EmailOthers": "10", "CarbonCopy": "10", "MultiMail": "10"},
                   "Feedback 1": {"Name": "The SysOp", "User": "1"}})
    numbers = {}
    for handle in ("Ann", "Ben", "Cat", "Dan", "Xia", "Yul"):
        c = Caller(b)
        try:
            c.sign_up(handle, "pass" + handle.lower())
            c.log_off()
        finally:
            c.close()
    for handle, forward in (("Ann", None), ("Ben", "Dan"), ("Cat", None), ("Dan", None), ("Xia", "Yul"),
                            ("Yul", "Xia")):
        numbers[handle] = patch_user(b, handle, forward)
    b.numbers = numbers
    yield b
    b.stop()


def caller_at_email_menu(board, handle):
    c = Caller(board)
    c.log_in(handle, "pass" + handle.lower())
    c.menu("E")
    c.wait_menu("EMAIL")
    return c


def write_letter(c, title, text):
    c.answer("Title: ", title)
    c.expect("/S=Save")
    c.line(text)
    c.line("/S")


def send_one(c, to, title, text, cc=()):
    c.menu("S")
    c.expect("Select: ")
    c.send("L")
    c.answer("Enter user name or number.", to)
    write_letter(c, title, text)
    c.expect("Send carbon-copies?")
    if cc:
        c.send("Y")
        for name in cc:
            c.answer("CC to (Enter to finish): ", name)
        c.answer("CC to (Enter to finish): ", "")
    else:
        c.send("N")
    c.wait_menu("EMAIL")


def new_mail_line(board, handle):
    """What the logon's new-mail check says to this user; leaves without reading."""
    c = Caller(board)
    try:
        c.answer("Login: ", handle)
        c.answer("Password: ", "pass" + handle.lower())
        i = c.child.expect([rb"You have (\d+) new mail waiting\.", rb"No new mail\."])
        count = int(c.child.match.group(1)) if i == 0 else 0
        if i == 0:
            c.expect("Read your mail now?")
            c.send("N")
        c.wait_menu()
        c.log_off()
        return count
    finally:
        c.close()


def test_mail_forwarding_copies_feedback_and_lists(board):
    ann = caller_at_email_menu(board, "Ann")
    try:
        # Ben forwards to Dan; Cat gets a carbon copy.
        start = len(ann.raw)
        send_one(ann, "Ben", "Lunch", "See you at noon", cc=("Cat",))
        shown = ann.raw[start:].decode("latin-1")
        assert "Mail forwarded." in shown
        assert "Sent to Dan." in shown and "Sent to Cat." in shown
        assert "Sent to Ben." not in shown

        # Xia and Yul forward to each other: four hops, then it stays.
        start = len(ann.raw)
        send_one(ann, "Xia", "Loop", "Round and round")
        shown = ann.raw[start:].decode("latin-1")
        assert shown.count("Mail forwarded.") == 4
        assert "Sent to Xia." in shown

        # Feedback reaches the configured sysop.
        ann.menu("F")
        ann.expect("Feedback: (1-1)")
        ann.send("1")
        write_letter(ann, "Hello", "Nice board")
        # Quitting at the protocol prompt: the mail goes without an attachment.
        ann.expect("Attach a file to this email?")
        ann.send("Y")
        ann.expect("Protocol (?=List)")
        ann.send("Q")
        ann.expect("Sent to SysOp.")
        ann.expect("Send carbon-copies?")
        ann.send("N")
        ann.wait_menu("EMAIL")

        # A list of three users delivers three mails.
        ann.menu("M")
        ann.expect("L)ist maintenance")
        ann.send("L")
        ann.expect("Select List Number")
        ann.send("1")
        ann.answer("Enter description for new list file.", "Pals")
        for name in ("Ben", "Cat", "Xia"):
            ann.expect("C)lear Entire List Q)uit: ")
            ann.send("A")
            ann.answer("User: ", name)
            ann.expect("Adding ")
        ann.expect("C)lear Entire List Q)uit: ")
        ann.send("Q")
        ann.expect("L)ist maintenance")
        ann.send("S")
        ann.expect("Select List Number")
        ann.send("1")
        start = len(ann.raw)
        write_letter(ann, "Party", "Saturday at eight")
        ann.expect("L)ist maintenance")
        shown = ann.raw[start:].decode("latin-1")
        assert shown.count("Sent to ") == 3
        assert "Sent to Dan." in shown and "Sent to Cat." in shown and "Sent to Xia." in shown
        ann.send("Q")
        ann.wait_menu("EMAIL")
        ann.log_off()
    finally:
        ann.close()

    assert board.wait_log("Ann sent email to Dan")
    assert new_mail_line(board, "Ben") == 0
    assert new_mail_line(board, "Cat") == 2
    assert new_mail_line(board, "Dan") == 2
    assert new_mail_line(board, "Xia") == 2

    # Reading at logon marks the mail read; the next logon has none.
    dan = Caller(board)
    try:
        dan.answer("Login: ", "Dan")
        dan.answer("Password: ", "passdan")
        dan.expect("You have 2 new mail waiting.")
        dan.expect("Read your mail now?")
        dan.send("Y")
        dan.expect("Lunch")
        dan.expect("[1/2]")
        dan.send("\r")
        dan.expect("Party")
        dan.expect("[2/2]")
        dan.send("\r")
        dan.wait_menu()
        dan.log_off()
    finally:
        dan.close()
    assert new_mail_line(board, "Dan") == 0

    sysop = Caller(board)
    try:
        sysop.answer("Login: ", "SysOp")
        sysop.answer("Password: ", board.sysop_password)
        sysop.expect("choose your own")
        sysop.answer("Password: ", "lantern")
        sysop.answer("again", "lantern")
        sysop.expect("You have 1 new mail waiting.")
        # V on a mail opens the sender's account in the user editor.
        sysop.expect("Read your mail now?")
        sysop.send("Y")
        sysop.expect("Hello")
        sysop.send("V")
        sysop.expect(f"User Editor - #{board.numbers['Ann']}")
        sysop.expect("Exit: ")
        assert "Ann" in sysop.text()
        sysop.send("Q")
        sysop.expect("[1/1]")
    finally:
        sysop.close()


def test_bad_addressees_and_junk_files(board):
    ann_number = board.numbers["Ann"]
    book = board.path("DATA", "ADDRBOOK")
    os.makedirs(book, exist_ok=True)
    junk = b"\x00\x01\xff|\x1b[2J\r\n" + b"".join(b"Name%d|note\r\n" % i for i in range(10000))
    with open(os.path.join(book, f"{ann_number}.TXT"), "wb") as f:
        f.write(b"Cat|first\r\n" + junk)
    lists = board.path("DATA", "MLIST")
    os.makedirs(lists, exist_ok=True)
    with open(os.path.join(lists, f"{ann_number}_2.LST"), "wb") as f:
        f.write(b"Junk list\r\n\x00\x07\xfe\r\nCat\r\n" + b"".join(b"Ghost%d\r\n" % i for i in range(10000)))

    ann = caller_at_email_menu(board, "Ann")
    try:
        # Nobody of that name.
        ann.menu("S")
        ann.expect("Select: ")
        ann.send("L")
        ann.answer("Enter user name or number.", "Nobody Here")
        ann.expect("Unknown user.")
        ann.wait_menu("EMAIL")

        # A deleted account's number.
        ann.menu("S")
        ann.expect("Select: ")
        ann.send("L")
        ann.answer("Enter user name or number.", "999")
        ann.expect("Unknown user.")
        ann.wait_menu("EMAIL")

        # To oneself.
        send_one(ann, "Ann", "Reminder", "Buy milk")
        assert "Sent to Ann." in ann.raw.decode("latin-1")

        # The address book shows its first twenty entries; the junk entry is no user.
        ann.menu("S")
        ann.expect("Select: ")
        ann.send("A")
        ann.expect("Select (1-20)")
        ann.send("2\r")
        ann.expect("Unknown user.")
        ann.wait_menu("EMAIL")
        ann.menu("S")
        ann.expect("Select: ")
        ann.send("A")
        ann.expect("Select (1-20)")
        ann.send("1\r")
        write_letter(ann, "From the book", "Hi Cat")
        ann.expect("Sent to Cat.")
        ann.expect("Send carbon-copies?")
        ann.send("N")
        ann.wait_menu("EMAIL")

        # The junk list sends to the one real user in its first hundred names.
        ann.menu("M")
        ann.expect("L)ist maintenance")
        ann.send("S")
        ann.expect("Select List Number")
        ann.send("2")
        start = len(ann.raw)
        write_letter(ann, "Junk", "To whom it may concern")
        ann.expect("L)ist maintenance")
        shown = ann.raw[start:].decode("latin-1")
        assert shown.count("Sent to ") == 1 and "Sent to Cat." in shown
        ann.send("Q")
        ann.wait_menu("EMAIL")
        ann.log_off()
    finally:
        ann.close()
    # Nothing of either file was lost.
    assert open(os.path.join(book, f"{ann_number}.TXT"), "rb").read().endswith(b"Name9999|note\r\n")
    assert os.path.getsize(os.path.join(lists, f"{ann_number}_2.LST")) > 10000 * 7


def to_email_menu(board, handle):
    """Logs in, leaving any new mail for later, and opens the email menu.
    The terminal answers the ANSI query (no wait); the account keeps its
    plain-text mode and line editor."""
    c = Caller(board, ansi=True)
    c.answer("Login: ", handle)
    c.answer("Password: ", "pass" + handle.lower())
    if c.child.expect([rb"Time left = [0-9]+", rb"Read your mail now\?"]) == 1:
        c.send("N")
        c.wait_menu()
    c.menu("E")
    c.wait_menu("EMAIL")
    return c


def test_one_copy_per_user_and_deleted_mail_leaves_the_reader(board):
    cat = to_email_menu(board, "Cat")
    try:
        send_one(cat, "Dan", "First to go", "one")
        send_one(cat, "Dan", "Second stays", "two")
        # A list that names Dan once and Ben, who forwards to Dan; naming Dan
        # again is refused.
        cat.menu("M")
        cat.expect("L)ist maintenance")
        cat.send("L")
        cat.expect("Select List Number")
        cat.send("1")
        cat.answer("Enter description for new list file.", "Dan twice")
        for name, said in (("Dan", "Adding Dan"), ("dan", "Dan is already on the list."), ("Ben", "Adding Ben")):
            cat.expect("C)lear Entire List Q)uit: ")
            cat.send("A")
            cat.answer("User: ", name)
            cat.expect(said)
        cat.expect("C)lear Entire List Q)uit: ")
        cat.send("Q")
        cat.expect("L)ist maintenance")
        cat.send("S")
        cat.expect("Select List Number")
        cat.send("1")
        start = len(cat.raw)
        write_letter(cat, "Once only", "three")
        cat.expect("L)ist maintenance")
        shown = cat.raw[start:].decode("latin-1")
        assert shown.count("Sent to ") == 1 and "Sent to Dan." in shown
        cat.send("Q")
        cat.wait_menu("EMAIL")
        cat.log_off()
    finally:
        cat.close()

    # Dan reads his three new letters and deletes the first: it is gone from
    # the reader at once, paging back included.
    dan = to_email_menu(board, "Dan")
    try:
        dan.menu("R")
        dan.expect("L)ocal Q)uit: ")
        dan.send("N")
        dan.expect("First to go")
        dan.expect("[1/3]")
        dan.send("D")
        dan.expect("Marked for Deletion.")
        deleted_at = len(dan.raw)
        dan.expect("Second stays")
        dan.expect("[1/2]")
        for key, title, where in (("1", "Second stays", "[1/2]"), ("2", "Once only", "[2/2]"),
                                  ("1", "Second stays", "[1/2]")):
            dan.send(key)
            dan.expect(title)
            dan.expect(where)
        dan.send("Q")
        dan.wait_menu("EMAIL")
        after = dan.raw[deleted_at:].decode("latin-1")
        assert "First to go" not in after and "/3]" not in after
        dan.log_off()
    finally:
        dan.close()
