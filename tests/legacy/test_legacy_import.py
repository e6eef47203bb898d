"""Taking over a predecessor's installation, as a sysop does it: `tarqcfg
/IMPORT folder` on a board in use, and a first run of `tarq` in a folder that
holds an installation. The installation is written by legacy_install_helper
from the record layouts; callers then log on over netkit telnet with their
old passwords and find the old board's menu."""
import os
import re
import subprocess
import tempfile

import pytest

import userfile
from tarqboard import BUILD, Board, Caller


def write_install(folder):
    """The sample installation in `folder`; returns {handle: (password, level, outcome)}."""
    out = subprocess.run([os.path.join(BUILD, "legacy_install_helper"), folder], capture_output=True, check=True,
                         timeout=30).stdout.decode("latin-1")
    users = {}
    for line in out.splitlines():
        handle, password, level, outcome = line.split("\t")
        users[handle] = (password, int(level), outcome)
    return users


def tarqcfg(*args):
    return subprocess.run([os.path.join(BUILD, "tarqcfg"), *args], capture_output=True, timeout=60,
                          stdin=subprocess.DEVNULL)


def handles(board):
    return [userfile.text(r, *userfile.HANDLE) for r in board.user_records()]


def visit_old_menu(board, handle, password):
    """Logs on, finds the old board's menu and runs its script, logs off."""
    caller = Caller(board)
    try:
        caller.log_in(handle, password)
        assert "Old Oak Main Menu" in caller.text()
        caller.menu("H")
        caller.expect("Greetings from under the old oak.")
        caller.wait_menu()
        caller.log_off()
    finally:
        caller.close()


@pytest.fixture(scope="module")
def imported():
    """A board in use (starter board, user 1 SysOp) that imported the sample once."""
    board = Board()
    board.stop_server()
    legacy = tempfile.mkdtemp(prefix="tarq-legacy-")
    expected = write_install(legacy)
    first = tarqcfg("/DIR", board.dir, "/IMPORT", legacy)
    board.start()
    yield board, legacy, expected, first
    board.stop()
    subprocess.run(["rm", "-rf", legacy])


def test_import_reports_and_translates(imported):
    board, legacy, expected, first = imported
    out = first.stdout.decode("latin-1")
    assert first.returncode == 0, out + first.stderr.decode("latin-1")
    assert f"Imported 4 configuration file(s) and the menus, scripts and text from {legacy}.\n" in out
    # Clashes and refusals are named, with control bytes made visible.
    assert "User SysOp (record 4 of USERFILE.DAT) was not imported: the name is in use on this board." in out
    assert "User Esc^[[2J (record 7 of USERFILE.DAT) was not imported: the name is not allowed." in out
    assert "User Cy Nopass (record 9 of USERFILE.DAT) was imported without a password" in out
    assert "\x1b" not in out
    assert "Users: 4 imported" in board.log()

    ini = board.text("TARQ.INI")
    assert re.search(r"BBSName=Old Oak BBS\r\n", ini)
    assert re.search(r"SysOp=Dale Kern\r\n", ini)
    assert re.search(r"File=GAMES\r\nPath=FILES/GAMES\r\n", ini)
    assert os.path.isdir(board.path("FILES", "GAMES"))  # the file base's folder is made
    assert os.path.isfile(board.path("V", "OAKHELLO.V")) and os.path.isfile(board.path("TXT", "OAKMAIN.MNU"))

    want = [h for h, (_, _, outcome) in expected.items() if outcome in ("imported", "no password")]
    assert sorted(handles(board)) == sorted(["SysOp"] + want)
    for rec in board.user_records():
        assert userfile.text(rec, *userfile.PASSWORD) == ""  # hashed, never in clear
        if userfile.text(rec, *userfile.HANDLE) == "Dale Kern":
            assert userfile.i32(rec, userfile.LEVEL) == 255 and userfile.i32(rec, userfile.MINUTES) == 999


def test_an_old_caller_logs_on_with_the_old_password(imported):
    board, _, expected, _ = imported
    password = expected["Ann Oakes"][0]
    visit_old_menu(board, "Ann Oakes", password.lower())


def test_a_second_import_changes_nothing(imported):
    board, legacy, _, _ = imported
    before = [(userfile.text(r, *userfile.HANDLE), userfile.i32(r, userfile.LEVEL)) for r in board.user_records()]
    ini = board.text("TARQ.INI")
    again = tarqcfg("/DIR", board.dir, "/IMPORT", legacy)
    assert again.returncode == 0
    assert "Users: 0 imported, 4 already on this board, 6 left out." in again.stdout.decode("latin-1")
    after = [(userfile.text(r, *userfile.HANDLE), userfile.i32(r, userfile.LEVEL)) for r in board.user_records()]
    assert after == before
    assert board.text("TARQ.INI") == ini


def test_import_of_a_missing_folder_is_refused(imported):
    board, _, _, _ = imported
    r = tarqcfg("/DIR", board.dir, "/IMPORT", board.path("no-such-folder"))
    assert r.returncode == 1
    assert "nothing was imported" in r.stderr.decode("latin-1")


class FirstRunBoard(Board):
    """tarq's first run in a folder that already holds files."""

    def __init__(self, folder):
        self.dir, self.nodes, self.args, self.env = folder, 4, [], None
        self.proc, self.port, self.sysop_password = None, None, None
        self.start()


def test_first_run_in_an_installation_takes_it_over():
    folder = tempfile.mkdtemp(prefix="tarq-legacy-first-")
    write_install(folder)
    board = FirstRunBoard(folder)
    try:
        assert board.sysop_password is None  # the old sysop's account is the first one
        assert "BBSName=Old Oak BBS" in board.text("TARQ.INI")
        visit_old_menu(board, "Dale Kern", "rivet")
    finally:
        board.stop()
