"""The transfer engine against lrzsz (sz, rz, sb, rb, sx, rx), both directions, over a pipe pair and over a telnet
session (the session's own channel on a real socket, with a telnet client relaying to the lrzsz program)."""
import pytest

from peers import FILES, HELPER, assert_received, dense, random_bytes, run_pair, write_files

pytestmark = pytest.mark.skipif(not HELPER.exists(), reason="transfer_helper is not built")


@pytest.fixture
def dirs(tmp_path):
    src, out, log = tmp_path / "src", tmp_path / "out", tmp_path / "log"
    for d in (src, out, log):
        d.mkdir()
    for name, data in FILES.items():
        (src / name).write_bytes(data)
    return src, out, log


def log_text(log):
    path = log / "BBS.LOG"
    return path.read_text(errors="replace") if path.exists() else ""


# How the engine is reached: its program's standard input and output, or a telnet session that agreed to BINARY
# or did not (then CR travels as CR NUL both ways).
LINKS = [pytest.param("pipe", True, id="pipe"), pytest.param("telnet", True, id="telnet-binary"),
         pytest.param("telnet", False, id="telnet-nobinary")]


@pytest.mark.parametrize("link,binary", LINKS)
def test_zmodem_both_directions(dirs, link, binary):
    src, out, _ = dirs
    names = list(FILES)
    r = run_pair(["send", "Z"] + [str(src / n) for n in names], ["rz", "-q"], theirs_cwd=out, link=link,
                 binary=binary)
    assert r.ours_rc == 0 and r.result == len(names) and r.theirs_rc == 0, r
    assert_received(out, FILES)

    back = out.parent / "back"
    back.mkdir()
    r = run_pair(["receive", "Z", str(back)], ["sz", "-q"] + names, theirs_cwd=src, link=link, binary=binary)
    assert r.ours_rc == 0 and r.theirs_rc == 0, r
    assert r.names == names
    assert_received(back, FILES)


def test_zmodem_receive_from_sender_escaping_every_control_byte(dirs):
    # sz -e escapes every control byte and asks so in ZSINIT; the receiver takes any escaped byte.
    src, out, _ = dirs
    r = run_pair(["receive", "Z", str(out)], ["sz", "-q", "-e", "dense.bin", "rand.bin"], theirs_cwd=src)
    assert r.ours_rc == 0, r
    assert_received(out, {n: FILES[n] for n in ("dense.bin", "rand.bin")})


def test_zmodem_sender_escapes_controls_for_a_receiver_that_asks(dirs):
    src, out, _ = dirs
    r = run_pair(["send", "Z", str(src / "dense.bin")], ["rz", "-q", "-e"], theirs_cwd=out)
    assert r.ours_rc == 0 and r.theirs_rc == 0, r
    assert_received(out, {"dense.bin": FILES["dense.bin"]})


@pytest.mark.parametrize("link", ["pipe", "telnet"])
def test_ymodem_batches(dirs, link):
    src, out, _ = dirs
    names = list(FILES)
    r = run_pair(["receive", "Y", str(out)], ["sb", "-q"] + names, theirs_cwd=src, link=link)
    assert r.ours_rc == 0 and r.theirs_rc == 0, r
    assert_received(out, FILES)

    # Ymodem-G: the receiver asks for streaming; sb streams.
    streamed = out.parent / "streamed"
    streamed.mkdir()
    r = run_pair(["receive", "G", str(streamed)], ["sb", "-q"] + names, theirs_cwd=src, link=link)
    assert r.ours_rc == 0 and r.theirs_rc == 0, r
    assert_received(streamed, FILES)

    # rb waits a second or two around every file: three files are enough here.
    back = out.parent / "back"
    back.mkdir()
    few = ["dense.bin", "empty.bin", "b1024.bin"]
    r = run_pair(["send", "Y"] + [str(src / n) for n in few], ["rb", "-q"], theirs_cwd=back, link=link)
    assert r.ours_rc == 0 and r.theirs_rc == 0 and r.result == 3, r
    assert_received(back, {n: FILES[n] for n in few})


@pytest.mark.parametrize("key,sx_options", [("X", []), ("K", ["-k"])])
def test_xmodem_receive_cuts_the_fill(dirs, key, sx_options):
    # 300 bytes arrive as 384 (X) or 1024 (K) and are cut back to 300.
    src, out, _ = dirs
    data = FILES["dense.bin"][:299] + b"x"
    (src / "x300.bin").write_bytes(data)
    r = run_pair(["--default", "x300.bin", "receive", key, str(out)], ["sx", "-q"] + sx_options + ["x300.bin"],
                 theirs_cwd=src)
    assert r.ours_rc == 0 and r.theirs_rc == 0, r
    assert_received(out, {"x300.bin": data})


@pytest.mark.parametrize("key,rx_options,block", [("X", [], 128), ("X", ["-c"], 128), ("K", ["-c"], 1024)])
def test_xmodem_send_to_rx(dirs, key, rx_options, block):
    src, out, _ = dirs
    for name in ("dense.bin", "b1024.bin", "b128.bin"):
        data = FILES[name]
        r = run_pair(["send", key, str(src / name)], ["rx", "-q"] + rx_options + [name], theirs_cwd=out)
        assert r.ours_rc == 0 and r.theirs_rc == 0, r
        got = (out / name).read_bytes()
        # Xmodem pads the last block with 0x1A; a short last piece of a 1K send goes in a 128-byte block.
        padded = len(data) + (-len(data) % (128 if len(data) % 1024 <= 128 else block))
        assert got == data + b"\x1a" * (padded - len(data)), name


@pytest.mark.parametrize("key,sender,receiver", [
    ("Z", ["sz", "-q"], ["rz", "-q"]),
    ("Y", ["sb", "-q"], None),
])
def test_batches_of_twenty(tmp_path, key, sender, receiver):
    src, out = tmp_path / "src", tmp_path / "out"
    src.mkdir()
    out.mkdir()
    files = {f"f{i:02d}.bin": dense(100 + 37 * i, 10 + i) for i in range(20)}
    paths = write_files(src, files)
    r = run_pair(["receive", key, str(out)], sender + list(files), theirs_cwd=src)
    assert r.ours_rc == 0 and r.names == list(files), r
    assert_received(out, files)
    if receiver:
        back = tmp_path / "back"
        back.mkdir()
        r = run_pair(["send", key] + paths, receiver, theirs_cwd=back)
        assert r.ours_rc == 0 and r.result == 20 and r.theirs_rc == 0, r
        assert_received(back, files)


@pytest.mark.parametrize("link", ["pipe", "telnet"])
def test_damaged_bytes_are_sent_again(dirs, link):
    src, out, _ = dirs
    big = {"big.bin": random_bytes(600000, 5)}
    write_files(src, big)
    # A bit flipped in what sz sends: this receiver asks for the position again (ZRPOS) and gets it whole.
    r = run_pair(["receive", "Z", str(out)], ["sz", "-q", "big.bin"], theirs_cwd=src, link=link,
                 damage_at=200000)
    assert r.ours_rc == 0 and r.theirs_rc == 0, r
    assert_received(out, big)
    # rz makes CRC errors of its own every 100000 bytes: this sender goes back each time. (Over a socket the data
    # already in flight when rz asks to go back can exceed what rz skips before it gives up; a pipe holds 64 KB.)
    if link == "pipe":
        back = out.parent / "back"
        back.mkdir()
        r = run_pair(["send", "Z", str(src / "big.bin")], ["rz", "-q", "--errors", "100000"], theirs_cwd=back)
        assert r.ours_rc == 0 and r.theirs_rc == 0, r
        assert_received(back, big)


# A peer that dies or cancels in the middle of a file: this side ends promptly, and a file it was receiving does
# not survive. "kill" is SIGKILL (the connection drops); "cancel" is SIGTERM, which lrzsz answers with the cancel
# sequence (as a caller's Ctrl-X); "stop" is this side stopping (a forced logoff), which sends the cancel sequence to
# the peer.
@pytest.mark.parametrize("key,peer", [("Z", "sz"), ("Y", "sb")])
@pytest.mark.parametrize("how", ["kill", "cancel", "stop"])
def test_receive_interrupted_mid_file(dirs, key, peer, how):
    src, out, _ = dirs
    write_files(src, {"big.bin": random_bytes(3000000, 6)})
    kwargs = {"kill": {"kill_at": 300000}, "cancel": {"cancel_at": 300000}, "stop": {}}[how]
    options = ["--stop-after", "300000"] if how == "stop" else []
    r = run_pair(["receive", key, str(out)], [peer, "-q", "dense.bin", "big.bin"], theirs_cwd=src,
                 options=options, timeout=30, **kwargs)
    assert r.ours_rc != 0 and r.result == -1, r
    assert r.theirs_rc != 0, r
    assert r.seconds < 15, r
    # The whole first file stays; the broken one is gone.
    assert_received(out, {"dense.bin": FILES["dense.bin"]})


@pytest.mark.parametrize("key,peer", [("Z", ["rz", "-q"]), ("X", ["rx", "-q", "-c", "big.bin"])])
@pytest.mark.parametrize("how", ["kill", "cancel", "stop"])
def test_send_interrupted_mid_file(dirs, key, peer, how):
    src, out, _ = dirs
    write_files(src, {"big.bin": random_bytes(3000000, 7)})
    kwargs = {"kill": {"kill_at": 300000}, "cancel": {"cancel_at": 300000}, "stop": {}}[how]
    options = ["--stop-after", "300000"] if how == "stop" else []
    r = run_pair(["send", key, str(src / "big.bin")], peer, theirs_cwd=out, options=options, timeout=30, **kwargs)
    assert r.ours_rc != 0 and r.result == 0, r
    assert r.theirs_rc != 0, r
    assert r.seconds < 15, r


def test_existing_names_are_never_replaced(dirs):
    src, out, log = dirs
    (out / "dense.bin").write_bytes(b"keep me")
    r = run_pair(["--log", str(log), "receive", "Z", str(out)], ["sz", "-q", "dense.bin", "b128.bin"],
                 theirs_cwd=src)
    assert r.ours_rc == 0 and r.names == ["b128.bin"], r
    assert "Zmodem: skipping dense.bin" in log_text(log)
    assert (out / "dense.bin").read_bytes() == b"keep me"

    # Ymodem cannot skip: the file is taken in and dropped, the batch goes on.
    (out / "b128.bin").unlink()
    r = run_pair(["--log", str(log), "receive", "Y", str(out)], ["sb", "-q", "dense.bin", "b128.bin"],
                 theirs_cwd=src)
    assert r.ours_rc == 0 and r.names == ["b128.bin"], r
    assert "Ymodem: skipping dense.bin" in log_text(log)
    assert (out / "dense.bin").read_bytes() == b"keep me"
    assert (out / "b128.bin").read_bytes() == FILES["b128.bin"]

    # Xmodem knows the name before it starts: it refuses at once.
    r = run_pair(["--log", str(log), "--default", "DENSE.BIN", "receive", "X", str(out)], ["sx", "-q", "dense.bin"],
                 theirs_cwd=src, timeout=30)
    assert r.ours_rc != 0 and r.theirs_rc != 0, r
    assert r.seconds < 15, r
    assert "Xmodem: skipping DENSE.BIN" in log_text(log)
    assert (out / "dense.bin").read_bytes() == b"keep me"


def test_size_limit_per_received_file(dirs):
    src, out, log = dirs
    r = run_pair(["--log", str(log), "--limit", "10000", "receive", "Z", str(out)],
                 ["sz", "-q", "rand.bin", "dense.bin"], theirs_cwd=src)
    assert r.ours_rc == 0 and r.names == ["dense.bin"], r
    assert "Zmodem: rand.bin is larger than the upload limit" in log_text(log)
    assert_received(out, {"dense.bin": FILES["dense.bin"]})

    # Ymodem announces the size in block 0: the transfer is stopped there, before any data.
    (out / "dense.bin").unlink()
    r = run_pair(["--log", str(log), "--limit", "10000", "receive", "Y", str(out)],
                 ["sb", "-q", "dense.bin", "rand.bin"], theirs_cwd=src, timeout=30)
    assert r.names == ["dense.bin"] and r.theirs_rc != 0, r
    assert "Ymodem: rand.bin is larger than the upload limit" in log_text(log)
    assert_received(out, {"dense.bin": FILES["dense.bin"]})
