#!/usr/bin/python3
"""Time from TCP connect to the main menu prompt, for an ANSI caller (answers
the cursor-position query at once) and an ASCII caller (never answers, so the
detection wait runs out), on the real server with the starter board.

    TARQ_BUILD_DIR=build /usr/bin/python3 bench/connect_to_menu.py [rounds]

Prints median and worst time per kind, split into the part before the Login
prompt and the part from the typed name to the menu (password hashing and
the logon itself).
"""
import os
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/e2e"))
from tarqboard import Board, Caller  # noqa: E402

HANDLE, PASSWORD = "Bench Caller", "quartz"


def read_until(sock, marker, timeout=30):
    data = b""
    end = time.monotonic() + timeout
    while marker not in data:
        sock.settimeout(max(0.01, end - time.monotonic()))
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError(f"closed before {marker!r}")
        data += chunk
    return data


def log_off(sock):
    """G, confirmed, then wait for the server to close the line, so the next
    call of the same user is not refused as already online."""
    sock.sendall(b"G")
    read_until(sock, b"Log Off?")
    sock.sendall(b"Y")
    sock.settimeout(30)
    while sock.recv(65536):
        pass


def one_call(port, ansi):
    start = time.monotonic()
    s = socket.create_connection(("127.0.0.1", port))
    read_until(s, b"\033[6n")
    if ansi:
        s.sendall(b"\033[24;80R")
    read_until(s, b"Login: ")
    at_login = time.monotonic()
    s.sendall(HANDLE.encode() + b"\r")
    read_until(s, b"Password: ")
    s.sendall(PASSWORD.encode() + b"\r")
    read_until(s, b"Time left = ")
    at_menu = time.monotonic()
    log_off(s)
    s.close()
    return at_login - start, at_menu - at_login, at_menu - start


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    board = Board()
    try:
        caller = Caller(board)
        caller.sign_up(HANDLE, PASSWORD)
        caller.close()
        board.wait_log(f"{HANDLE} logged off")
        for kind, ansi in (("ANSI", True), ("ASCII", False)):
            runs = [one_call(board.port, ansi) for _ in range(rounds)]
            for i, part in enumerate(("connect to Login prompt", "name to menu prompt", "connect to menu prompt")):
                values = [r[i] * 1000 for r in runs]
                print(f"{kind:5} {part:24} median {statistics.median(values):8.1f} ms  worst {max(values):8.1f} ms")
    finally:
        board.stop()


if __name__ == "__main__":
    main()
