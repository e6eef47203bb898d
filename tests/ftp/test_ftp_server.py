"""The board's FTP server end to end with real clients: curl (extended passive and uploads), lftp (passive,
listings), Python's ftplib (active PORT, raw commands), an independent QWK reader (qwkpeer.py) reading what was
fetched and writing the REP packets, and clients that misbehave (1 MB lines, binary bytes, 100 connections)."""
import ftplib
import os
import re
import socket
import subprocess
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "qwk"))
from tarqboard import Board  # noqa: E402
import qwkpeer  # noqa: E402
import userfile  # noqa: E402

EXPIRATION, QWK_NODE = 264, 1121
CAP_OVERALL, CAP_PER_ADDRESS = 12, 6

# number, handle, level, password, expiration, node
ACCOUNTS = [
    (2, "Ada Quill", 20, "INKWELL", "", 0),
    (3, "Bea Stone", 20, "PEBBLE", "", 0),
    (4, "Hub Node", 20, "RELAY", "", 1),
    (5, "Old Timer", 20, "PAST", "20000101", 0),
    (6, "Locked Out", 0, "NOPE", "", 0),
    (7, "", 20, "GONE", "", 0),  # a deleted slot
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def add_accounts(path):
    with open(path, "ab") as f:
        for number, handle, level, password, expiration, node in ACCOUNTS:
            rec = bytearray(userfile.new_record(number, handle, level=level))
            userfile.set_text(rec, userfile.PASSWORD, password)  # an imported clear password
            userfile.set_text(rec, (EXPIRATION, 12), expiration)
            rec[QWK_NODE] = node
            f.write(bytes(rec))


@pytest.fixture(scope="module")
def board():
    port = free_port()
    b = Board(ini={"FTP": {"Port": str(port), "IdleTimeout": "2", "MaxConnections": str(CAP_OVERALL),
                           "MaxPerIP": str(CAP_PER_ADDRESS)},
                   "Main": {"BBSName": "Lantern Hill"}})
    add_accounts(b.path("DATA", "USERS.DAT"))
    b.ftp_port = port
    assert b.wait_log(f"FTP server listening on port {port}")
    yield b
    b.stop()


def connect(board, user=None, password=None, source="127.0.0.1"):
    """Failed logins slow down their address: tests that fail on purpose come from addresses of their own."""
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", board.ftp_port, timeout=20, source_address=(source, 0))
    if user:
        ftp.login(user, password)
    return ftp


def url(board, user, password, name=""):
    return f"ftp://{user.replace(' ', '%20')}:{password}@127.0.0.1:{board.ftp_port}/{name}"


def curl(*args):
    return subprocess.run(["curl", "-sS", "--max-time", "30", *args], capture_output=True, text=True)


def rep_from(tmp_path, sender, subject, lines):
    return qwkpeer.write_rep(str(tmp_path), "TARQ", [
        {"conference": 2, "to": "All", "from": sender, "subject": subject, "lines": lines}])


def test_reply_up_with_curl_and_packet_down_with_lftp(board, tmp_path):
    # Ada's REP goes up with curl (EPSV) and is imported at once.
    rep = rep_from(tmp_path, "Ada Quill", "From the hill", ["Posted over FTP.", "Second line."])
    up = curl("-v", "-T", rep, url(board, "Ada Quill", "inkwell", "TARQ.REP"))
    assert up.returncode == 0, up.stderr
    assert re.search(r"226 1 message\(s\) posted", up.stderr), up.stderr
    assert board.wait_log("FTP login: Ada Quill from 127.0.0.1")

    # Bea lists with lftp (plain PASV): the packet with its real size, then fetches it.
    got = tmp_path / "bea"
    got.mkdir()
    script = (f"set ftp:passive-mode on; set ftp:prefer-epsv no; set net:max-retries 1; set net:timeout 20; "
              f"open -u 'Bea Stone',pebble -p {board.ftp_port} 127.0.0.1; cls -l; get tarq.qwk -o {got}/TARQ.QWK; "
              f"quit")
    lf = subprocess.run(["lftp", "-c", script], capture_output=True, text=True, timeout=60)
    assert lf.returncode == 0, lf.stderr
    size = os.path.getsize(got / "TARQ.QWK")
    assert re.search(rf"-rw-r--r-- .* bbs +{size} Jan  1 .*TARQ\.QWK", lf.stdout), lf.stdout
    files = qwkpeer.unpack(str(got / "TARQ.QWK"), str(got / "x"))
    control = qwkpeer.read_control(files["CONTROL.DAT"])
    assert control["bbs"] == "Lantern Hill" and control["user"].upper() == "BEA STONE"
    posted = [m for m in qwkpeer.read_messages(files["MESSAGES.DAT"]) if m["subject"] == "From the hill"]
    assert posted and posted[0]["from"].upper() == "ADA QUILL"
    assert posted[0]["lines"][:2] == ["Posted over FTP.", "Second line."]
    assert board.wait_log("FTP: Bea Stone downloaded TARQ.QWK")

    # The pointers moved with the transfer: nothing is new now, and the listing still shows the name.
    ftp = connect(board, "Bea Stone", "PEBBLE")
    assert ftp.nlst() == ["TARQ.QWK"]
    assert ftp.sendcmd("SIZE TARQ.QWK") == "213 0"
    with pytest.raises(ftplib.error_perm, match="550 No new messages"):
        ftp.retrbinary("RETR TARQ.QWK", lambda b: None)
    ftp.quit()


def test_active_mode_node_packet_and_the_dialogue(board, tmp_path):
    ftp = connect(board)
    assert ftp.getwelcome() == "220 Lantern Hill (Tarquell 1.1 FTP server) ready"
    assert ftp.sendcmd("SYST") == "215 UNIX Type: L8"
    assert ftp.sendcmd("FEAT").split("\n") == ["211-Features:", " PASV", " EPSV", " SIZE", "211 End"]
    with pytest.raises(ftplib.error_perm, match="530 Please log in"):
        ftp.sendcmd("PWD")
    assert ftp.login("hub node", "relay") == "230 Hub Node logged in (QWKnet node)"
    cases = [("PWD", '257 "/" is the current directory'), ("CWD /", "250 CWD command successful"),
             ("CDUP", "250 CWD command successful"), ("TYPE I", "200 OK"), ("DELE TARQ.QWK", "250 OK"),
             ("SIZE other.zip", "550 No such file"), ("CWD files", "550 files: no such directory"),
             ("MKD x", "550 Permission denied"), ("SITE CHMOD", "502 SITE not implemented"),
             ("PORT 127,0,0,1,3,255", "501 Bad PORT command"), ("PORT 10,1,2,3,200,10", "504 PORT must point"),
             ("RETR ../USERS.DAT", "550 ../USERS.DAT: only TARQ.QWK may be downloaded here"),
             ("STOR REPLY.ZIP", "553 Only QWK reply packets (TARQ.REP) may be uploaded")]
    for command, reply in cases:
        try:
            got = ftp.sendcmd(command)
        except ftplib.Error as e:
            got = str(e)
        assert got.startswith(reply), (command, got)

    # Active mode: the server connects back to the PORT ftplib gives; the name in lower case.
    ftp.set_pasv(False)
    data = bytearray()
    ftp.retrbinary("RETR tarq.qwk", data.extend)
    (tmp_path / "NODE.QWK").write_bytes(bytes(data))
    files = qwkpeer.unpack(str(tmp_path / "NODE.QWK"), str(tmp_path / "x"))
    assert any(m["subject"] == "From the hill" for m in qwkpeer.read_messages(files["MESSAGES.DAT"]))
    ftp.quit()


SYSOP_PASSWORD = object()  # the first account's issued password, which must be changed at a telnet login


@pytest.mark.parametrize("case, user, password, why", [
    (1, "Ada Quill", "tulip", "wrong password"),
    (2, "Nobody Here", "x", "unknown user"),
    (3, "7", "gone", "unknown user"),
    (4, "Old Timer", "past", "account expired"),
    (5, "Locked Out", "nope", "no access"),
    (6, "SysOp", SYSOP_PASSWORD, "password must be changed at a telnet login first"),
])
def test_refused_logins(board, case, user, password, why):
    if password is SYSOP_PASSWORD:
        password = board.sysop_password
    ftp = connect(board, source=f"127.0.1.{case}")
    with pytest.raises(ftplib.error_perm, match="530 Login incorrect"):
        ftp.login(user, password)
    ftp.close()
    assert board.wait_log(f"FTP failed login for '{user}' from 127.0.1.{case} ({why})")
    assert password not in board.log().split(f"'{user}'")[-1].split("\n")[0]


def test_third_failure_ends_the_connection(board):
    ftp = connect(board, source="127.0.2.1")
    for _ in range(2):
        with pytest.raises(ftplib.error_perm, match="530 Login incorrect"):
            ftp.login("Bea Stone", "granite")
    with pytest.raises(ftplib.error_perm, match="530 Login incorrect"):
        ftp.login("Bea Stone", "granite")
    with pytest.raises((EOFError, ConnectionError, OSError)):
        ftp.sendcmd("NOOP")
    ftp.close()


def test_idle_control_connection_times_out(board):
    ftp = connect(board, "Ada Quill", "inkwell")
    start = time.time()
    assert ftp.getline().startswith("421 Idle time-out")
    assert time.time() - start < 10
    ftp.close()


def raw(board):
    s = socket.create_connection(("127.0.0.1", board.ftp_port), timeout=20)
    f = s.makefile("rb")
    assert f.readline().startswith(b"220 ")
    return s, f


def test_long_lines_binary_bytes_and_a_hundred_connections(board):
    s, f = raw(board)
    s.sendall(b"NOOP " + b"A" * (1 << 20) + b"\r\n")
    assert f.readline() == b"500 Command line too long\r\n"
    s.sendall(bytes(b for b in range(256) if b != 10) * 2 + b"\r\n")
    assert f.readline().startswith(b"530 ")
    s.sendall(b"USER \x1b[2Jx\x07\r\n")
    assert f.readline() == b"331 Password required for ?[2Jx?\r\n"
    s.sendall(b"NOOP\r\n")
    assert f.readline() == b"200 OK\r\n"
    s.close()

    # A flood: beyond the caps connections are turned away at once, and the server serves again after.
    held, greeted, refused = [], 0, 0
    for _ in range(100):
        c = socket.create_connection(("127.0.0.1", board.ftp_port), timeout=20)
        held.append(c)
    for c in held:
        line = c.makefile("rb").readline()
        greeted += line.startswith(b"220 ")
        refused += line.startswith(b"421 Too many")
    for c in held:
        c.close()
    # Connections of earlier tests may still be ending: never more than the cap.
    assert greeted + refused == 100 and 1 <= greeted <= CAP_PER_ADDRESS
    end = time.time() + 10
    while True:
        s, f = raw(board) if time.time() < end else (None, None)
        assert s, "the server did not take connections again"
        s.sendall(b"NOOP\r\n")
        if f.readline() == b"200 OK\r\n":
            break
        s.close()
        time.sleep(0.1)
    s.close()


def test_passive_data_connection_only_from_the_control_address(board):
    # The control connection comes from 127.0.0.2; a data connection from 127.0.0.1 is turned away.
    ctl = socket.create_connection(("127.0.0.1", board.ftp_port), timeout=20, source_address=("127.0.0.2", 0))
    f = ctl.makefile("rb")
    assert f.readline().startswith(b"220 ")
    for line, want in [(b"USER Ada Quill", b"331"), (b"PASS inkwell", b"230"), (b"EPSV", b"229")]:
        ctl.sendall(line + b"\r\n")
        reply = f.readline()
        assert reply.startswith(want), reply
    port = int(re.search(rb"\|\|\|(\d+)\|", reply).group(1))
    ctl.sendall(b"NLST\r\n")
    assert f.readline().startswith(b"150")
    thief = socket.create_connection(("127.0.0.1", port), timeout=20, source_address=("127.0.0.1", 0))
    assert thief.recv(100) == b""
    thief.close()
    mine = socket.create_connection(("127.0.0.1", port), timeout=20, source_address=("127.0.0.2", 0))
    assert mine.makefile("rb").read() == b"TARQ.QWK\r\n"
    assert f.readline().startswith(b"226")
    ctl.close()
    assert board.wait_log("FTP data connection from 127.0.0.1 refused (control connection from 127.0.0.2)")
