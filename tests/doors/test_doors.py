"""Doors end to end: netkit telnet plays the starter board's two doors (Colossal Cave Adventure from Debian's
bsdgames as a standard-I/O door, and the board's own socket door, Guess the Number), and the runner is put
through doors that die by a signal, end at once, never end when the caller hangs up, are taken by another
channel, flood their output or never read their input. The drop files are read by a reader written from
their formats (dropfiles.py)."""
import os
import re
import stat
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
sys.path.insert(0, os.path.dirname(__file__))
from tarqboard import Board, Caller  # noqa: E402
import dropfiles  # noqa: E402

MENU_CHOICE = "Q)uit"


def stdio_door(name, command, **extra):
    keys = {"Name": name, "Command": command, "IOMode": "Stdio", "DropFiles": "Node"}
    keys.update(extra)
    return keys


@pytest.fixture(scope="module")
def work(tmp_path_factory):
    return tmp_path_factory.mktemp("doors")


@pytest.fixture(scope="module")
def board(work):
    # Doors 1 and 2 are the starter board's.
    doors = {
        3: stdio_door("Quick Exit", "true"),
        4: stdio_door("Signal Death", "sh -c 'echo going down; kill -KILL $$'"),
        5: stdio_door("Stubborn", f"sh -c 'trap \"\" HUP TERM; echo $$ > {work}/stubborn.pids; "
                                  f"sleep 1000 & echo $! >> {work}/stubborn.pids; echo stubborn ready; "
                                  f"while :; do sleep 1; done'", SingleUser="1"),
        6: stdio_door("Drop Check", "echo DROP=%D; echo HANDLE=%H NODE=%N USER=%U"),
        7: stdio_door("Paid Door", "echo paid", Credits="5"),
        8: stdio_door("Flood", f"sh -c 'echo $$ > {work}/flood.pid; exec yes flooding-door-output'"),
        9: stdio_door("Deaf", f"sh -c 'echo $$ > {work}/deaf.pid; echo deaf ready; exec sleep 1000'"),
        10: {"Name": "Silent Socket", "IOMode": "Door32", "DropFiles": "Node",
             "Command": f"sh -c 'trap \"\" HUP TERM; echo $$ > {work}/socket.pid; exec sleep 1000'"},
    }
    b = Board(ini={f"Door {n}": keys for n, keys in doors.items()})
    yield b
    b.stop()


def enter_door(caller, number):
    caller.send("D")
    caller.expect("Online Programs")
    caller.expect(MENU_CHOICE)
    # Ten doors: "1" waits for a second digit, the others stand alone.
    caller.send(str(number) + ("\r" if number == 1 else ""))


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def wait_gone(pids, seconds=10):
    end = time.time() + seconds
    while time.time() < end and any(alive(p) for p in pids):
        time.sleep(0.05)
    return [p for p in pids if alive(p)]


def read_pids(path, count=1, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if os.path.exists(path):
            pids = [int(x) for x in open(path).read().split()]
            if len(pids) >= count:
                return pids
        time.sleep(0.05)
    raise AssertionError(f"{path} never held {count} pids")


def door_results(board):
    return [int(x) for x in re.findall(r"Door returned (-?\d+)", board.log())]


@pytest.fixture(scope="module")
def player(board):
    c = Caller(board)
    c.sign_up("Door Tester", "quartz")
    yield c
    c.close()


def test_starter_doors_play_through(board, player):
    player.send("D")
    player.expect("Colossal Cave Adventure")
    player.expect("Guess the Number")
    player.expect(MENU_CHOICE)
    player.send("1\r")
    player.expect("Would you like instructions?")
    player.line("no")
    player.expect("end of a road")
    player.line("quit")
    player.expect("really want to quit")
    player.line("yes")
    player.expect("You scored")
    player.wait_menu()

    enter_door(player, 2)
    player.expect("Hello, Door Tester!")
    low, high = 1, 100
    for _ in range(7):
        player.expect(r"Guess \d of 7: ".encode())
        guess = (low + high) // 2
        player.line(str(guess))
        which = player.expect([b"Higher", b"Lower", b"You got it"])
        if which == 0:
            low = guess + 1
        elif which == 1:
            high = guess - 1
        else:
            break
    else:
        pytest.fail("bisection did not find the number in 7 guesses")
    player.wait_menu()
    assert door_results(board)[-2:] == [0, 0]
    assert "running door: /usr/games/adventure" in board.log()


def test_drop_files_as_a_door_reads_them(board, player):
    enter_door(player, 6)
    player.expect(re.compile(rb"DROP=(\S+)"))
    folder = player.child.match.group(1).decode()
    player.expect(re.compile(rb"HANDLE=(\d+) NODE=(\d+) USER=(\d+)"))
    handle, node, user = (int(x) for x in player.child.match.groups())
    player.wait_menu()
    assert handle == 0  # not a socket door
    assert folder == board.path("TEMP", f"NODE{node}")
    names = ["DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF", "CHAIN.TXT"]
    assert sorted(os.listdir(folder)) == sorted(names)  # no temporary file left behind
    for name in names:
        assert stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode) == 0o600, name
    data = {name: open(os.path.join(folder, name), "rb").read() for name in names}

    d32 = dropfiles.door32(data["DOOR32.SYS"])
    assert (d32["comm_type"], d32["handle"], d32["baud"]) == ("2", "0", "115200")
    assert d32["software"] == "Tarquell 1.1"
    assert (d32["user_number"], d32["user_name"], d32["handle_name"]) == (str(user), "Door Tester", "Door Tester")
    assert d32["node"] == str(node) and int(d32["minutes_left"]) > 0

    ds = dropfiles.door_sys(data["DOOR.SYS"])
    assert (ds[1], ds[2], ds[5], ds[4]) == ("COM1:", "115200", "115200", str(node))
    assert ds[10] == "Door Tester"
    assert ds[14] == ""  # never the password
    assert b"quartz" not in b"".join(data.values()).lower()
    assert ds[18] == str(int(ds[19]) * 60)
    assert ds[21] == "24" and ds[32] == "07/14/90"
    assert re.fullmatch(r"\d\d/\d\d/\d\d", ds[17]) and re.fullmatch(r"\d\d:\d\d", ds[44])
    assert ds[33] == ds[34] == board.dir and ds[50] == "Tarquell"

    di = dropfiles.dorinfo(data["DORINFO1.DEF"])
    assert (di["first_name"], di["last_name"]) == ("Door", "Tester")
    assert (di["port"], di["baud_line"], di["fossil"]) == ("COM1", "115200 BAUD,N,8,1", "-1")

    ch = dropfiles.chain(data["CHAIN.TXT"])
    assert (ch["alias"], ch["real_name"], ch["call_sign"]) == ("Door Tester", "Door Tester", "")
    assert ch["text_path"].endswith("/") and ch["data_path"] == board.path("DATA") + "/"
    assert (ch["baud"], ch["remote"], ch["node"], ch["log_name"]) == ("38400", "1", str(node), "BBS.LOG")


def test_doors_that_die_or_end_at_once_return_to_the_menu(board, player):
    enter_door(player, 4)
    player.expect("going down")
    player.wait_menu()
    assert door_results(board)[-1] == 128 + 9
    enter_door(player, 3)
    player.wait_menu()
    assert door_results(board)[-1] == 0


def test_credits_are_checked_before_a_paid_door(board, player):
    enter_door(player, 7)
    player.expect("Not enough credits to use this door.")
    player.expect(MENU_CHOICE)  # the list again
    player.send("Q")
    player.wait_menu()
    assert "running door: echo paid" not in board.log()


def test_hang_up_ends_the_door_group_and_frees_a_single_user_door(board, work):
    first = Caller(board)
    first.sign_up("Stub Holder", "quartz")
    second = Caller(board)
    second.sign_up("Stub Waiter", "quartz")
    try:
        enter_door(first, 5)
        first.expect("stubborn ready")
        pids = read_pids(f"{work}/stubborn.pids", 2)
        enter_door(second, 5)
        second.expect("Single-User Door Stubborn already in use.")
        second.expect(MENU_CHOICE)
        second.send("Q")
        second.wait_menu()

        first.close()  # the caller drops the line; the door ignores HUP and TERM
        assert wait_gone(pids) == []
        os.remove(f"{work}/stubborn.pids")

        enter_door(second, 5)  # the mark went with the first caller
        second.expect("stubborn ready")
        pids = read_pids(f"{work}/stubborn.pids", 2)
        second.close()
        assert wait_gone(pids) == []
    finally:
        first.close()
        second.close()


def test_hang_up_ends_a_socket_door_that_never_ends(board, work):
    caller = Caller(board)
    caller.sign_up("Socket Leaver", "quartz")
    try:
        enter_door(caller, 10)
        pid = read_pids(f"{work}/socket.pid")[0]
        time.sleep(0.3)
        assert alive(pid)
        caller.close()
        assert wait_gone([pid]) == []
    finally:
        caller.close()


def test_flooding_and_deaf_doors_do_not_stall_other_channels(board, work, player):
    flooder = Caller(board)
    flooder.sign_up("Flood Caller", "quartz")
    deaf = Caller(board)
    deaf.sign_up("Deaf Caller", "quartz")
    try:
        enter_door(flooder, 8)
        flooder.expect("flooding-door-output")
        flood_pid = read_pids(f"{work}/flood.pid")[0]
        # The flooder's telnet is no longer read: its connection backs up.
        enter_door(deaf, 9)
        deaf.expect("deaf ready")
        deaf_pid = read_pids(f"{work}/deaf.pid")[0]
        deaf.send(("typed into a door that never reads " * 3 + "\r") * 300)

        for _ in range(3):
            start = time.time()
            player.send("D")
            player.expect(MENU_CHOICE)
            player.send("Q")
            player.wait_menu()
            assert time.time() - start < 3

        flooder.close()
        deaf.close()
        assert wait_gone([flood_pid, deaf_pid]) == []
    finally:
        flooder.close()
        deaf.close()
