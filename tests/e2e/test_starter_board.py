"""The starter board travels inside tarq: a copy of the program anywhere, or
an installed one, sets up the same menus and screens on a first run, and
never replaces a file a board already has."""
import os
import shutil
import signal
import subprocess
import tempfile

import pytest

BUILD = os.environ.get("TARQ_BUILD_DIR", "build")
SOURCE = os.environ.get("TARQ_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
STARTER = os.path.join(SOURCE, "starter")


def first_run(tarq, board):
    """Runs tarq on `board` until it listens, then stops it; its output."""
    proc = subprocess.Popen([tarq, "/DIR", board, "/PORT", "0", "/NOWFC"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, encoding="latin-1")
    out = []
    try:
        for line in proc.stdout:
            out.append(line)
            if "telnet on port" in line:
                break
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(timeout=15) == 0, "".join(out)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        proc.stdout.close()
    return "".join(out)


def installed(board):
    """Every file of the board by upper-case name, with its folder."""
    found = {}
    for folder, _, files in os.walk(board):
        for name in files:
            found[name.upper()] = os.path.join(folder, name)
    return found


def assert_starter_board(board):
    files = installed(board)
    # A sub-folder (the text section) comes with its files, under the screens' folder.
    starter = sorted(os.path.relpath(os.path.join(folder, name), STARTER)
                     for folder, _, names in os.walk(STARTER) for name in names)
    assert "MAIN.FB" in starter
    for name in starter:
        key = os.path.basename(name).upper()
        assert key in files, name
        if not name.startswith("files" + os.sep):
            assert files[key].upper().endswith(name.upper()), (name, files[key])
        with open(os.path.join(STARTER, name), "rb") as a, open(files[key], "rb") as b:
            assert a.read() == b.read(), name
    assert os.path.dirname(os.path.dirname(files["ABOUT.TXT"])) == os.path.dirname(files["MAIN.MNU"])
    # The starter file area's files lie together in the file area's folder.
    area = [os.path.basename(n).upper() for n in starter if n.startswith("files" + os.sep)]
    assert area and len({os.path.dirname(files[n]) for n in area}) == 1
    # The menus share one folder, the screens another.
    assert len({os.path.dirname(files[n]) for n in starter if n.endswith(".FB")}) == 1
    assert os.path.dirname(files["MAIN.FB"]) != os.path.dirname(files["MAIN.MNU"])


@pytest.fixture
def elsewhere():
    d = tempfile.mkdtemp(prefix="tarq-elsewhere-")
    yield d
    shutil.rmtree(d)


def test_a_copied_tarq_installs_the_starter_board(elsewhere):
    # No starter/ folder anywhere near this copy.
    tarq = os.path.join(elsewhere, "bin", "tarq")
    os.makedirs(os.path.dirname(tarq))
    shutil.copy2(os.path.join(BUILD, "tarq"), tarq)
    board = os.path.join(elsewhere, "board")
    out = first_run(tarq, board)
    assert "starter board was not installed" not in out, out
    assert_starter_board(board)


def test_existing_files_are_never_replaced(elsewhere):
    board = os.path.join(elsewhere, "board")
    # A board folder that already holds its own login screen before the first run.
    os.makedirs(os.path.join(board, "TXT"))
    with open(os.path.join(board, "TXT", "LOGIN.ASC"), "w") as f:
        f.write("mine")
    first_run(os.path.join(BUILD, "tarq"), board)
    files = installed(board)
    with open(files["LOGIN.ASC"]) as f:
        assert f.read() == "mine"
    assert "MAIN.FB" in files and "LOGIN.ANS" in files
    # A later run of the board leaves a sysop's changed menu alone.
    with open(files["MAIN.FB"], "a") as f:
        f.write("changed")
    first_run(os.path.join(BUILD, "tarq"), board)
    with open(files["MAIN.FB"]) as f:
        assert f.read().endswith("changed")


def test_cmake_install_puts_both_programs_in_place(elsewhere):
    prefix = os.path.join(elsewhere, "prefix")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True,
                   timeout=120)
    for program in ("tarq", "tarqcfg"):
        path = os.path.join(prefix, "bin", program)
        assert os.access(path, os.X_OK), path
    board = os.path.join(elsewhere, "board")
    first_run(os.path.join(prefix, "bin", "tarq"), board)
    assert_starter_board(board)
    # The DOS door programs come along, and the starter DOS door names the installed one.
    dos = os.path.join(prefix, "share", "tarquell", "dos")
    assert sorted(os.listdir(dos)) == ["SAMPDOOR.COM", "VEXDOOR.COM"]
    with open(os.path.join(board, "TARQ.INI"), encoding="latin-1") as f:
        assert "Command=" + os.path.realpath(os.path.join(dos, "SAMPDOOR.COM")) + "\n" in f.read()
