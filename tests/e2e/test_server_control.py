"""End-to-end: the running server's own work — timed events at their times,
TARQ.INI and string files read again when they change (or on SIGHUP), and a
shutdown that tells the callers and lets them finish. (kconfig against a
newer TARQ.INI: tests/console/test_config_editor.py.)"""
import datetime
import os
import signal
import time

import pexpect
import pytest

from tarqboard import Board, Caller, edit_ini


def offset_to(hour, minute, second):
    """TARQ_CLOCK_OFFSET that puts the server's local clock at hour:minute:second today."""
    now = time.time()
    local = datetime.datetime.fromtimestamp(now)
    target = local.replace(hour=hour, minute=minute, second=second, microsecond=0)
    return str(int(target.timestamp() - now))


def events_ini(*events):
    ini = {}
    for n, (at, command) in enumerate(events, 1):
        ini[f"Event {n}"] = {"Time": at, "Command": command}
    return ini


def wait_until(predicate, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


# --- Timed events -----------------------------------------------------------

def test_events_run_at_their_time_once_and_in_order():
    # The clock starts three seconds before 05:00; both events of 05:00 run
    # once, the default maintenance first, then a program in the Main path.
    board = Board(ini=events_ini(("05:00", "KCLEANDB /SUPERCLEAN"),
                                 ("05:00", "echo ran >> event-ran.txt"),
                                 ("05:02", "echo later >> event-later.txt")),
                  env={"TARQ_CLOCK_OFFSET": offset_to(4, 59, 57)})
    try:
        assert "Running event" not in board.log()
        assert board.wait_log("Database maintenance complete", timeout=15), board.log()
        assert wait_until(lambda: os.path.exists(board.path("event-ran.txt")), 10), board.log()
        # Well past the minute: nothing ran a second time, the later one not yet.
        time.sleep(3)
        log = board.log()
        assert log.count("Running event 05:00: KCLEANDB /SUPERCLEAN") == 1, log
        assert log.count("Running event 05:00: echo ran >> event-ran.txt") == 1, log
        assert log.index("Database maintenance complete") < log.index("Running event 05:00: echo ran"), log
        assert "Event program ended with exit code 0" in log, log
        assert board.text("event-ran.txt") == "ran\n"
        assert "Running event 05:02" not in log and not os.path.exists(board.path("event-later.txt"))
        assert board.proc.poll() is None
    finally:
        board.stop()


def test_event_missed_while_the_server_was_down_waits_for_tomorrow():
    # Started half a minute after the event's time: it is not made up.
    board = Board(ini=events_ini(("05:00", "echo ran >> event-ran.txt")),
                  env={"TARQ_CLOCK_OFFSET": offset_to(5, 0, 30)})
    try:
        time.sleep(3)
        assert "Running event" not in board.log()
        assert not os.path.exists(board.path("event-ran.txt"))
    finally:
        board.stop()


# --- Reloading TARQ.INI and the string files ----------------------------------

def test_changed_ini_is_reloaded_and_callers_get_the_new_rules():
    board = Board()
    try:
        first = Caller(board)
        first.expect("Login: ")
        edit_ini(board.path("TARQ.INI"), {"Telnet": {"MaxPerIP": "1"}})
        assert board.wait_log("Configuration reloaded from TARQ.INI (TARQ.INI changed)"), board.log()
        second = Caller(board)
        second.expect("Too many connections from your address")
        second.child.expect(pexpect.EOF)
        first.close()
    finally:
        board.stop()


def cpu_seconds_over(pid, seconds):
    """CPU time (user + system) a process uses in the next `seconds`."""
    def used():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    before = used()
    time.sleep(seconds)
    return used() - before


def test_sighup_reloads_instead_of_ending_the_server():
    board = Board()
    try:
        board.proc.send_signal(signal.SIGHUP)
        assert board.wait_log("Configuration reloaded from TARQ.INI (SIGHUP)"), board.log()
        assert board.wait_log("String files reloaded (SIGHUP)"), board.log()
        assert board.proc.poll() is None
        # After the signal the server sleeps again: its watch loop once kept
        # finding the signal descriptor readable and spun on half a core.
        assert cpu_seconds_over(board.proc.pid, 2.0) < 0.25
        caller = Caller(board)
        caller.expect("Login: ")
        caller.close()
    finally:
        board.stop()


def test_new_string_file_is_loaded_for_the_next_caller():
    board = Board()
    try:
        with open(board.path("TXT", "DEFAULT.S"), "wb") as f:
            f.write(b"Test strings\r\n~2\r\nWho goes there? <\r\n~0\r\n")
        assert board.wait_log("String files reloaded (string files changed)"), board.log()
        caller = Caller(board)
        caller.expect("Who goes there? ")
        caller.close()
    finally:
        board.stop()


# --- Shutdown -----------------------------------------------------------------

def test_shutdown_tells_callers_and_accounts_their_time():
    board = Board()
    try:
        caller = Caller(board)
        caller.sign_up("Nora Vale", "harbour")
        start = time.time()
        board.proc.send_signal(signal.SIGTERM)
        caller.expect("The system is going down. Please call back later.")
        caller.child.expect(pexpect.EOF, timeout=20)
        assert time.time() - start >= 4  # the grace came first
        board.proc.wait(timeout=20)
        log = board.log()
        log = log[log.rindex("Server started"):]  # this run's lines
        assert "Nora Vale logged off" in log, log
        assert log.index("Shutting down") < log.index("Nora Vale logged off") < log.index("Server stopped"), log
    finally:
        board.stop()


def test_shutdown_leaves_time_to_save_the_text_in_the_editor():
    board = Board()
    try:
        caller = Caller(board)
        caller.sign_up("Ida Marsh", "lantern")
        caller.menu("M")
        caller.wait_menu()
        caller.menu("P")
        caller.answer("Title: ", "Before the lights go out")
        caller.answer("To: ", "")
        caller.expect("/S=Save")
        caller.line("A line worth keeping")
        board.proc.send_signal(signal.SIGTERM)
        caller.expect("The system is going down")
        caller.line("/S")
        caller.expect("Posted On")
        caller.child.expect(pexpect.EOF, timeout=20)
        board.proc.wait(timeout=20)
        log = board.log()
        assert "Ida Marsh posted #1 on General" in log, log
        assert "Ida Marsh logged off" in log, log
    finally:
        board.stop()
