"""The tarqcfg entry as a sysop runs it: usage, first run, overrides."""
import configparser
import os
import re
import subprocess
import tempfile

import pytest

import userfile
from tarqboard import tarqcfg_in_terminal
from userfile import HANDLE, LEVEL, PASSWORD, RECORD

BUILD = os.environ.get("TARQ_BUILD_DIR", "build")
TARQCFG = os.path.join(BUILD, "tarqcfg")


def run(*args, cwd=None):
    return subprocess.run([TARQCFG, *args], capture_output=True, text=True, cwd=cwd, timeout=60)


@pytest.mark.parametrize("flag", ["-?", "/h", "--help", "/HELP"])
def test_usage_touches_no_file(flag):
    with tempfile.TemporaryDirectory() as d:
        r = run(flag, "/DIR", d)
        assert r.returncode == 0
        assert r.stdout.startswith("Tarquell 1.1\n\n  TARQ ")
        assert r.stdout.endswith("  TARQ /DIR path    main directory\n")
        assert os.listdir(d) == []
        # The usage option ends parsing even when /DIR comes first.
        r = run("/DIR", d, flag)
        assert r.returncode == 0 and os.listdir(d) == []


def read_ini(path):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    with open(path, encoding="latin-1") as f:
        ini.read_string(f.read())
    return ini


def test_without_a_terminal_nothing_is_created():
    with tempfile.TemporaryDirectory() as d:
        mistyped = os.path.join(d, "no", "such", "board")
        for folder in (mistyped, d):
            r = subprocess.run([TARQCFG, "/DIR", folder], capture_output=True, text=True, timeout=60,
                               stdin=subprocess.DEVNULL)
            assert r.returncode == 1
            assert "needs a terminal" in r.stderr
            assert r.stdout == ""  # no initial password was issued
        assert os.listdir(d) == []


def test_first_run_writes_defaults_and_the_first_user():
    with tempfile.TemporaryDirectory() as d:
        status, out = tarqcfg_in_terminal(d)
        assert status == 0
        ini_path = os.path.join(d, "TARQ.INI")
        assert os.stat(ini_path).st_mode & 0o777 == 0o600
        ini = read_ini(ini_path)
        assert ini["Main"]["BBSName"] == "Tarquell BBS"
        assert ini["Telnet"]["Port"] == "23"
        assert ini["Paths"]["Data"] == "DATA"
        assert ini["Base 1"]["File"] == "GENERAL"
        # The message base got its QWK conference number at start-up.
        assert ini["Base 1"]["QWK"] == "2"
        for folder in ["DATA", "TXT", "V", "TEMP", "DB", "SYSOP", "DOORS", "FILES/MISC"]:
            assert os.path.isdir(os.path.join(d, folder)), folder
        users = open(os.path.join(d, "DATA", "USERS.DAT"), "rb").read()
        assert len(users) == RECORD
        assert userfile.text(users, *HANDLE) == "SysOp" and userfile.i32(users, LEVEL) == 255
        # The initial password is shown once on the console, never stored in
        # clear and never logged.
        shown = re.search(r"initial password: (\S+)", out)
        assert shown, out
        password = shown.group(1)
        # ... and stays on the screen until the sysop has noted it.
        assert out.index("press Enter") < out.index("TARQCFG Advanced")
        assert users[PASSWORD[0]:sum(PASSWORD)] == bytes(PASSWORD[1])
        # The run logs what it created; the password is in no file of the board.
        assert os.path.getsize(os.path.join(d, "DATA", "BBS.LOG")) > 0
        for folder, _, files in os.walk(d):
            for name in files:
                data = open(os.path.join(folder, name), "rb").read().upper()
                assert password.upper().encode() not in data, name

        # A second run keeps the file byte for byte and the one user.
        before = open(ini_path, "rb").read()
        status, out = tarqcfg_in_terminal(d)
        assert status == 0
        assert open(ini_path, "rb").read() == before
        assert os.path.getsize(os.path.join(d, "DATA", "USERS.DAT")) == RECORD
        assert "initial password" not in out


def test_overrides_reach_the_file_only_through_a_save():
    with tempfile.TemporaryDirectory() as d:
        tarqcfg_in_terminal(d)
        before = open(os.path.join(d, "TARQ.INI"), "rb").read()
        tarqcfg_in_terminal(d, "/PORT", "2323", "/NODES", "100")
        assert open(os.path.join(d, "TARQ.INI"), "rb").read() == before
