"""End-to-end: the board as a service. The installed unit passes systemd's own
check; the unit's command line runs under a dedicated account made by the
test (port 23 through the one ambient capability, the board folder from the
tmpfiles line); an online backup taken while eight telnet callers post
unpacks with tar into a new folder where a caller reads every confirmed post."""
import glob
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import uuid

import pytest
from tarqboard import BUILD, Board, Caller

SOURCE = os.environ.get("TARQ_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
CALLERS = 8


@pytest.fixture(scope="module")
def installed():
    prefix = tempfile.mkdtemp(prefix="tarq-install-")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    yield prefix
    shutil.rmtree(prefix, ignore_errors=True)


def unit_settings(path):
    settings = {}
    for line in open(path):
        m = re.match(r"(\w+)=(.*)", line.strip())
        if m:
            settings.setdefault(m.group(1), []).append(m.group(2))
    return settings


def test_install_and_unit(installed):
    for rel in ("bin/tarq", "bin/tarqcfg", "bin/tarquell-backup"):
        assert os.access(os.path.join(installed, rel), os.X_OK), rel
    for rel in ("lib/sysusers.d/tarquell.conf", "lib/tmpfiles.d/tarquell.conf", "share/doc/tarquell/README.md",
                "share/tarquell/web/index.html", "share/tarquell/web/xterm.js", "share/tarquell/web/addon-fit.js"):
        assert os.path.isfile(os.path.join(installed, rel)), rel
    unit = os.path.join(installed, "lib/systemd/system/tarquell.service")
    s = unit_settings(unit)
    assert s["ExecStart"] == [f"{installed}/bin/tarq /DIR /var/lib/tarquell /NOWFC"]
    assert s["User"] == ["tarquell"] and s["AmbientCapabilities"] == ["CAP_NET_BIND_SERVICE"]
    assert s["Restart"] == ["on-failure"] and s["ExecReload"] == ["/bin/kill -HUP $MAINPID"]
    assert s["NoNewPrivileges"] == ["yes"] and s["PrivateTmp"] == ["yes"] and s["ProtectSystem"] == ["strict"]
    assert s["ReadWritePaths"] == ["/var/lib/tarquell"]
    if not shutil.which("systemd-analyze"):
        pytest.skip("systemd-analyze is not installed")
    # The sysusers line must name the account the unit runs as.
    sysusers = open(os.path.join(installed, "lib/sysusers.d/tarquell.conf")).read()
    assert re.search(r"^u tarquell - .* /var/lib/tarquell ", sysusers, re.M)
    r = subprocess.run(["systemd-analyze", "verify", unit], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr

    # The sysusers/tmpfiles pair applied to an empty root (the host is left
    # alone): a system account without a login, and its private folder.
    if os.geteuid() != 0:
        pytest.skip("giving the folder to the account needs root")
    root = tempfile.mkdtemp(prefix="tarq-root-")
    try:
        os.makedirs(os.path.join(root, "etc"))
        subprocess.run(["systemd-sysusers", f"--root={root}", os.path.join(installed, "lib/sysusers.d/tarquell.conf")],
                       check=True, capture_output=True)
        entry = [line.split(":") for line in open(os.path.join(root, "etc/passwd")) if line.startswith("tarquell:")]
        assert len(entry) == 1 and 0 < int(entry[0][2]) < 1000, entry
        assert entry[0][5:] == ["/var/lib/tarquell", "/usr/sbin/nologin\n"], entry
        subprocess.run(["systemd-tmpfiles", f"--root={root}", "--create",
                        os.path.join(installed, "lib/tmpfiles.d/tarquell.conf")], check=True, capture_output=True)
        st = os.stat(os.path.join(root, "var/lib/tarquell"))
        assert (st.st_mode & 0o7777, st.st_uid) == (0o700, int(entry[0][2]))
    finally:
        shutil.rmtree(root, ignore_errors=True)


def tree_modes(folder):
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            out[os.path.relpath(path, folder)] = (st.st_mode & 0o7777, st.st_uid, os.path.isdir(path))
    return out


def port_free(port):
    with socket.socket() as s:
        try:
            s.bind(("0.0.0.0", port))
            return True
        except OSError:
            return False


def test_unit_command_line_as_dedicated_account(installed):
    if os.geteuid() != 0:
        pytest.skip("creating an account needs root")
    if not shutil.which("setpriv") or not shutil.which("useradd"):
        pytest.skip("setpriv or useradd missing")
    if not port_free(23):
        pytest.skip("port 23 is in use on this machine")
    account = "tq" + uuid.uuid4().hex[:8]
    root = tempfile.mkdtemp(prefix="tarq-svc-")
    os.chmod(root, 0o755)
    board = os.path.join(root, "tarquell")
    subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", board, "--shell", "/usr/sbin/nologin",
                    account], check=True)
    proc = None
    try:
        # The tmpfiles line, for this account and folder.
        line = open(os.path.join(installed, "lib/tmpfiles.d/tarquell.conf")).read()
        line = line.replace("/var/lib/tarquell", board).replace("tarquell tarquell", f"{account} {account}")
        conf = os.path.join(root, "tmpfiles.conf")
        open(conf, "w").write(line)
        subprocess.run(["systemd-tmpfiles", "--create", conf], check=True)
        info = pwd.getpwnam(account)
        st = os.stat(board)
        assert (st.st_mode & 0o777, st.st_uid) == (0o700, info.pw_uid)

        # The unit's ExecStart with the unit's user, capability and umask.
        execstart = unit_settings(os.path.join(installed, "lib/systemd/system/tarquell.service"))["ExecStart"][0]
        argv = execstart.replace("/var/lib/tarquell", board).split()
        cmd = ["setpriv", f"--reuid={info.pw_uid}", f"--regid={info.pw_gid}", "--clear-groups",
               "--inh-caps=-all,+net_bind_service", "--ambient-caps=-all,+net_bind_service",
               "--bounding-set=-all,+net_bind_service", "--no-new-privs"] + argv
        proc = subprocess.Popen(["sh", "-c", 'umask 077; exec "$@"', "sh"] + cmd, cwd=board,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = b""
        end = time.time() + 30
        while time.time() < end and b"telnet on port" not in line:
            line = proc.stdout.readline()
            if not line:
                break
        assert b"telnet on port 23," in line, line
        assert os.stat(f"/proc/{proc.pid}").st_uid == info.pw_uid
        with socket.create_connection(("127.0.0.1", 23), timeout=10) as s:
            assert s.recv(64)  # the opening negotiation
        proc.send_signal(signal.SIGHUP)
        log = os.path.join(board, "DATA", "BBS.LOG")
        end = time.time() + 15
        while time.time() < end and "reloaded from TARQ.INI (SIGHUP)" not in open(log, encoding="latin-1").read():
            time.sleep(0.2)
        assert "reloaded from TARQ.INI (SIGHUP)" in open(log, encoding="latin-1").read()
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(timeout=20) == 0

        modes = tree_modes(board)
        assert "TARQ.INI" in modes and os.path.join("DATA", "USERS.DAT") in modes
        wrong = {p: (oct(m), uid) for p, (m, uid, is_dir) in modes.items()
                 if uid != info.pw_uid or m != (0o700 if is_dir else 0o600)}
        assert not wrong, wrong
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        subprocess.run(["userdel", account], check=False)
        shutil.rmtree(root, ignore_errors=True)


def poster(board, n, confirmed, stop, errors):
    caller = Caller(board, timeout=30)
    try:
        caller.sign_up(f"Poster{n}", f"quartz{n}x")
        caller.menu("M")
        caller.wait_menu()
        k = 0
        while not stop.is_set() or k < 2:
            k += 1
            title = f"P{n}-{k}"
            caller.menu("P")
            caller.answer("Title: ", title)
            caller.answer("To: ", "")
            caller.child.expect([re.escape(b"Twice/Menu"), re.escape(b"/S=Save")])
            caller.line(f"body of {title}")
            caller.line("/S")
            caller.expect("Posted On")
            confirmed.append((time.monotonic(), title))
            caller.wait_menu()
    except Exception as e:  # reported by the test's thread
        errors.append(f"Poster{n}: {e!r}")
    finally:
        caller.close()


def test_backup_while_callers_post_restores_every_confirmed_post(tmp_path):
    board = Board(nodes=CALLERS + 1)
    restored = None
    try:
        confirmed, errors, stop = [], [], threading.Event()
        threads = [threading.Thread(target=poster, args=(board, n, confirmed, stop, errors))
                   for n in range(1, CALLERS + 1)]
        for t in threads:
            t.start()
        end = time.time() + 60
        while len(confirmed) < CALLERS and time.time() < end and not errors:
            time.sleep(0.1)
        started = time.monotonic()
        r = subprocess.run([os.path.join(SOURCE, "scripts/backup-board.sh"), board.dir, str(tmp_path)],
                           env=dict(os.environ, TARQCFG=os.path.join(BUILD, "tarqcfg")),
                           capture_output=True, text=True, timeout=60)
        stop.set()
        for t in threads:
            t.join(timeout=90)
        assert not errors, errors
        assert r.returncode == 0, r.stderr
        archive = r.stdout.strip().splitlines()[-1]
        # A folder without a board is refused, not set up and copied.
        empty = tmp_path / "no-board"
        r = subprocess.run([os.path.join(BUILD, "tarqcfg"), "/DIR", str(empty), "/BACKUP", str(tmp_path / "x")],
                           capture_output=True, text=True, timeout=30)
        assert r.returncode == 1 and "No board in" in r.stderr
        assert not empty.exists() and not (tmp_path / "x").exists()
        assert re.search(r"/tarquell-\d{8}-\d{6}\.tar\.gz$", archive)
        assert os.stat(archive).st_mode & 0o777 == 0o600
        board.stop()

        # Standard tools unpack it on a machine that never saw the board.
        folder = str(tmp_path / "restored")
        os.makedirs(folder)
        subprocess.run(["tar", "-xzf", archive, "-C", folder], check=True)
        for name in ("TARQ.INI", "DATA/USERS.DAT"):
            assert os.path.isfile(os.path.join(folder, name)), name
        assert not glob.glob(os.path.join(folder, "*.PID")) and not glob.glob(os.path.join(folder, "DATA", "*.LCK"))
        before = {t for when, t in confirmed if when < started}
        assert len(before) >= CALLERS

        restored = Board.__new__(Board)
        restored.dir, restored.nodes, restored.args, restored.env, restored.proc = folder, 2, [], None, None
        restored.start()
        reader = Caller(restored, timeout=30)
        reader.log_in("Poster1", "quartz1x")
        reader.menu("M")
        reader.wait_menu()
        reader.menu("R")
        reader.child.expect(rb"Read: \(1-(\d+)\)")
        total = int(reader.child.match.group(1))
        reader.line("1")
        seen = set()
        for k in range(1, total + 1):
            reader.child.expect(rb"body of P(\d+-\d+)", timeout=30)
            seen.add("P" + reader.child.match.group(1).decode())
            reader.expect(f"{k}/{total}]")
            reader.send("\r")
        missing = before - seen
        print(f"{len(before)} posts confirmed before the backup began, {len(confirmed)} in all, {total} restored")
        assert not missing, missing
    finally:
        board.stop()
        if restored:
            restored.stop_server()
