"""Offline mail end to end: callers use the QWK mail door from the starter MAIN menu over a telnet line with
lrzsz, an independent QWK reader (qwkpeer.py, from the published format) reads the packets after Info-ZIP
tests them and writes the REP replies, and a second caller reads the imported replies over netkit telnet."""
import os
import re
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "files"))
from tarqboard import Board, Caller  # noqa: E402
from filecaller import FileCaller  # noqa: E402
import qwkpeer  # noqa: E402

DOOR_PROMPT = re.compile(rb"\] -> ")


@pytest.fixture(scope="module")
def board():
    b = Board()
    yield b
    b.stop()


def to_door(c):
    c.send("Q")
    c.expect("QWK Mail Door")
    c.expect(DOOR_PROMPT)


def upload(c, rep, folder):
    c.send("U")
    c.expect("Upload QWK .REP file")
    c.expect("Protocol (?=List)")
    c.send("Z")
    c.expect("Ready to")
    rc, err = c.transfer(["sz", "-q", os.path.basename(rep)], cwd=folder)
    assert rc == 0, err
    c.expect(re.compile(rb"\n[^\n]*(posted|packet)[^\n]*\r?\n"))
    c.expect(DOOR_PROMPT)
    return c.text().split("Working...")[-1]


def log_off(c):
    """G at a menu, confirmed: the account is free for its next call."""
    c.send("G")
    c.expect("Log Off?")
    c.send("Y")
    c.expect(re.compile(rb"logged off|Goodbye|NO CARRIER|$"), timeout=10)
    c.close()


def download(c, folder):
    """D in the door with rz as the reader's program; the packet's path, or None when nothing was new."""
    c.send("D")
    if c.expect(["No new messages.", "QWK file contains"], timeout=30) == 0:
        c.expect(DOOR_PROMPT)
        return None
    c.expect("Protocol (?=List)")
    c.send("Z")
    c.expect("Ready to")
    rc, err = c.transfer(["rz", "-q", "-y"], cwd=folder)
    assert rc == 0, err
    c.expect("Update new scan pointers?")
    c.send("Y")
    c.expect(DOOR_PROMPT)
    return os.path.join(folder, "TARQ.QWK")


def test_reply_round_trip_through_an_offline_reader(board, tmp_path):
    # Ada writes a message and a mail to the sysop offline and uploads them.
    ada = FileCaller(board)
    ada.sign_up("Ada Quill", "inkwell")
    to_door(ada)
    rep = qwkpeer.write_rep(str(tmp_path), "TARQ", [
        {"conference": 2, "to": "All", "from": "Ada Quill", "subject": "Short",
         "lines": ["Subject: Notes from an offline afternoon at the lake", "Written offline.", "Second line."]},
        {"conference": 0, "to": "SysOp", "from": "Ada Quill", "subject": "For the sysop",
         "lines": ["Private words."]},
    ])
    assert "1 message(s) posted, 1 email(s) sent, 0 skipped" in upload(ada, rep, str(tmp_path))
    ada.send("Q")
    ada.wait_menu()
    log_off(ada)

    # Bo fetches a packet; Info-ZIP tests it and the reader finds Ada's message.
    bo = FileCaller(board)
    bo.sign_up("Bo Reader", "lantern2")
    to_door(bo)
    got = tmp_path / "bo"
    got.mkdir()
    packet = download(bo, str(got))
    assert board.wait_log("Bo Reader downloaded a QWK packet with 1 messages")
    files = qwkpeer.unpack(packet, str(got / "unpacked"))
    assert {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID"} <= set(files)
    control = qwkpeer.read_control(files["CONTROL.DAT"])
    assert control["bbsid"] == "TARQ" and control["user"] == "BO READER" and control["messages"] == 1
    assert control["conferences"][0] == "Email" and control["conferences"][2] == "General"
    msgs = qwkpeer.read_messages(files["MESSAGES.DAT"])
    assert len(msgs) == 1
    m = msgs[0]
    assert (m["from"], m["to"], m["conference"], m["logical"], m["active"]) == ("Ada Quill", "All", 2, 1, True)
    assert m["subject"] == "Notes from an offline afte"[:25]
    assert m["lines"][:2] == ["Written offline.", "Second line."]

    # Bo answers in the base and by mail; the same packet again posts nothing; a broken one is refused.
    answer = tmp_path / "answer"
    answer.mkdir()
    rep = qwkpeer.write_rep(str(answer), "TARQ", [
        {"conference": 2, "to": "Ada Quill", "from": "Bo Reader", "subject": "Re: Notes",
         "reference": m["number"], "lines": ["Lovely lake.", "> quoted"]},
        {"conference": 0, "to": "Ada Quill", "from": "Bo Reader", "subject": "Lake trip",
         "lines": ["Shall we go together?"]},
    ])
    assert "1 message(s) posted, 1 email(s) sent, 0 skipped" in upload(bo, rep, str(answer))
    assert "0 message(s) posted, 0 email(s) sent, 2 skipped" in upload(bo, rep, str(answer))
    assert board.wait_log("REP from Bo Reader: 0 message(s) posted, 0 email(s) sent, 2 skipped")
    with open(rep, "rb") as f:
        whole = f.read()
    broken = tmp_path / "broken"
    broken.mkdir()
    with open(broken / "TARQ.REP", "wb") as f:
        f.write(whole[:len(whole) // 2])
    assert "not a valid ZIP REP packet" in upload(bo, str(broken / "TARQ.REP"), str(broken))
    # Bo's own reply is not sent back to him, and the pointers moved at the confirmation.
    again = tmp_path / "again"
    again.mkdir()
    assert download(bo, str(again)) is None
    bo.send("Q")
    bo.wait_menu()
    log_off(bo)

    # Ada is told of Bo's mail at logon and reads his reply over netkit telnet.
    reader = Caller(board)
    try:
        reader.answer("Login: ", "Ada Quill")
        reader.answer("Password: ", "inkwell")
        reader.expect("You have 1 new mail waiting.")
        reader.answer("Read your mail now?", "n")
        reader.wait_menu()
        reader.menu("M")
        reader.wait_menu()
        reader.menu("R")
        reader.expect("Read: (1-")
        reader.send("2\r")
        reader.expect("Re: Notes")
        reader.expect("Lovely lake.")
        reader.send("Q")
    finally:
        reader.close()


def test_door_menu_selection_and_expert_keys(board):
    c = FileCaller(board)
    c.sign_up("Sel Ector", "pickone")
    to_door(c)
    c.send("S")
    c.expect("QWK-able message bases")
    c.expect("Toggle (1-1)")
    c.send("1")
    c.expect(re.compile(rb"No (?:\x1b\[[0-9;]*m)* +2 +General"))
    c.expect("Toggle (1-1)")
    c.send("Q")
    c.expect(DOOR_PROMPT)
    c.send("D")
    c.expect("No new messages.")  # the base left out is not packed
    c.expect(DOOR_PROMPT)
    c.send("Q")
    c.wait_menu()
    c.close()
