#!/usr/bin/python3
"""The FTP server under load, side by side with vsftpd serving the same files on loopback.

    TARQ_BUILD_DIR=build /usr/bin/python3 bench/ftp_load.py [megabytes] [clients]

Starts tarq on a fresh starter board with its FTP server on, and vsftpd (anonymous, its own configuration in a
temporary folder; needs root for its chroot) on another port. The same client (Python's ftplib, 1 MiB blocks)
measures both:

1. `clients` (32) accounts fetch at once: on tarq each logs in and RETRs its own QWK packet (built on demand, 200
   short messages); on vsftpd each RETRs a copy of one such packet. Wall time for all, slowest client.
2. STOR of a REP of about `megabytes` (50) MB: on tarq the upload is imported at once (the reply waits for it), on
   vsftpd it is only written. Throughput of each.
3. RETR of the packet those messages make (a QWK network node's, about the same size): on tarq SIZE builds it
   first (timed apart), then RETR sends it; vsftpd sends a copy of that packet. Throughput of each, and the ratio.

Without vsftpd (or root) the tarq figures alone are printed.
"""
import ftplib
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../tests/e2e"))
sys.path.insert(0, os.path.join(HERE, "../tests/qwk"))
from tarqboard import Board  # noqa: E402
import qwkpeer  # noqa: E402
import userfile  # noqa: E402

BLOCK = 1 << 20
LETTERS = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"
PASSWORD = "BENCH"
QWK_NODE = 1121


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def add_accounts(path, readers):
    """2: the poster, 3: a QWK network node, 4...: the readers."""
    with open(path, "ab") as f:
        for number, handle, node in [(2, "Poster", 0), (3, "Hub Node", 1)] + \
                [(4 + i, f"Reader {i + 1}", 0) for i in range(readers)]:
            rec = bytearray(userfile.new_record(number, handle, level=20))
            userfile.set_text(rec, userfile.PASSWORD, PASSWORD)
            rec[QWK_NODE] = node
            f.write(bytes(rec))


def write_rep(folder, count, line_bytes, lines):
    """TARQ.REP with `count` messages of `lines` lines of random letters, stored in the ZIP uncompressed so the
    file is as large as the messages."""
    rnd = random.Random(7)
    msg = bytearray(b"TARQ".ljust(qwkpeer.BLOCK, b" "))
    for i in range(count):
        text = bytes(rnd.choices(LETTERS, k=line_bytes * lines))
        text = b"".join(text[j:j + line_bytes] + bytes([qwkpeer.LINE_END]) for j in range(0, len(text), line_bytes))
        blocks = 1 + (len(text) + qwkpeer.BLOCK - 1) // qwkpeer.BLOCK
        msg += qwkpeer.reply_header(2, "All", "Poster", f"Load {i}", 0, blocks)
        msg += text.ljust((blocks - 1) * qwkpeer.BLOCK, b" ")
    work = tempfile.mkdtemp(dir=folder)
    with open(os.path.join(work, "TARQ.MSG"), "wb") as f:
        f.write(msg)
    rep = os.path.join(work, "TARQ.REP")
    subprocess.run(["zip", "-q", "-0", "-j", rep, os.path.join(work, "TARQ.MSG")], check=True)
    return rep


def session(port, user=None, password=None):
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=600)
    ftp.login(user or "anonymous", password or "")
    return ftp


def retr(ftp, name):
    got = [0]

    def take(block):
        got[0] += len(block)
    start = time.perf_counter()
    ftp.retrbinary(f"RETR {name}", take, blocksize=BLOCK)
    return got[0], time.perf_counter() - start


def stor(ftp, name, path):
    start = time.perf_counter()
    with open(path, "rb") as f:
        reply = ftp.storbinary(f"STOR {name}", f, blocksize=BLOCK)
    return time.perf_counter() - start, reply


def fetch_all(port, accounts, name):
    """Every account logs in and fetches at once; (wall seconds, slowest seconds, failures)."""
    times, failures = [], []
    barrier = threading.Barrier(len(accounts))

    def one(user):
        try:
            ftp = session(port, *user)
            barrier.wait()
            start = time.perf_counter()
            size, _ = retr(ftp, name)
            times.append(time.perf_counter() - start)
            ftp.quit()
            if size == 0:
                failures.append("empty")
        except Exception as e:  # noqa: BLE001 - every failure is counted and shown
            failures.append(repr(e))
            try:
                barrier.abort()
            except threading.BrokenBarrierError:
                pass
    threads = [threading.Thread(target=one, args=(u,)) for u in accounts]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start, max(times or [0]), failures


class Vsftpd:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tarq-vsftpd-")
        self.root = os.path.join(self.dir, "root")
        self.pub = os.path.join(self.root, "pub")
        os.makedirs(self.pub)
        os.chmod(self.root, 0o555)
        shutil.chown(self.pub, "ftp")
        self.port = free_port()
        conf = os.path.join(self.dir, "vsftpd.conf")
        with open(conf, "w") as f:
            f.write("\n".join([
                "listen=YES", "listen_address=127.0.0.1", f"listen_port={self.port}", "background=NO",
                "anonymous_enable=YES", "local_enable=NO", "no_anon_password=YES", f"anon_root={self.root}",
                "write_enable=YES", "anon_upload_enable=YES", "anon_umask=022",
                "secure_chroot_dir=/var/run/vsftpd/empty", "pasv_enable=YES", "seccomp_sandbox=NO",
                "xferlog_enable=NO", "max_clients=0", "max_per_ip=0", ""]))
        os.makedirs("/var/run/vsftpd/empty", exist_ok=True)
        self.proc = subprocess.Popen(["vsftpd", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + 10
        while time.time() < end:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("vsftpd did not listen")

    def put(self, path, name):
        shutil.copy(path, os.path.join(self.pub, name))

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def start_vsftpd():
    if os.geteuid() != 0 or not shutil.which("vsftpd"):
        return None
    try:
        return Vsftpd()
    except (OSError, RuntimeError) as e:
        print(f"vsftpd not run: {e}")
        return None


def mb_s(size, seconds):
    return size / seconds / 1e6 if seconds > 0 else 0.0


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    clients = int(sys.argv[2]) if len(sys.argv) > 2 else 32
    port = free_port()
    board = Board(ini={"FTP": {"Port": str(port), "MaxConnections": str(clients + 8),
                               "MaxPerIP": str(clients + 8)},
                       "Security": {"QWKLimit": "100000"}})
    add_accounts(board.path("DATA", "USERS.DAT"), clients)
    vs = start_vsftpd()
    work = tempfile.mkdtemp(prefix="tarq-ftp-load-")
    try:
        # 1. Many at once.
        small = write_rep(work, 200, 60, 10)
        _, reply = stor(session(port, "Poster", PASSWORD), "TARQ.REP", small)
        assert reply.startswith("226 200 message"), reply
        readers = [(f"Reader {i + 1}", PASSWORD) for i in range(clients)]
        wall, slowest, failures = fetch_all(port, readers, "TARQ.QWK")
        print(f"{clients} clients at once, tarq:   {wall:.2f} s wall, slowest {slowest:.2f} s, "
              f"{len(failures)} failed {failures[:3]}")
        if vs:
            sample = os.path.join(work, "sample.qwk")
            # A packet of the same 200 messages for vsftpd: the node's, fetched now and kept.
            node = session(port, "Hub Node", PASSWORD)
            with open(sample, "wb") as f:
                node.retrbinary("RETR TARQ.QWK", f.write)
            node.quit()
            vs.put(sample, "TARQ.QWK")
            wall, slowest, failures = fetch_all(vs.port, [(None, None)] * clients, "pub/TARQ.QWK")
            print(f"{clients} clients at once, vsftpd: {wall:.2f} s wall, slowest {slowest:.2f} s, "
                  f"{len(failures)} failed {failures[:3]}")

        # 2. The big REP.
        line_bytes, lines = 75, 200  # about 15 KB a message
        count = megabytes * 1_000_000 // ((line_bytes + 1) * lines + qwkpeer.BLOCK)
        big = write_rep(work, count, line_bytes, lines)
        size = os.path.getsize(big)
        seconds, reply = stor(session(port, "Poster", PASSWORD), "TARQ.REP", big)
        print(f"STOR {size / 1e6:.1f} MB REP ({count} messages), tarq (upload and import): {seconds:.2f} s, "
              f"{mb_s(size, seconds):.1f} MB/s; {reply}")
        if vs:
            vseconds, _ = stor(session(vs.port), "pub/TARQ.REP", big)
            print(f"STOR same file, vsftpd (written only): {vseconds:.2f} s, {mb_s(size, vseconds):.1f} MB/s; "
                  f"ratio {vseconds / seconds:.2f}x")

        # 3. The big packet.
        node = session(port, "Hub Node", PASSWORD)
        start = time.perf_counter()
        packet_size = int(node.sendcmd("SIZE TARQ.QWK").split()[1])
        build = time.perf_counter() - start
        got, seconds = retr(node, "TARQ.QWK")
        node.quit()
        assert got == packet_size, (got, packet_size)
        print(f"RETR {got / 1e6:.1f} MB packet, tarq: built in {build:.2f} s (SIZE), sent in {seconds:.2f} s, "
              f"{mb_s(got, seconds):.1f} MB/s")
        if vs:
            path = os.path.join(work, "big.qwk")
            with open(path, "wb") as f:
                f.truncate(got)  # same size; vsftpd's speed does not depend on the bytes
            vs.put(path, "BIG.QWK")
            vgot, vseconds = retr(session(vs.port), "pub/BIG.QWK")
            print(f"RETR same size, vsftpd: {vseconds:.2f} s, {mb_s(vgot, vseconds):.1f} MB/s; "
                  f"tarq/vsftpd {mb_s(got, seconds) / mb_s(vgot, vseconds):.2f}x")
    finally:
        if vs:
            vs.stop()
        board.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
