#!/usr/bin/python3
"""Logon load on the real server: the server's peak memory while many callers
log on at once, and what a wrong password costs a guesser in wall time
against what it costs the server in CPU.

    TARQ_BUILD_DIR=build /usr/bin/python3 bench/login_load.py [callers] [guess_seconds]

Starts tarq on a fresh starter board with 64 lines. Part 1: `callers` (64)
connections answer the ANSI query, give the sysop's name and, all at the
same moment, a password (every other one wrong); the server's peak RSS
(VmHWM, reset just before) is reported. Part 2: a guesser from one address
keeps 8 connections trying wrong passwords for `guess_seconds` (10; 0 skips
part 2); its wall
time per wrong password is compared with the server CPU time per wrong
password (utime + stime of the server process over the same span). The
wrong passwords of part 1 came from the same address, so the guesser meets
their delays at once.
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/e2e"))
from tarqboard import Board, Caller  # noqa: E402

PASSWORD = "lantern"


def read_until(sock, markers, timeout=60):
    data = b""
    end = time.monotonic() + timeout
    while not any(m in data for m in markers):
        sock.settimeout(max(0.01, end - time.monotonic()))
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError(f"closed before {markers!r}")
        data += chunk
    return data


def at_password_prompt(port):
    s = socket.create_connection(("127.0.0.1", port))
    read_until(s, [b"\033[6n"])
    s.sendall(b"\033[24;80R")
    read_until(s, [b"Login: "])
    s.sendall(b"SysOp\r")
    read_until(s, [b"Password: "])
    return s


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1])
    return -1


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def simultaneous_logons(board, pid, callers):
    socks = [at_password_prompt(board.port) for _ in range(callers)]
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")  # the peak starts again from here
    before = status_kb(pid, "VmRSS:")
    start = time.monotonic()
    for i, s in enumerate(socks):
        s.sendall((PASSWORD if i % 2 == 0 else "wrong%d" % i).encode() + b"\r")
    for s in socks:
        read_until(s, [b"Invalid password", b"Time left = ", b"mail"])
    took = time.monotonic() - start
    peak = status_kb(pid, "VmHWM:")
    for s in socks:
        s.close()
    print(f"{callers} simultaneous logons: RSS before {before / 1024:.1f} MB, peak {peak / 1024:.1f} MB "
          f"(goal < 64 MB), all answered in {took:.2f} s")


def guesser(board, pid, seconds, connections=8):
    tries = [0]
    lock = threading.Lock()
    stop = time.monotonic() + seconds

    def one():
        while time.monotonic() < stop:
            s = at_password_prompt(board.port)
            try:
                for _ in range(4):  # the tries one connection allows
                    s.sendall(b"guess\r")
                    # A guess still waiting its turn when the span ends is not counted.
                    read_until(s, [b"Invalid password"], timeout=max(0.5, stop + 1 - time.monotonic()))
                    with lock:
                        tries[0] += 1
                    if time.monotonic() >= stop:
                        break
                    read_until(s, [b"Login: "])
                    s.sendall(b"SysOp\r")
                    read_until(s, [b"Password: "])
            except (RuntimeError, OSError):
                pass
            finally:
                s.close()

    cpu0, t0 = cpu_seconds(pid), time.monotonic()
    threads = [threading.Thread(target=one) for _ in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall, cpu = time.monotonic() - t0, cpu_seconds(pid) - cpu0
    n = max(tries[0], 1)
    print(f"guesser, {connections} connections for {wall:.1f} s: {tries[0]} wrong passwords, "
          f"{wall / n * 1000:.0f} ms wall per guess against {cpu / n * 1000:.0f} ms server CPU per guess "
          f"(goal: wall >= CPU)")


def main():
    callers = int(sys.argv[1]) if len(sys.argv) > 1 else 64
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    board = Board(nodes=64)
    try:
        c = Caller(board)
        c.log_in("SysOp", board.sysop_password, PASSWORD)
        c.close()
        board.wait_log("SysOp logged off")
        pid = board.proc.pid
        simultaneous_logons(board, pid, callers)
        if seconds > 0:
            time.sleep(1)
            guesser(board, pid, seconds)
    finally:
        board.stop()


if __name__ == "__main__":
    main()
