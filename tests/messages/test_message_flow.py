"""End-to-end: callers post, get notices, read, reply and scan through real
telnet clients on the real server with the starter menus."""
import os
import re
import socket
import struct
import threading
import time

import pexpect
import pytest
from tarqboard import Board, Caller

RECORD = 432
COUNTER = 288
BODY_OFFSET = 360
PRIVATE_BASE = {"Base 3": {"File": "PRIVATE", "Name": "Hideaway", "Group": "A", "Private": "1"}}


def records(board, store):
    path = os.path.join(database_dir(board), store + ".IDX")
    if not os.path.exists(path):
        return []
    data = open(path, "rb").read()
    out = []
    for i in range(len(data) // RECORD):
        rec = data[i * RECORD:(i + 1) * RECORD]
        out.append({
            "title": rec[8:89].split(b"\0")[0].decode("latin-1"),
            "counter": struct.unpack_from("<I", rec, COUNTER)[0],
            "body": body_of(path, rec),
        })
    return out


def body_of(index_path, rec):
    """The body as stored in the .BIN beside the index: offset and length
    from the record (b"" when they point outside the file)."""
    offset, length = struct.unpack_from("<II", rec, BODY_OFFSET)
    with open(index_path[:-4] + ".BIN", "rb") as f:
        data = f.read()
    if offset + length > len(data):
        return b""
    return data[offset:offset + length]


def database_dir(board):
    for name in os.listdir(board.dir):
        if name.upper() == "DB":
            return board.path(name)
    return board.path("DB")


def to_messages(caller):
    caller.menu("M")
    caller.wait_menu()


def post(caller, title, to, lines):
    """P at the message menu; returns which editor took the text."""
    caller.menu("P")
    caller.answer("Title: ", title)
    caller.answer("To: ", to)  # "To: [All] ", or "To: " in a private base
    editor = "full" if caller.child.expect([re.escape(b"Twice/Menu"), re.escape(b"/S=Save")]) == 0 else "line"
    for line in lines:
        caller.line(line)
    caller.line("/S")
    caller.expect("Posted On")
    caller.wait_menu()
    return editor


def new_scan(caller):
    caller.menu("N")
    caller.expect("Scan all topic areas?")
    caller.send("Y")


@pytest.fixture
def board():
    b = Board(ini=PRIVATE_BASE)
    yield b
    b.stop()


def test_post_notice_read_reply_and_scan(board):
    # Anna's terminal is plain (the line editor), Ben's ANSI (the full-screen one).
    anna = Caller(board)
    anna.sign_up("Anna", "quartz1")
    ben = Caller(board, ansi=True)
    try:
        ben.sign_up("Ben", "quartz2")
        to_messages(anna)
        editors = {post(anna, "Hello Ben", "ben", ["First line", "Second line"])}

        # Ben is online: the notice is queued and shows at his next prompt.
        ben.send("?")
        ben.expect("Anna posted a message to you on General.")
        ben.wait_menu()
        to_messages(ben)
        new_scan(ben)
        ben.expect("Hello Ben")
        ben.expect("Second line")
        ben.expect("1/1]")
        ben.send("R")
        ben.expect("Title: [Re: Hello Ben]")
        ben.answer("Title: ", "")
        ben.expect("Quote from previous text?")
        ben.send("N")
        editors.add("full" if ben.child.expect([re.escape(b"Twice/Menu"), re.escape(b"/S=Save")]) == 0 else "line")
        ben.line("Thanks Anna")
        ben.line("/S")
        ben.expect("Posted On")
        ben.expect("1/2]")
        ben.send("Q")
        ben.wait_menu()
        assert editors == {"full", "line"}, editors

        anna.send("?")
        anna.expect("Ben posted a message to you on General.")
        anna.wait_menu()
        new_scan(anna)
        anna.expect("1/2]")  # posting leaves her own pointer where it was
        anna.send("\r")
        anna.expect("Re: Hello Ben")
        anna.expect("Thanks Anna")
        anna.expect("2/2]")
        anna.send("Q")
        anna.wait_menu()
        assert "Anna posted #1 on General" in board.log()
        assert "Ben posted #2 on General" in board.log()
    finally:
        anna.close()
        ben.close()


def test_offline_notice_and_private_message(board):
    anna, cara = Caller(board), Caller(board)
    try:
        cara.sign_up("Cara", "quartz3")
        cara.log_off()
        anna.sign_up("Anna", "quartz1")
        to_messages(anna)
        anna.menu("]")  # the private base of the topic
        anna.wait_menu()
        post(anna, "Secret plan", "Cara", ["Only for Cara"])
        anna.menu("]")
        anna.wait_menu()
        anna.log_off()

        # Cara was offline: the notice waits for her next logon.
        cara = Caller(board)
        cara.log_in("Cara", "quartz3")
        assert "Anna posted a message to you on Hideaway." in cara.raw.decode("latin-1")
        to_messages(cara)
        cara.menu("]")
        cara.wait_menu()
        cara.menu("R")
        cara.expect("Read: (1-1)")
        cara.send("\r")
        cara.expect("Only for Cara")
        cara.send("Q")
        cara.wait_menu()
        cara.log_off()

        dave = Caller(board)
        dave.sign_up("Dave", "quartz4")
        to_messages(dave)
        dave.menu("]")
        dave.wait_menu()
        dave.menu("R")
        dave.expect("Read: (1-1)")
        dave.send("\r")
        dave.wait_menu()
        dave.menu("N")
        dave.expect("Scan all topic areas?")
        dave.send("Y")
        dave.expect("Nothing New On Hideaway")
        dave.wait_menu()
        seen = dave.raw.decode("latin-1")
        assert "Secret plan" not in seen and "Only for Cara" not in seen
        dave.close()
    finally:
        anna.close()
        cara.close()


def test_a_private_base_wants_a_user(board):
    anna = Caller(board)
    try:
        anna.sign_up("Anna", "quartz1")
        to_messages(anna)
        anna.menu("]")  # the private base of the topic
        anna.wait_menu()
        start = len(anna.raw)
        anna.menu("P")
        anna.answer("Title: ", "For everybody?")
        # No "[All]" to take: "All" and names that are no user are refused.
        anna.answer("To: ", "All")
        anna.expect("This base is private: address the message to one user.")
        anna.answer("To: ", "Nobody Here")
        anna.expect("Unknown user.")
        anna.answer("To: ", "Anna")
        anna.answer("/S=Save", "Only for me")
        anna.line("/S")
        anna.expect("Posted On")
        anna.wait_menu()
        # Enter at the addressee ends the post; nothing more is stored.
        anna.menu("P")
        anna.answer("Title: ", "Never mind")
        anna.answer("To: ", "")
        anna.wait_menu()
        anna.log_off()
    finally:
        anna.close()
    assert [r["title"] for r in records(board, "PRIVATE")] == ["For everybody?"]
    assert b"To: [All]" not in anna.raw[start:]


def test_two_readers_at_once_count_twice(board):
    anna = Caller(board)
    anna.sign_up("Anna", "quartz1")
    to_messages(anna)
    post(anna, "Popular", "All", ["Read me"])
    anna.log_off()
    readers = [Caller(board), Caller(board)]
    try:
        for i, r in enumerate(readers):
            r.sign_up(f"Reader{i}", "quartz9")
            to_messages(r)
            r.menu("R")
            r.expect("Read: (1-1)")
        for r in readers:
            r.send("1")
        for r in readers:
            r.expect("Read me")
            r.expect("1/1]")
        assert records(board, "GENERAL")[0]["counter"] == 2
        for r in readers:
            r.send("Q")
            r.wait_menu()
    finally:
        for r in readers:
            r.close()


class RawCaller:
    """A telnet caller on a plain socket: sends any bytes (IAC doubled),
    never answers the terminal query."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.settimeout(0.2)
        self.seen = b""

    def pump(self, seconds=0.2):
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                break
            self.seen += data
            if b"[PAUSE]" in data:  # page pauses of long messages go on
                self.send("\r")

    def wait(self, text, timeout=15):
        end = time.time() + timeout
        while text.encode("latin-1") not in self.seen:
            assert time.time() < end, self.seen[-500:]
            self.pump(0.1)
        self.seen = self.seen[self.seen.index(text.encode("latin-1")) + len(text):]

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def close(self):
        self.sock.close()


def test_bad_input_posts_and_broken_stores(board):
    anna = Caller(board)
    anna.sign_up("Anna", "quartz1")
    to_messages(anna)
    post(anna, "Keep me", "All", ["Precious text"])
    anna.log_off()

    raw = RawCaller(board.port)
    try:
        raw.wait("Login: ")
        raw.send("Anna\r")
        raw.wait("Password: ")
        raw.send("quartz1\r")
        raw.wait("Time left")
        raw.send("M")
        raw.wait("Time left")
        raw.send("P")
        raw.wait("Title: ")
        raw.send("Every byte\r")
        raw.wait("To: [All] ")
        raw.send("\r")
        raw.wait("/S=Save")
        every = bytes(b for b in range(256) if b not in (13, 10))
        raw.send(every + b"\r")
        raw.send(b"x" * 10240 + b"\r")  # a long line pasted at once
        raw.send("/S\r")
        raw.wait("Posted On")
        raw.wait("Time left")
        # The bodies as stored, read with the independent decoder: the
        # printable bytes in order (DEL took back the "~" before it), the
        # long line whole, wrapped into lines of at most 79.
        stored = {r["title"]: r["body"] for r in records(board, "GENERAL")}
        assert stored["Keep me"] == b"Precious text\r\n"
        body = stored["Every byte"]
        lines = body.split(b"\r\n")
        assert lines[-1] == b"" and all(len(line) <= 79 for line in lines)
        printable = bytes(range(32, 126)) + bytes(range(128, 255))
        assert b"".join(lines) == printable + b"x" * 10240

        # A body that points past the end of GENERAL.BIN and a caller reading it.
        idx = os.path.join(database_dir(board), "GENERAL.IDX")
        with open(idx, "r+b") as f:
            f.seek(BODY_OFFSET)
            f.write(struct.pack("<I", 0x7fff0000))
        raw.send("R")
        raw.wait("Read: (1-2)")
        raw.send("1")
        raw.wait("Keep me")
        raw.wait("1/2]")
        raw.send("\r")
        raw.wait("Every byte")
        raw.wait("2/2]")
        raw.send("Q")
        raw.wait("Time left")
        titles = [r["title"] for r in records(board, "GENERAL")]
        assert titles == ["Keep me", "Every byte"]

        # The Database folder vanishes: posting says so and nothing breaks.
        moved = database_dir(board) + ".away"
        os.rename(database_dir(board), moved)
        raw.send("P")
        raw.wait("Title: ")
        raw.send("Into the void\r")
        raw.wait("To: [All] ")
        raw.send("\r")
        raw.wait("/S=Save")
        raw.send("Lost words\r/S\r")
        raw.wait("could not be saved")
        raw.wait("Time left")
        raw.send("H")
        raw.wait("No Posts on General")
        raw.wait("Time left")
        os.rename(moved, database_dir(board))
        raw.send("H")
        raw.wait("Keep me")
        assert "posted #-1" not in board.log()
        assert board.proc.poll() is None
    finally:
        raw.close()
