"""A caller that connects and closes in a loop while the board cannot take
it must not fill BBS.LOG: the real server logs the first refusal of an
address in full and counts the rest into one summary line, and the log is
kept to its size limit (BBS.LOG moves to BBS.OLD)."""
import os
import re
import socket
import time

import pytest

from tarqboard import Board, Caller

FLOOD_SECONDS = 3
# Each closed connection leaves a local port waiting a while; this many stays
# well inside the range of ports.
FLOOD_MOST = 6000


def connect_and_close(port, source=None):
    s = socket.socket()
    if source:
        s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    s.close()


def flood(port, seconds):
    """Connects and closes as fast as it can; returns how many connections
    the server took."""
    made = 0
    end = time.time() + seconds
    while time.time() < end and made < FLOOD_MOST:
        connect_and_close(port)
        made += 1
    return made


@pytest.mark.parametrize("ini, reason", [
    ({"Telnet": {"Nodes": "1", "MaxPerIP": "0"}}, "no free channel"),
    ({"Telnet": {"Nodes": "4", "MaxPerIP": "1"}}, "too many connections from the address"),
])
def test_a_connect_close_loop_gives_two_lines(ini, reason):
    nodes = int(ini["Telnet"]["Nodes"])
    board = Board(ini=ini, nodes=nodes)
    try:
        caller = Caller(board)
        caller.expect("Login: ")  # holds the one line, or the address's one connection
        size_before = len(board.log())
        made = flood(board.port, FLOOD_SECONDS)
        assert made > 500, made
        assert board.wait_log(f"Refused 127.0.0.1: {reason}")
        time.sleep(1)  # the listener takes what is still queued
        log = board.log()
        assert len(log) - size_before < 200, log[size_before:][:2000]
        caller.close()
        board.stop_server()
        lines = [l for l in board.log().splitlines() if "Refused" in l]
        # The first in full; the rest counted, written when the server stops
        # (or a minute after the first, while the loop goes on).
        assert len(lines) == 2, lines
        assert lines[0].endswith(f"Refused 127.0.0.1: {reason}")
        summary = f"Refused 127.0.0.1 {made - 1} more times in "
        assert summary in lines[1] and lines[1].endswith(f" s: {reason}"), (lines[1], made)
    finally:
        board.stop()


def test_the_summary_comes_a_minute_after_the_first_while_the_server_runs():
    board = Board(nodes=1)
    try:
        caller = Caller(board)
        caller.expect("Login: ")
        made = flood(board.port, FLOOD_SECONDS)
        summary = f"Refused 127.0.0.1 {made - 1} more times in "
        # The listener sleeps until the minute is up; nothing else wakes it.
        # Whole seconds: a wake a moment late on a busy machine reads 61.
        assert board.wait_log(summary, timeout=75), board.log()[-2000:]
        line = [l for l in board.log().splitlines() if summary in l][0]
        assert re.search(r" in 6[01] s: no free channel$", line), line
        assert board.log().count("Refused") == 2
        caller.close()
    finally:
        board.stop()


def test_bbs_log_is_kept_to_its_limit():
    # Refusals from many addresses each give a line of their own: about
    # 36 KB of log against a limit of 16 KB.
    board = Board(ini={"Telnet": {"Nodes": "1"}, "Main": {"LogLimitKB": "16"}}, nodes=1)
    try:
        caller = Caller(board)
        caller.expect("Login: ")
        count = 600
        for i in range(count):
            connect_and_close(board.port, source=f"127.0.{2 + i // 250}.{1 + i % 250}")
        last = f"127.0.{2 + (count - 1) // 250}.{1 + (count - 1) % 250}"
        assert board.wait_log(f"Refused {last}: no free channel")
        caller.close()
        board.stop_server()
        log = board.text("DATA", "BBS.LOG")
        old = board.text("DATA", "BBS.OLD")
        assert 0 < len(log) <= 16 * 1024
        assert 16 * 1024 < len(old) <= 16 * 1024 + 1100
        assert old.endswith("\r\n") and log.endswith("\r\n")
        # The newest lines are all there, whole and in order.
        refused = [l.split("Refused ")[1] for l in (old + log).splitlines() if "Refused " in l]
        assert refused[-1] == f"{last}: no free channel"
        numbers = [tuple(map(int, r.split(":")[0].split(".")[2:])) for r in refused]
        assert numbers == sorted(numbers) and len(numbers) > 300
        for name in ("BBS.LOG", "BBS.OLD"):
            assert os.stat(board.path("DATA", name)).st_mode & 0o777 == 0o600
    finally:
        board.stop()
