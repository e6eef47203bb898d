"""One server per board folder: a second tarq on a folder that a running one
serves refuses to start and names the running one, while the configuration
program keeps working beside it."""
import os
import signal
import subprocess

from tarqboard import BUILD, Board, Caller, tarqcfg_in_terminal


def second_server(board):
    return subprocess.run([os.path.join(BUILD, "tarq"), "/DIR", board.dir, "/PORT", "0", "/NOWFC"],
                          capture_output=True, text=True, timeout=30)


def test_a_second_server_on_the_folder_refuses_to_start():
    board = Board()
    try:
        caller = Caller(board)
        caller.log_in_sysop()
        log_before = board.log()

        r = second_server(board)
        assert r.returncode == 1, r
        assert "telnet on port" not in r.stdout
        assert (f"Another server is running on this board: pid {board.proc.pid}, telnet port {board.port}, "
                f"8 nodes, board {board.dir}. This one does not start.") in r.stderr, r.stderr
        # It touched nothing of the running board: no log line, no port.
        assert board.log() == log_before

        # The configuration editor works beside the running server.
        status, out = tarqcfg_in_terminal(board.dir)
        assert status == 0, out
        assert "TARQCFG Advanced" in out

        # The first server goes on serving its caller.
        caller.menu("G")
        caller.expect("Log Off?")
        caller.send("N")
        caller.wait_menu()
        caller.log_off()
        caller.close()
    finally:
        board.stop()


def test_the_lock_ends_with_the_server_even_when_it_is_killed():
    board = Board()
    try:
        for end in (signal.SIGTERM, signal.SIGKILL):
            board.proc.send_signal(end)
            board.proc.wait(timeout=15)
            board.proc.stdout.close()
            board.proc = None
            board.start()  # raises when tarq does not come up
            assert "pid" in open(board.path("TARQ.PID")).read()
        assert second_server(board).returncode == 1
    finally:
        board.stop()
