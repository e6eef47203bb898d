"""End-to-end: the board's text section, the linked help, the readers' own
help and the sysop's command menu, on the real server with the starter board,
through netkit telnet at 80x24 with pyte drawing the screen."""
import os

import pexpect
import pytest

from tarqboard import Board, Caller


@pytest.fixture(scope="module")
def board():
    b = Board()
    yield b
    b.stop()


def section_folder(board):
    text = next(n for n in os.listdir(board.dir) if n.upper() == "TXT")
    return board.path(text, "BOARD")


def to_info(caller):
    caller.menu("I")
    caller.wait_menu("INFO")


def test_walk_the_help_tree_by_its_links(board):
    ivy = Caller(board, charset="utf-8", ansi=True)
    try:
        ivy.sign_up("Ivy Marsh", "quartz")
        to_info(ivy)
        assert "(H) Help with the menus" in ivy.text() and "(S)" not in ivy.text()
        ivy.menu("H")
        ivy.expect("Link name or")
        screen = ivy.text()
        assert "Tarquell help - the main menu" in screen and "link MESSAGES" in screen, screen
        assert "Link name or  Q)uit:" in screen

        # Each link the screen names leads to its page, and back.
        for link, title in (("MESSAGES", "Help - message areas"), ("EDITORS", "Help - writing messages"),
                            ("HELP1", "Tarquell help - the main menu"), ("info", "Help - board information")):
            ivy.line(link)
            ivy.expect("Link name or")
            ivy.settle(0.2)
            assert title in ivy.text(), (link, ivy.text())

        # A link never leaves the help folders: a path is a link not found,
        # and the caller is back at the first screen.
        for link in ("../TARQ", "/etc/passwd", "NOSUCH"):
            ivy.line(link)
            ivy.expect("Returning you to main.")
            ivy.expect("Link name or")
            ivy.settle(0.2)
            screen = ivy.text()
            assert "Tarquell help - the main menu" in screen, screen
            assert "[Main]" not in screen and "root:" not in screen
        assert f"the link, '{'../TARQ'}' was not found" in ivy.log.raw.decode("utf-8", "replace")

        ivy.line("Q")
        ivy.wait_menu("INFO")
        ivy.log_off()
    finally:
        ivy.close()


def test_read_the_text_section_with_paging(board):
    long_text = "".join(f"History line {i:02d}\r\n" for i in range(1, 61))
    with open(os.path.join(section_folder(board), "history.txt"), "w") as f:
        f.write(long_text)
    rob = Caller(board, charset="utf-8", ansi=True)
    try:
        rob.sign_up("Rob Tern", "quartz")
        to_info(rob)
        rob.menu("T")
        rob.expect("Section (1-1)")
        assert "1. About this board" in rob.text()
        rob.send("1")
        rob.expect("View (1-3)")
        screen = rob.text()
        # Sorted ignoring case; a caller has no add or delete.
        assert screen.index("ABOUT.TXT") < screen.index("history.txt") < screen.index("RULES.TXT"), screen
        assert "A)dd" not in screen

        rob.send("3")
        rob.expect("Board rules")
        rob.expect("[PAUSE]")
        assert "Be kind." in rob.text()
        rob.send("\r")
        rob.expect("View (1-3)")

        # A long text stops at each page and goes on with a key.
        rob.send("2")
        rob.expect("[PAUSE]")
        screen = rob.text()
        assert "History line 01" in screen and "History line 60" not in screen, screen
        pages = 0
        while True:
            rob.send("\r")
            pages += 1
            if rob.child.expect([rb"History line 60", rb"\[PAUSE\]"]) == 0:
                break
        assert pages >= 2
        rob.expect("[PAUSE]")  # the wait after the text
        rob.send("\r")
        rob.expect("View (1-3)")
        rob.send("Q")
        rob.expect("Section (1-1)")
        rob.send("Q")
        rob.wait_menu("INFO")
        rob.log_off()
    finally:
        rob.close()
        os.remove(os.path.join(section_folder(board), "history.txt"))


def test_the_readers_and_editor_answer_question_mark(board):
    kim = Caller(board, charset="utf-8", ansi=True)
    try:
        kim.sign_up("Kim Holt", "quartz")
        kim.menu("M")
        kim.wait_menu("MESSAGE")
        kim.menu("P")
        kim.answer("Title: ", "Hello there")
        kim.answer("To: [All] ", "")
        if kim.child.expect([rb"Twice/Menu", rb"/S=Save"]) == 0:
            kim.send("\x1a")  # Ctrl-Z: the full-screen editor's help
            kim.expect("Full-screen editor")
            kim.expect("[PAUSE]")
            assert "Ctrl-Y cut the line" in kim.text(), kim.text()
            kim.send("\r")
            kim.expect("Twice/Menu")
        else:
            kim.line("?")
            kim.expect("Line editor")
            kim.expect("/C")
            assert "start over" in kim.text()
        kim.line("First words.")
        kim.line("/S")
        kim.expect("Posted On")
        kim.wait_menu("MESSAGE")

        kim.menu("R")
        kim.expect("S)earch")
        kim.send("1")
        kim.child.expect([rb"B\)ypass S\)can Q\)uit: ", rb"\[1/1\]:"])
        kim.send("?")
        kim.expect("Message reader keys")
        kim.settle(0.3)
        screen = kim.text()
        assert "R reply" in screen and "K set bookmark" in screen, screen
        assert "move" not in screen  # the sysop's keys only for the sysop
        kim.send("Q")
        kim.wait_menu("MESSAGE")

        # The email reader: a letter to herself, read back, and its ?.
        kim.menu("Q")
        kim.wait_menu("MAIN")
        kim.menu("E")
        kim.wait_menu("EMAIL")
        kim.menu("S")
        kim.expect("Select: ")
        kim.send("L")
        kim.answer("Enter user name or number.", "Kim Holt")
        kim.answer("Title: ", "Note to self")
        kim.child.expect([rb"Twice/Menu", rb"/S=Save"])
        kim.send("Water the plants\r")
        kim.line("/S")
        while kim.child.expect([rb"Send carbon-copies\?", rb"Attach a file to this email\?",
                                rb"Time left = [0-9]+"]) != 2:
            kim.send("N")
        kim.settle(0.2)
        kim.menu("R")
        kim.expect("L)ocal Q)uit: ")
        kim.send("N")
        kim.expect("Note to self")
        kim.child.expect([rb"\[1/1\]", rb"T\)ransfer File Q\)uit: "])
        kim.send("?")
        kim.expect("Email reader keys")
        kim.settle(0.3)
        screen = kim.text()
        assert "sender to your address book" in screen and "edit the sender" not in screen, screen
        kim.send("Q")
        kim.wait_menu("EMAIL")
        kim.log_off()
    finally:
        kim.close()


def test_sysop_menu_over_telnet(board):
    guest = Caller(board, charset="utf-8", ansi=True)
    sysop = Caller(board, charset="utf-8", ansi=True)
    try:
        guest.sign_up("Gus Reed", "quartz")  # the first line: channel 1
        sysop.log_in_sysop()
        to_info(sysop)
        assert "(S) SysOp commands" in sysop.text()
        sysop.menu("S")
        sysop.expect(") Quit")
        assert "View today's log" in sysop.text()

        # L: the end of the log, paged, with its latest lines.
        # A log longer than a screen (and than the tail shown) is paged.
        data = next(n for n in os.listdir(board.dir) if n.upper() == "DATA")
        with open(board.path(data, "BBS.LOG"), "a") as log:
            log.write("".join(f"2026-01-01 00:00:00 [00] filler line {i:03d}\n" for i in range(300)))
        start = len(sysop.raw)
        sysop.send("L")
        pauses = 0
        while sysop.child.expect([rb"\) Quit", rb"\[PAUSE\]"]) == 1:
            pauses += 1
            sysop.send("\r")
        shown = sysop.raw[start:].decode("utf-8", "replace")
        assert pauses >= 2, shown[-500:]
        assert "filler line 299" in shown and "filler line 000" not in shown, shown[-500:]

        # B reaches the other caller, not the sender.
        sysop.send("B")
        sysop.answer("Message: ", "Board going quiet at ten")
        sysop.expect(") Quit")
        guest.menu("I")
        guest.expect("Broadcast from SysOp: ")
        guest.expect("Board going quiet at ten")

        # K with the sysop's own channel does nothing; with the guest's, ends that call.
        sysop.send("K")
        sysop.answer("Channel: ", "2")
        sysop.expect(") Quit")
        sysop.send("K")
        sysop.answer("Channel: ", "1")
        sysop.expect(") Quit")
        guest.expect("You have been disconnected by the SysOp.")
        guest.child.expect(pexpect.EOF)

        sysop.send("Q")
        sysop.wait_menu("INFO")
        sysop.log_off()
    finally:
        guest.close()
        sysop.close()


def test_sysop_deletes_a_text_only_after_saying_yes(board):
    folder = section_folder(board)
    with open(os.path.join(folder, "OLDNEWS.TXT"), "w") as f:
        f.write("Old news\r\n")
    sysop = Caller(board, charset="utf-8", ansi=True)
    try:
        sysop.log_in_sysop()
        to_info(sysop)
        sysop.menu("T")
        sysop.expect("Section (1-1)")
        sysop.send("1")
        sysop.expect("A)dd D)elete")
        sysop.expect("View (1-3)")
        sysop.send("D")
        sysop.expect("Delete which? ")
        sysop.send("2")  # a number that no further digit fits ends by itself
        sysop.expect("Delete OLDNEWS.TXT?")
        sysop.send("N")
        sysop.expect("View (1-3)")
        assert os.path.exists(os.path.join(folder, "OLDNEWS.TXT"))
        sysop.send("D")
        sysop.expect("Delete which? ")
        sysop.send("2")  # a number that no further digit fits ends by itself
        sysop.expect("Delete OLDNEWS.TXT?")
        sysop.send("Y")
        sysop.expect("View (1-2)")
        assert not os.path.exists(os.path.join(folder, "OLDNEWS.TXT"))
        sysop.send("Q")
        sysop.expect("Section (1-1)")
        sysop.send("Q")
        sysop.wait_menu("INFO")
        sysop.log_off()
    finally:
        sysop.close()


def test_network_list_and_its_search(board):
    data = next(n for n in os.listdir(board.dir) if n.upper() == "DATA")
    lst = board.path(data, "NETWORKS.LST")
    with open(lst, "w") as f:
        f.write("12,Hub,East Net,extra\r\n3,Relay,West Ring\r\n\r\n7,East,Pyrl-Mesh\r\n")
    nia = Caller(board, charset="utf-8", ansi=True)
    try:
        nia.sign_up("Nia Ford", "quartz")
        to_info(nia)
        nia.menu("N")
        nia.expect("Select: ")
        screen = nia.text()
        assert "Networks known to this system" in screen
        assert "#12   East Net" in screen and "#3    West Ring" in screen and "#7    Pyrl-Mesh" in screen, screen

        # The search looks at the name only: "east" finds East Net, not the hub named East.
        start = len(nia.raw)
        nia.send("S")
        nia.answer("Search for: ", "east")
        nia.expect("Select: ")
        shown = nia.raw[start:].decode("utf-8", "replace")
        assert "East Net" in shown and "Pyrl-Mesh" not in shown and "West Ring" not in shown, shown
        nia.send("Q")
        nia.wait_menu("INFO")

        os.remove(lst)
        nia.menu("N")
        nia.expect("No networks are configured.")
        nia.wait_menu("INFO")
        nia.log_off()
    finally:
        nia.close()
        if os.path.exists(lst):
            os.remove(lst)
