"""Our ZIP reader, inflate and writer against other ZIP programs: archives that Info-ZIP zip, 7z and
Python's zipfile write are listed, tested and extracted by us; archives we write pass unzip -t,
python3 -m zipfile -t and 7z t, and zipinfo -v shows the fields our writer sets."""
import io
import os
import random
import shutil
import subprocess
import sys
import zipfile

import pytest

BUILD = os.environ.get("TARQ_BUILD_DIR", "")
TOOL = os.path.join(BUILD, "zip_tool_helper")
MIB = 1 << 20

pytestmark = pytest.mark.skipif(not BUILD, reason="TARQ_BUILD_DIR not set")


def tool(*args, check=True):
    r = subprocess.run([TOOL, *map(str, args)], capture_output=True, timeout=60)
    if check:
        assert r.returncode == 0, r
    return r.stdout.decode("latin-1")


def listing(archive, *limits):
    """The test listing as (name, size, packed, result) rows and the summary line."""
    out = tool("test", archive, *limits).splitlines()
    assert out[0].split() == ["Name", "Size", "Packed", "Test"]
    rows = []
    for line in out[1:-1]:
        size, packed = line[41:51].strip(), line[52:62].strip()
        rows.append((line[:40].rstrip(), int(size), int(packed), line[64:]))
    return rows, out[-1]


def extract(archive, folder, *limits):
    out = tool("extract", archive, folder, *limits).splitlines()
    written = int(out[0].split()[1])
    refused = [line[len("refused "):] for line in out[1:]]
    return written, refused


@pytest.fixture
def files(tmp_path):
    """A few files of different kinds: text, random bytes, repetitive, empty."""
    rng = random.Random(7)
    src = tmp_path / "src"
    src.mkdir()
    words = ["board", "caller", "message", "file", "base", "the", "of", "upload", "zmodem", "packet"]
    contents = {
        "TEXT.TXT": " ".join(rng.choice(words) for _ in range(6000)).encode() + b"\r\n",
        "RANDOM.BIN": bytes(rng.getrandbits(8) for _ in range(20000)),
        "REPEAT.DAT": b"All work and no play. " * 3000,
        "EMPTY.DAT": b"",
    }
    for name, data in contents.items():
        (src / name).write_bytes(data)
    return src, contents


def check_all_ok(archive, contents, out_dir):
    rows, summary = listing(archive)
    assert sorted(r[0] for r in rows) == sorted(contents)
    for name, size, _, result in rows:
        assert (size, result) == (len(contents[name]), "OK"), name
    assert summary == f"\x035{len(contents)} file(s), archive tests OK\x030"
    written, refused = extract(archive, out_dir)
    assert (written, refused) == (len(contents), [])
    for name, data in contents.items():
        assert (out_dir / name).read_bytes() == data, name


@pytest.mark.parametrize("level", range(10))
def test_info_zip_every_level(tmp_path, files, level):
    src, contents = files
    archive = tmp_path / "a.zip"
    subprocess.run(["zip", "-q", f"-{level}", "-j", archive, *sorted(src.iterdir())], check=True)
    methods = {line.split("\t")[0]: int(line.split("\t")[1]) for line in tool("walk", archive).splitlines()}
    if level == 0:
        assert set(methods.values()) == {0}
    else:
        assert methods["TEXT.TXT"] == 8
    check_all_ok(archive, contents, tmp_path / "out")


def test_info_zip_data_descriptors_and_comment(tmp_path, files):
    src, contents = files
    archive = tmp_path / "dd.zip"
    comment = b"Packed for the board " * 50  # 1,050 bytes
    # Written to a pipe, with descriptors forced: sizes and CRC follow the
    # data; the comment comes from standard input.
    with open(archive, "wb") as out:
        subprocess.run(["zip", "-q", "-fz-", "-fd", "-z", "-j", "-", *sorted(src.iterdir())],
                       input=comment, stdout=out, check=True)
    flags = [int(line.split("\t")[2]) for line in tool("walk", archive).splitlines()]
    assert all(f & 8 for f in flags)
    with zipfile.ZipFile(archive) as z:
        assert len(z.comment) >= 1000 and z.comment.startswith(b"Packed for the board")
    check_all_ok(archive, contents, tmp_path / "out")


class Unseekable(io.RawIOBase):
    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)


@pytest.mark.parametrize("method,level", [(zipfile.ZIP_STORED, None), (zipfile.ZIP_DEFLATED, 1),
                                          (zipfile.ZIP_DEFLATED, 6), (zipfile.ZIP_DEFLATED, 9)])
def test_python_zipfile(tmp_path, files, method, level):
    _, contents = files
    archive = tmp_path / "py.zip"
    with zipfile.ZipFile(archive, "w", method, compresslevel=level) as z:
        for name, data in contents.items():
            z.writestr(name, data)
        z.comment = b"C" * 1000
    check_all_ok(archive, contents, tmp_path / "out")

    # Written to a stream it cannot seek back in: data descriptors.
    streamed = tmp_path / "streamed.zip"
    with open(streamed, "wb") as f, zipfile.ZipFile(Unseekable(f), "w", method, compresslevel=level) as z:
        for name, data in contents.items():
            z.writestr(name, data)
    check_all_ok(streamed, contents, tmp_path / "out2")


@pytest.mark.parametrize("options", [["-mx=0"], ["-mx=1"], ["-mx=5"], ["-mx=9", "-mfb=258", "-mpass=15"]])
def test_7z_deflate(tmp_path, files, options):
    src, contents = files
    archive = tmp_path / "7.zip"
    subprocess.run(["7z", "a", "-tzip", *options, archive, *sorted(src.iterdir())],
                   check=True, capture_output=True)
    check_all_ok(archive, contents, tmp_path / "out")


@pytest.mark.parametrize("maker,method", [
    (["7z", "a", "-tzip", "-mm=Deflate64"], "deflate64"),
    (["7z", "a", "-tzip", "-mm=BZip2"], "bzip2"),
    (["7z", "a", "-tzip", "-mm=LZMA"], "LZMA"),
    (["zip", "-q", "-j", "-Z", "bzip2"], "bzip2"),
])
def test_other_methods_are_listed_as_unsupported(tmp_path, files, maker, method):
    src, _ = files
    archive = tmp_path / "other.zip"
    subprocess.run([*maker, archive, src / "TEXT.TXT"], check=True, capture_output=True)
    rows, summary = listing(archive)
    assert [(r[0], r[3]) for r in rows] == [("TEXT.TXT", f"UNSUPPORTED {method}")]
    assert summary.endswith("archive tests OK\x030")  # not counted as damage
    assert extract(archive, tmp_path / "out") == (0, [f"TEXT.TXT: UNSUPPORTED {method}"])
    assert os.listdir(tmp_path / "out") == []


@pytest.mark.parametrize("maker", [["zip", "-q", "-j", "-P", "secret"], ["7z", "a", "-tzip", "-psecret"]])
def test_encrypted_members_are_never_extracted(tmp_path, files, maker):
    src, _ = files
    archive = tmp_path / "locked.zip"
    subprocess.run([*maker, archive, src / "TEXT.TXT", src / "REPEAT.DAT"], check=True, capture_output=True)
    rows, _ = listing(archive)
    assert {r[3] for r in rows} == {"ENCRYPTED"}
    written, refused = extract(archive, tmp_path / "out")
    assert written == 0
    assert sorted(refused) == ["REPEAT.DAT: ENCRYPTED", "TEXT.TXT: ENCRYPTED"]
    assert os.listdir(tmp_path / "out") == []


def test_members_at_and_past_the_size_limit(tmp_path):
    # 64 MiB of zeros packs to about 64 KiB: cheap to make and to hold.
    big = tmp_path / "LIMIT.DAT"
    with open(big, "wb") as f:
        f.truncate(64 * MIB)
    archive = tmp_path / "big.zip"
    subprocess.run(["zip", "-q", "-1", "-j", archive, big], check=True)
    with zipfile.ZipFile(archive, "a", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open("OVER.DAT", "w", force_zip64=False) as w:
            for _ in range(64):
                w.write(bytes(MIB))
            w.write(b"\0")
    rows, summary = listing(archive)
    assert [(r[0], r[1], r[3]) for r in rows] == [("LIMIT.DAT", 64 * MIB, "OK"),
                                                  ("OVER.DAT", 64 * MIB + 1, "DAMAGED")]
    assert summary.endswith("errors found\x030")


def test_archive_total_bounds_a_bomb(tmp_path):
    archive = tmp_path / "bomb.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for i in range(20):
            z.writestr(f"PART{i:02}.DAT", bytes(MIB))
    assert os.path.getsize(archive) < 40000
    written, refused = extract(archive, tmp_path / "out", 64 * MIB, 5 * MIB)
    assert written == 5
    assert refused == [f"PART{i:02}.DAT: OVER LIMIT" for i in range(5, 20)]
    assert sorted(os.listdir(tmp_path / "out")) == [f"PART{i:02}.DAT" for i in range(5)]


def test_hostile_names_stay_inside_the_folder(tmp_path):
    archive = tmp_path / "names.zip"
    names = {"../../EVIL.TXT": b"1", "a\\..\\..\\EVIL2.TXT": b"2", "/abs/ABS.TXT": b"3",
             "..": b"4", "sub/": b"", ".hidden": b"5", 'C:\\x\\<wild>?.TXT': b"6"}
    with zipfile.ZipFile(archive, "w") as z:
        for name, data in names.items():
            z.writestr(zipfile.ZipInfo(name), data)
    out = tmp_path / "deep" / "out"
    written, refused = extract(archive, out)
    assert sorted(os.listdir(out)) == ["ABS.TXT", "EVIL.TXT", "EVIL2.TXT", "hidden", "wild.TXT"]
    assert (written, refused) == (5, ["..: BAD NAME"])
    assert sorted(os.listdir(tmp_path)) == ["deep", "names.zip"]
    assert os.listdir(tmp_path / "deep") == ["out"]


def test_crc_mismatch_is_found_and_refused(tmp_path, files):
    _, contents = files
    archive = tmp_path / "crc.zip"
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr("TEXT.TXT", contents["TEXT.TXT"])
        z.writestr("REPEAT.DAT", contents["REPEAT.DAT"], zipfile.ZIP_DEFLATED)
    data = bytearray(archive.read_bytes())
    data[30 + len("TEXT.TXT") + 100] ^= 0x20  # one byte of the stored text
    archive.write_bytes(bytes(data))
    assert subprocess.run(["unzip", "-tq", archive], capture_output=True).returncode != 0
    rows, summary = listing(archive)
    assert [(r[0], r[3]) for r in rows] == [("TEXT.TXT", "CRC ERROR"), ("REPEAT.DAT", "OK")]
    assert summary == "\x0352 file(s), errors found\x030"
    assert extract(archive, tmp_path / "out") == (1, ["TEXT.TXT: CRC ERROR"])
    assert os.listdir(tmp_path / "out") == ["REPEAT.DAT"]


def test_our_archives_pass_other_programs(tmp_path, files):
    src, contents = files
    # Full paths in a folder: members are named by their base names.
    packet = tmp_path / "PACKET.QWK"
    tool("write", packet, *[src / n for n in contents])

    r = subprocess.run(["unzip", "-t", packet], capture_output=True, text=True)
    assert r.returncode == 0 and "No errors detected" in r.stdout, r.stdout
    r = subprocess.run([sys.executable, "-m", "zipfile", "-t", packet], capture_output=True, text=True)
    assert r.returncode == 0 and "Done testing" in r.stdout, r
    r = subprocess.run(["7z", "t", packet], capture_output=True, text=True)
    assert r.returncode == 0 and "Everything is Ok" in r.stdout, r.stdout

    with zipfile.ZipFile(packet) as z:
        assert z.namelist() == list(contents)
        for info in z.infolist():
            assert z.read(info) == contents[info.filename]
            assert (info.compress_type, info.create_version, info.extract_version, info.flag_bits) == (0, 20, 10, 0)
            assert info.extra == b"" and info.comment == b""
        stamps = {i.date_time for i in z.infolist()}
        assert len(stamps) == 1  # one time stamp for all

    details = subprocess.run(["zipinfo", "-v", packet], capture_output=True, text=True, check=True).stdout
    for expect in ["compression method:                             none (stored)",
                   "minimum software version required to extract:   1.0",
                   "file system or operating system of origin:      MS-DOS, OS/2 or NT FAT",
                   "version of encoding software:                   2.0",
                   "file security status:                           not encrypted",
                   "length of extra field:                          0 bytes"]:
        assert details.count(expect) == len(contents), expect
    for name in contents:
        assert f"  {name}\n" in details


def test_writer_fails_whole_when_a_file_is_missing(tmp_path, files):
    src, _ = files
    packet = tmp_path / "PACKET.QWK"
    r = subprocess.run([TOOL, "write", packet, src / "TEXT.TXT", src / "GONE.DAT"], capture_output=True, text=True)
    assert r.returncode == 1
    assert r.stdout.strip() == f"failed: {src / 'GONE.DAT'}"
    assert not packet.exists()
    assert sorted(os.listdir(tmp_path)) == ["src"]
