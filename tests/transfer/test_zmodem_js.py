"""The Zmodem engine against a second, independent Zmodem: the npm package zmodem.js under node. It sends with
CRC-16 headers and subpackets and asks for no CRC-32, so both CRC kinds meet a foreign peer.

zmodem.js is installed on first use into the build tree (npm); without node or npm these tests are skipped."""
import fcntl
import os
import pathlib
import shutil
import subprocess

import pytest

from peers import BUILD, FILES, HELPER, assert_received, run_pair

PEER = pathlib.Path(__file__).resolve().parent / "zmodem_js_peer.js"
PACKAGE = "zmodem.js@0.1.10"


@pytest.fixture(scope="module")
def node_env():
    if not HELPER.exists() or not shutil.which("node") or not shutil.which("npm"):
        pytest.skip("needs transfer_helper, node and npm")
    prefix = BUILD / "npm"
    prefix.mkdir(exist_ok=True)
    modules = prefix / "node_modules"
    # One install at a time when test files run side by side.
    with open(prefix / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (modules / "zmodem.js" / "package.json").exists():
            r = subprocess.run(["npm", "install", "--prefix", str(prefix), "--no-audit", "--no-fund", "--no-save",
                                PACKAGE], capture_output=True, text=True, timeout=300)
            if r.returncode != 0:
                pytest.skip("npm could not install zmodem.js: " + r.stderr[-300:])
    return dict(os.environ, NODE_PATH=str(modules))


@pytest.mark.parametrize("link", ["pipe", "telnet"])
def test_send_to_zmodem_js(tmp_path, node_env, link):
    src, out = tmp_path / "src", tmp_path / "out"
    src.mkdir()
    out.mkdir()
    for name, data in FILES.items():
        (src / name).write_bytes(data)
    r = run_pair(["send", "Z"] + [str(src / n) for n in FILES], ["node", str(PEER), "receive", str(out)],
                 theirs_cwd=tmp_path, link=link, env=node_env)
    assert r.ours_rc == 0 and r.result == len(FILES) and r.theirs_rc == 0, r
    assert_received(out, FILES)


@pytest.mark.parametrize("link", ["pipe", "telnet"])
def test_receive_from_zmodem_js(tmp_path, node_env, link):
    src, out = tmp_path / "src", tmp_path / "out"
    src.mkdir()
    out.mkdir()
    for name, data in FILES.items():
        (src / name).write_bytes(data)
    r = run_pair(["receive", "Z", str(out)], ["node", str(PEER), "send"] + [str(src / n) for n in FILES],
                 theirs_cwd=tmp_path, link=link, env=node_env)
    assert r.ours_rc == 0 and r.names == list(FILES) and r.theirs_rc == 0, r
    assert_received(out, FILES)
