"""QWK network call-outs end to end: `tarqcfg /QNET` calls hubs played by pyftpdlib and vsftpd on loopback, each
serving a QWK packet that a second Tarquell board built; Info-ZIP and an independent QWK reader (qwkpeer.py) read
the packet and the REP we uploaded, which curl lists and fetches. Small Python servers play a hub that drops the
connection mid-transfer and one that never answers."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "qwk"))
import qwkpeer  # noqa: E402
import tarqboard  # noqa: E402
from tarqboard import BUILD, edit_ini  # noqa: E402

TARQCFG = os.path.join(BUILD, "tarqcfg")
HELPER = os.path.join(BUILD, "qnet_board_helper")
PASSWORD = "hub-s3cret"


def tarqcfg(board, *args, timeout=60):
    return subprocess.run([TARQCFG, "/DIR", board, *args], capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


def helper(*args):
    r = subprocess.run([HELPER, *args], capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    return r.stdout


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def new_board(root, name):
    template, _ = tarqboard._first_run_template()
    folder = os.path.join(root, name)
    shutil.copytree(template, folder)
    r = tarqcfg(folder, "/PYRLMESH")
    assert r.returncode == 0 and "Pyrl-Mesh network and message areas created." in r.stdout, r.stdout + r.stderr
    return folder


def set_hub(board, **keys):
    edit_ini(os.path.join(board, "TARQ.INI"), {"Network 1": {k: str(v) for k, v in keys.items()}})


def listed(board, store):
    return [line.split("|") for line in helper("list", board, store).splitlines()]


@pytest.fixture(scope="module")
def world():
    root = tempfile.mkdtemp(prefix="tarq-qnet-")
    node = new_board(root, "node")
    hub = new_board(root, "hub")
    edit_ini(os.path.join(hub, "TARQ.INI"), {"Main": {"QWKName": "MOSK"}})
    edit_ini(os.path.join(node, "TARQ.INI"), {"Main": {"QWKName": "LEAF"}})
    helper("post", hub, "PYRL1", "Hubby", "Welcome to the mesh", "First line from the hub")
    helper("post", hub, "PYRL4", "Hubby", "Old computers", "A retro note")
    packet = os.path.join(root, "MOSK.QWK")
    assert helper("packet", hub, packet).strip() == "2"
    unpacked = qwkpeer.unpack(packet, os.path.join(root, "unpacked"))
    hub_messages = qwkpeer.read_messages(unpacked["MESSAGES.DAT"])
    assert sorted((m["conference"], m["subject"]) for m in hub_messages) == [(1, "Welcome to the mesh"),
                                                                              (4, "Old computers")]
    yield {"root": root, "node": node, "packet": packet}
    shutil.rmtree(root, ignore_errors=True)


PYFTPDLIB_HUB = r"""
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
folder, port, password = sys.argv[1], int(sys.argv[2]), sys.argv[3]
auth = DummyAuthorizer()
auth.add_user("node", password, folder, perm="elradfmw")
class Handler(FTPHandler):
    authorizer = auth
    masquerade_address = "192.168.1.5"   # a hub behind NAT announces its inside address
    proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "EPSV"}
server = FTPServer(("127.0.0.1", port), Handler)
print("ready", flush=True)
server.serve_forever()
"""


@pytest.fixture(scope="module")
def pyftpd(world):
    folder = os.path.join(world["root"], "pyftpd")
    os.makedirs(folder)
    port = free_port()
    proc = subprocess.Popen([sys.executable, "-c", PYFTPDLIB_HUB, folder, str(port), PASSWORD],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    assert proc.stdout.readline().strip() == "ready"
    yield {"folder": folder, "port": port}
    proc.terminate()
    proc.wait()


def curl(url, *args):
    return subprocess.run(["curl", "-s", "-S", "--max-time", "20", *args, url], capture_output=True, timeout=30)


def uploaded_rep(url, root):
    """The REP fetched back from the hub with curl, read by the independent reader."""
    local = os.path.join(root, "fetched.REP")
    r = curl(url, "-o", local)
    assert r.returncode == 0, r.stderr
    folder = tempfile.mkdtemp(dir=root)
    files = qwkpeer.unpack(local, folder)
    return qwkpeer.read_messages(files["MOSK.MSG"])


def test_passive_exchange_through_a_hub_behind_nat(world, pyftpd):
    node, root = world["node"], world["root"]
    shutil.copy(world["packet"], os.path.join(pyftpd["folder"], "MOSK.QWK"))
    set_hub(node, Host="127.0.0.1", Port=pyftpd["port"], User="node", Password=PASSWORD, Passive=1, Timeout=10)

    r = tarqcfg(node, "/QNET", "pyrlmesh")
    out = r.stdout
    assert r.returncode == 0, out + r.stderr
    assert f"Connecting to 127.0.0.1:{pyftpd['port']} as node" in out
    assert "Received MOSK.QWK" in out
    assert "Imported 2 message(s), 0 email, 0 duplicate(s), 0 in unlinked conferences" in out
    assert "PYRLMESH " in out and ": sent 0, received 2\n" in out
    got = listed(node, "PYRL1")
    assert [(g[0], g[1], g[3], g[4]) for g in got] == [("Welcome to the mesh", "Hubby", "MOSK", "1")]
    assert [g[0] for g in listed(node, "PYRL4")] == ["Old computers"]
    assert not os.path.exists(os.path.join(node, "DATA", "QNET", "PYRLMESH", "IN", "MOSK.QWK"))

    # Our own messages go up at the next call; the hub's packet, fetched again, brings nothing twice.
    helper("post", node, "PYRL1", "Nodey", "Hello hub", "From the node")
    helper("post", node, "PYRL5", "Nodey", "Compilers", "Which one?")
    r = tarqcfg(node, "/QNET")
    out = r.stdout
    assert r.returncode == 0, out + r.stderr
    assert "Packed 2 message(s) into MOSK.REP" in out
    assert "Sent MOSK.REP (" in out
    assert "Imported 0 message(s), 0 email, 2 duplicate(s), 0 in unlinked conferences" in out
    assert ": sent 2, received 0\n" in out
    assert len(listed(node, "PYRL1")) == 2

    url = f"ftp://node:{PASSWORD}@127.0.0.1:{pyftpd['port']}/"
    listing = curl(url, "--list-only").stdout.decode().split()
    assert "MOSK.REP" in listing
    sent = uploaded_rep(url + "MOSK.REP", root)
    assert sorted((m["conference"], m["subject"], m["from"]) for m in sent) == [(1, "Hello hub", "Nodey"),
                                                                               (5, "Compilers", "Nodey")]
    assert all(m["number"] == m["conference"] for m in sent)
    assert any("TARQ 1.1" in line for m in sent for line in m["lines"])

    # Nothing new: nothing goes up. The password is in no output and no log.
    r = tarqcfg(node, "/QNET")
    assert r.returncode == 0 and "Packed" not in r.stdout and "Sent" not in r.stdout, r.stdout
    log = open(os.path.join(node, "DATA", "BBS.LOG"), "rb").read().decode("latin-1") if os.path.exists(
        os.path.join(node, "DATA", "BBS.LOG")) else ""
    assert PASSWORD not in out + log
    assert oct(os.stat(os.path.join(node, "TARQ.INI")).st_mode & 0o777) == "0o600"


def test_a_download_that_cannot_be_written_is_a_failure(world, pyftpd):
    node = world["node"]
    shutil.copy(world["packet"], os.path.join(pyftpd["folder"], "MOSK.QWK"))
    set_hub(node, Host="127.0.0.1", Port=pyftpd["port"], User="node", Password=PASSWORD, Passive=1, Timeout=10)
    inbound = os.path.join(node, "DATA", "QNET", "PYRLMESH", "IN")
    shutil.rmtree(inbound)
    open(inbound, "w").close()  # a file where the folder should be
    try:
        r = tarqcfg(node, "/QNET")
    finally:
        os.unlink(inbound)
        os.makedirs(inbound)
    assert r.returncode == 1, r.stdout
    assert "Download of MOSK.QWK failed" in r.stdout
    assert "(errors)" in r.stdout


VSFTPD_CONF = """listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port={port}
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root={root}
write_enable=YES
anon_upload_enable=YES
anon_umask=022
local_enable=NO
pasv_enable=YES
port_enable=YES
connect_from_port_20=NO
seccomp_sandbox=NO
secure_chroot_dir=/var/run/vsftpd/empty
xferlog_enable=NO
vsftpd_log_file={root}.log
"""


@pytest.fixture(scope="module")
def vsftpd(world):
    if os.geteuid() != 0 or not shutil.which("vsftpd") and not os.path.exists("/usr/sbin/vsftpd"):
        pytest.skip("vsftpd runs as root only")
    os.makedirs("/var/run/vsftpd/empty", exist_ok=True)
    root = os.path.join(world["root"], "vsftpd")
    os.makedirs(os.path.join(root, "hub"))
    os.chmod(root, 0o755)
    shutil.chown(os.path.join(root, "hub"), "ftp", "ftp")  # anonymous uploads land here
    port = free_port()
    conf = os.path.join(world["root"], "vsftpd.conf")
    with open(conf, "w") as f:
        f.write(VSFTPD_CONF.format(port=port, root=root))
    proc = subprocess.Popen(["/usr/sbin/vsftpd", conf], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    end = time.time() + 10
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            assert proc.poll() is None, proc.stderr.read()
            time.sleep(0.05)
    yield {"root": root, "port": port}
    proc.terminate()
    proc.wait()


def test_active_mode_exchange_with_vsftpd(world, vsftpd):
    node, root = world["node"], world["root"]
    hub_folder = os.path.join(vsftpd["root"], "hub")
    shutil.copy(world["packet"], os.path.join(hub_folder, "MOSK.QWK"))
    os.chmod(os.path.join(hub_folder, "MOSK.QWK"), 0o644)
    set_hub(node, Host="127.0.0.1", Port=vsftpd["port"], User="anonymous", Password="", Passive=0,
            RemoteDir="hub", Timeout=10)
    helper("post", node, "PYRL6", "Nodey", "Best game ever", "Discuss")
    r = tarqcfg(node, "/QNET", "PYRLMESH")
    out = r.stdout
    assert r.returncode == 0, out + r.stderr
    assert "Packed 1 message(s) into MOSK.REP" in out
    assert "Sent MOSK.REP (" in out
    assert "Received MOSK.QWK" in out
    url = f"ftp://127.0.0.1:{vsftpd['port']}/hub/"
    assert "MOSK.REP" in curl(url, "--list-only").stdout.decode().split()
    sent = uploaded_rep(url + "MOSK.REP", root)
    assert [(m["conference"], m["subject"]) for m in sent] == [(6, "Best game ever")]


def serve_script(script):
    """A one-connection-at-a-time hub played by `script(connection)`; its port."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)

    def loop():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=script, args=(conn,), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return listener


def dropping_hub(conn):
    """Logs in, announces the packet and closes everything halfway through it."""
    data = socket.socket()
    data.bind(("127.0.0.1", 0))
    data.listen(1)
    f = conn.makefile("rb")
    conn.sendall(b"220 hub\r\n")
    for line in f:
        cmd = line.decode().strip().split(" ")[0].upper()
        if cmd == "USER":
            conn.sendall(b"331 password\r\n")
        elif cmd == "PASS":
            conn.sendall(b"230 in\r\n")
        elif cmd == "EPSV":
            conn.sendall(b"229 Entering Extended Passive Mode (|||%d|)\r\n" % data.getsockname()[1])
        elif cmd == "RETR":
            conn.sendall(b"150 here it comes\r\n")
            d, _ = data.accept()
            d.sendall(b"PK\x03\x04" + b"x" * 5000)
            d.close()
            conn.close()
            return
        else:
            conn.sendall(b"200 ok\r\n")


def silent_hub(conn):
    time.sleep(30)
    conn.close()


def test_a_hub_that_drops_mid_transfer(world):
    node = world["node"]
    listener = serve_script(dropping_hub)
    try:
        set_hub(node, Host="127.0.0.1", Port=listener.getsockname()[1], User="node", Password="x", Passive=1,
                RemoteDir="", Timeout=5)
        r = tarqcfg(node, "/QNET")
    finally:
        listener.close()
    assert r.returncode == 1, r.stdout
    assert "Download of MOSK.QWK failed" in r.stdout
    assert "(errors)" in r.stdout
    assert os.listdir(os.path.join(node, "DATA", "QNET", "PYRLMESH", "IN")) == []


def test_a_hub_that_never_answers_and_a_second_call_out_beside_it(world):
    node = world["node"]
    listener = serve_script(silent_hub)
    try:
        set_hub(node, Host="127.0.0.1", Port=listener.getsockname()[1], Passive=1, Timeout=3)
        start = time.time()
        first = subprocess.Popen([TARQCFG, "/DIR", node, "/QNET"], stdout=subprocess.PIPE, text=True,
                                 stdin=subprocess.DEVNULL)
        while "Connecting to" not in first.stdout.readline():  # the first one holds the network now
            pass
        second = tarqcfg(node, "/QNET", "PYRLMESH")
        out = first.communicate(timeout=30)[0]
        took = time.time() - start
    finally:
        listener.close()
    assert second.returncode == 1
    assert "A call-out for PYRLMESH is already in progress" in second.stdout
    assert first.returncode == 1
    assert "FTP connect failed: connection lost" in out
    assert took < 15


def test_qnet_names_no_network(world):
    r = tarqcfg(world["node"], "/QNET", "nosuchnet")
    assert r.returncode == 1
    assert r.stdout.strip().endswith("No QWK network by that name.")
