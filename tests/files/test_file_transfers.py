"""File areas end to end: a caller on a telnet line lists, tags, downloads and uploads through the starter FILE
menu with lrzsz (sz/rz) as its transfer program, archives made by Info-ZIP zip, secure uploads reviewed by the
sysop, an external protocol program behind the IAC relay, and a 1,000-file area listed, searched and scanned."""
import os
import re
import subprocess
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from tarqboard import Board  # noqa: E402
from filecaller import FileCaller  # noqa: E402


def area(board, *parts):
    return board.path("FILES", "MISC", *parts)


def make_zip(folder, name, diz, extra=("README.TXT", b"inside\r\n")):
    """An archive made by Info-ZIP zip holding FILE_ID.DIZ (when given) and one more member."""
    work = tempfile.mkdtemp(dir=folder)
    members = []
    if diz is not None:
        with open(os.path.join(work, "FILE_ID.DIZ"), "wb") as f:
            f.write(diz)
        members.append("FILE_ID.DIZ")
    with open(os.path.join(work, extra[0]), "wb") as f:
        f.write(extra[1])
    members.append(extra[0])
    out = os.path.join(folder, name)
    subprocess.run(["zip", "-q", out] + members, cwd=work, check=True)
    return out


@pytest.fixture
def board():
    b = Board()
    yield b
    b.stop()


def list_to_end(caller):
    """At a listing's first page prompt: non-stop to the end, then past the final prompt to the menu."""
    caller.expect("(Enter)=More")
    caller.send("N")
    while caller.expect([re.compile(rb"Time left = [0-9]+"), re.escape(b"(Enter)=More")], timeout=60) == 1:
        caller.send("\r")


def to_files(caller):
    caller.send("F")
    caller.wait_menu()


def test_starter_area_lists_its_files_and_downloads_with_rz(board, tmp_path):
    c = FileCaller(board)
    c.sign_up("Mira Lune", "quartz")
    to_files(c)
    # The starter area: a text file described by FILES.BBS, a ZIP by its FILE_ID.DIZ.
    c.send("F")
    c.answer("File Mask:", "")
    c.expect("(Enter)=More")
    assert "FILEAREA.TXT" in c.text() and "How the file areas of this board work" in c.text()
    assert "TARQDEMO.ZIP" in c.text() and "Tarquell demo archive" in c.text()
    # Tag both by number at the final prompt, then leave it.
    c.send("1")
    c.expect("tagged for download")
    c.send("2")
    c.expect("tagged for download")
    c.send("\r")
    c.wait_menu()
    c.send("B")
    c.expect("D)ownload")
    c.send("D")
    c.expect("Auto-LogOff after transfer?")
    c.send("N")
    c.expect("Protocol (?=List)")
    c.send("Z")
    c.expect("Ready to")
    rc, err = c.transfer(["rz", "-q"], cwd=tmp_path)
    assert rc == 0, err
    for name in ("FILEAREA.TXT", "TARQDEMO.ZIP"):
        with open(area(board, name), "rb") as a, open(tmp_path / name, "rb") as b:
            assert a.read() == b.read(), name
    c.expect("Transfer Summary")
    c.expect("(2 files)")
    c.wait_menu()
    assert board.wait_log("downloaded 2 of 2 file(s) via Zmodem")
    # The review screen tests the ZIP (the other file is no archive).
    c.send("V")
    c.expect("Review Files:")
    c.send("1")
    for _ in range(2):
        c.expect("File: D)ownload")
        c.send("T")
        c.expect("File: D)ownload")
        c.send("\r")
    c.wait_menu()
    review = c.text().split("Review Files:")[-1]
    assert "FILE_ID.DIZ" in review and "Unknown archive format." in review
    c.send("O")
    c.expect("Top 50 Downloads")
    c.wait_menu()
    assert "TARQDEMO.ZIP" in c.text().split("Top 50 Downloads")[-1]
    c.close()


def test_upload_with_sz_takes_the_archive_description_and_refuses_duplicates(board, tmp_path):
    c = FileCaller(board)
    c.sign_up("Upton Sender", "granite")
    zips = tmp_path / "mine"
    zips.mkdir()
    make_zip(zips, "TOOLKIT.ZIP", b"\r\n\r\nToolkit of handy things\x1b[5m\r\nsecond line\r\n")
    with open(zips / "PLAIN.BIN", "wb") as f:
        f.write(bytes(range(256)) * 40)  # every byte value, IAC included
    to_files(c)
    c.send("U")
    c.expect("Enter descriptions before upload?")
    c.send("N")
    c.expect("Protocol (?=List)")
    c.send("Z")
    c.expect("Ready to")
    rc, err = c.transfer(["sz", "-q", "TOOLKIT.ZIP", "PLAIN.BIN"], cwd=zips)
    assert rc == 0, err
    c.expect("File: TOOLKIT.ZIP")
    c.expect("Desc: ")
    c.send("\r")  # keep what FILE_ID.DIZ said
    c.expect("long description?")
    c.send("N")
    c.expect("File: PLAIN.BIN")
    c.answer("Desc: ", "Every byte value")
    c.expect("long description?")
    c.send("N")
    c.wait_menu()
    assert c.text().count("Directory Entry Saved.") == 2
    for name in ("TOOLKIT.ZIP", "PLAIN.BIN"):
        with open(area(board, name), "rb") as a, open(zips / name, "rb") as b:
            assert a.read() == b.read(), name
    assert board.wait_log("Upton Sender uploaded TOOLKIT.ZIP to Miscellaneous")
    c.send("F")
    c.answer("File Mask:", "TOOL*")
    c.expect("(Enter)=More")
    listing = c.text().split("TOOL*")[-1]
    assert "Toolkit of handy things" in listing and "\x1b[5m" not in listing
    c.send("\r")
    c.wait_menu()

    # The same name again is refused and the stored file is left as it was.
    other = tmp_path / "again"
    other.mkdir()
    with open(other / "TOOLKIT.ZIP", "wb") as f:
        f.write(b"not the same file")
    c.send("U")
    c.expect("Enter descriptions before upload?")
    c.send("N")
    c.expect("Protocol (?=List) [Enter=Zmodem Batch]")
    c.send("\r")
    c.expect("Ready to")
    rc, err = c.transfer(["sz", "-q", "TOOLKIT.ZIP"], cwd=other)
    c.expect("Refused -- Duplicate Filename")
    c.wait_menu()
    with open(area(board, "TOOLKIT.ZIP"), "rb") as a, open(zips / "TOOLKIT.ZIP", "rb") as b:
        assert a.read() == b.read()
    c.close()


def test_secure_upload_waits_for_the_sysop_review(board, tmp_path):
    board.restart({"Main": {"SecureUploads": "1"}})
    c = FileCaller(board)
    c.sign_up("Pending Pat", "basalt")
    with open(tmp_path / "NOTES.TXT", "wb") as f:
        f.write(b"some notes\r\n")
    to_files(c)
    c.send("U")
    c.expect("Enter descriptions before upload?")
    c.send("N")
    c.expect("Protocol (?=List)")
    c.send("Y")
    c.expect("Ready to")
    rc, err = c.transfer(["sb", "-q", "NOTES.TXT"], cwd=tmp_path)
    assert rc == 0, err
    c.answer("Desc: ", "Notes for review")
    c.expect("long description?")
    c.send("N")
    c.wait_menu()
    assert board.wait_log("Pending Pat uploaded NOTES.TXT to Miscellaneous (pending review)")
    assert not os.path.exists(area(board, "NOTES.TXT"))
    c.close()

    s = FileCaller(board)
    s.log_in("SysOp", board.sysop_password, "lantern")
    to_files(s)
    s.send("X")
    s.expect("NOTES.TXT")
    s.expect("A)pprove")
    s.send("A")
    s.expect("Approved into Miscellaneous.")
    s.wait_menu()
    with open(area(board, "NOTES.TXT"), "rb") as f:
        assert f.read() == b"some notes\r\n"
    s.send("F")
    s.answer("File Mask:", "NOTES.TXT")
    s.expect("Notes for review")
    s.close()


def test_external_protocol_talks_through_the_relay(board, tmp_path):
    # sz as an external download protocol: it sees plain bytes on its standard streams, never the socket.
    board.restart({"DLProto 6": {"Key": "E", "Name": "External Zmodem", "Command": "sz -q %3", "Batch": "1"}})
    payload = bytes([255, 255, 0, 13, 10, 24, 17]) * 3000
    with open(area(board, "IACS.BIN"), "wb") as f:
        f.write(payload)
    weird = "x;touch PWNED"
    with open(area(board, weird), "wb") as f:
        f.write(b"a name that is only a name")
    s = FileCaller(board)
    s.log_in("SysOp", board.sysop_password, "lantern")
    to_files(s)
    s.send("Y")
    s.answer("File Mask:", "")
    s.expect("Automatic Mode?")
    s.send("N")
    # Directory order is not fixed: describe whichever comes.
    for _ in range(2):
        s.answer("Desc: ", "A file")
    s.expect("file(s) added to Miscellaneous")
    s.wait_menu()
    s.send("D")
    s.answer("Filename to Download", "IACS.BIN")
    s.expect("tagged for download")
    s.answer("Filename to Download", "x;*")
    s.expect("tagged for download")
    s.answer("Filename to Download", "")
    s.expect("ENTER=Download")
    s.send("\r")
    s.expect("Auto-LogOff after transfer?")
    s.send("N")
    s.expect("Protocol (?=List)")
    s.send("E")
    s.expect("Ready to")
    got = tmp_path / "got"
    got.mkdir()
    rc, err = s.transfer(["rz", "-q"], cwd=got)
    assert rc == 0, err
    rc, err = s.transfer(["rz", "-q"], cwd=got)
    assert rc == 0, err
    s.wait_menu()
    assert (got / "IACS.BIN").read_bytes() == payload
    assert (got / weird).exists()
    assert not os.path.exists(area(board, "PWNED")) and not os.path.exists(board.path("PWNED"))
    assert board.wait_log("downloaded 2 of 2 file(s) via External Zmodem")
    s.close()


def test_a_thousand_file_area_listed_searched_and_scanned(board, tmp_path):
    folder = area(board)
    for i in range(1000):
        with open(os.path.join(folder, f"F{i:04d}.TXT"), "wb") as f:
            f.write(b"x" * (i + 1))
    with open(os.path.join(folder, "FILES.BBS"), "wb") as f:
        f.write(b"".join(b"F%04d.TXT  Item %d %s\r\n" % (i, i, b"needle" if i % 100 == 7 else b"hay")
                         for i in range(1000)))
    c = FileCaller(board)
    c.log_in("SysOp", board.sysop_password, "lantern")
    to_files(c)
    # The sysop lists the whole folder at once, descriptions from FILES.BBS.
    c.send("Y")
    c.answer("File Mask:", "F*")
    c.expect("Automatic Mode?")
    c.send("Y")
    c.until("1000 file(s) added to Miscellaneous.", timeout=120)
    c.wait_menu()
    c.send("Z")
    c.answer("Search Text:", "needle")
    c.expect("Scan all topic areas?")
    c.send("Y")
    list_to_end(c)
    found = c.text().split("Searching...")[-1]
    assert found.count("needle") == 10
    c.send("N")
    c.expect("Scan all topic areas?")
    c.send("Y")
    list_to_end(c)
    scan = c.text().split("New Files Scan")[-1]
    assert "F0999.TXT" in scan and "1002 " in scan and "1003 " not in scan
    c.send("A")
    c.answer("File Mask:", "F09*")
    c.expect("Scan all topic areas?")
    c.send("Y")
    list_to_end(c)
    assert c.text().split("F09*")[-1].count(".TXT") == 100
    c.close()


def test_email_attachment_travels_both_ways(board, tmp_path):
    # Mail to the sysop carries a file sent with sz; the sysop takes it with rz from the mail reader.
    attachment = bytes(range(256)) * 64
    (tmp_path / "REPORT.BIN").write_bytes(attachment)
    c = FileCaller(board)
    c.sign_up("Ada Attach", "marble")
    c.send("E")
    c.wait_menu()
    c.send("S")
    c.expect("Select: ")
    c.send("L")
    c.answer("Enter user name or number.", "SysOp")
    c.answer("Title: ", "A report")
    c.expect("/S=Save")
    c.send("Here it is\r/S\r")
    c.expect("Attach a file to this email?")
    c.send("Y")
    c.expect("Protocol (?=List)")
    c.send("Z")
    c.expect("Ready to")
    rc, err = c.transfer(["sz", "-q", "REPORT.BIN"], cwd=tmp_path)
    assert rc == 0, err
    c.expect("Sent to SysOp.")
    c.wait_menu()
    c.close()

    s = FileCaller(board)
    s.answer("Login: ", "SysOp")
    s.answer("Password: ", board.sysop_password)
    s.expect("choose your own")
    s.answer("Password: ", "lantern")
    s.answer("again", "lantern")
    s.expect("Read your mail now?")
    s.send("Y")
    s.expect(": Q)uit (1-1): ")
    s.send("T")
    s.expect("Protocol (?=List)")
    s.send("Z")
    s.expect("Ready to")
    got = tmp_path / "got"
    got.mkdir()
    rc, err = s.transfer(["rz", "-q"], cwd=got)
    assert rc == 0, err
    received = list(got.iterdir())
    assert len(received) == 1 and received[0].read_bytes() == attachment
    s.close()


def test_download_counts_the_files_that_went_across(board, tmp_path):
    # rz skips a file it already has: that one is neither counted nor taken off the queue.
    c = FileCaller(board)
    c.sign_up("Skip Per", "slate")
    (tmp_path / "FILEAREA.TXT").write_bytes(b"mine already")
    to_files(c)
    c.send("D")
    c.answer("Filename to Download", "FILEAREA")  # no dot: FILEAREA.* is searched
    c.expect("tagged for download")
    c.answer("Filename to Download", "TARQDEMO.ZIP")
    c.expect("tagged for download")
    c.answer("Filename to Download", "")
    c.expect("ENTER=Download")
    c.send("\r")
    c.expect("Auto-LogOff after transfer?")
    c.send("N")
    c.expect("Protocol (?=List)")
    c.send("Z")
    c.expect("Ready to")
    c.transfer(["rz", "-q"], cwd=tmp_path)
    c.expect("Transfer Summary")
    c.expect("(1 files)")
    c.wait_menu()
    assert board.wait_log("Skip Per downloaded 1 of 2 file(s) via Zmodem")
    assert (tmp_path / "FILEAREA.TXT").read_bytes() == b"mine already"
    with open(area(board, "TARQDEMO.ZIP"), "rb") as f:
        assert (tmp_path / "TARQDEMO.ZIP").read_bytes() == f.read()
    c.send("B")
    c.expect("D)ownload")
    c.send("L")
    c.expect("Total")
    listed = c.text().split("# File")[-1]
    assert "FILEAREA.TXT" in listed and "TARQDEMO.ZIP" not in listed
    c.send("Q")
    c.wait_menu()
    c.close()


def test_external_upload_protocol_receives_the_named_file(board, tmp_path):
    board.restart({"ULProto 5": {"Key": "E", "Name": "External Zmodem", "Command": "cd %9 && rz -q", "Batch": "0"}})
    c = FileCaller(board)
    c.sign_up("Ext Upper", "pumice")
    (tmp_path / "A;B.TXT").write_bytes(b"\xff\xfe external upload \xff\r\n")
    to_files(c)
    c.send("U")
    c.expect("Enter descriptions before upload?")
    c.send("N")
    c.expect("Protocol (?=List)")
    c.send("E")
    c.answer("Filename: ", "A;B.TXT")
    c.expect("Ready to")
    rc, err = c.transfer(["sz", "-q", "A;B.TXT"], cwd=tmp_path)
    assert rc == 0, err
    c.answer("Desc: ", "Came through the relay")
    c.expect("long description?")
    c.send("N")
    c.wait_menu()
    with open(area(board, "A;B.TXT"), "rb") as f:
        assert f.read() == b"\xff\xfe external upload \xff\r\n"
    assert board.wait_log("Ext Upper uploaded 1 file(s) via External Zmodem")
    c.close()


def test_master_list_downloads_as_allfiles_txt(board, tmp_path):
    c = FileCaller(board)
    c.sign_up("Lister Lou", "flint")
    to_files(c)
    c.send("M")
    c.expect("Building List")
    c.expect("Protocol (?=List)")
    c.send("Z")
    c.expect("Ready to")
    rc, err = c.transfer(["rz", "-q"], cwd=tmp_path)
    assert rc == 0, err
    c.wait_menu()
    text = (tmp_path / "ALLFILES.TXT").read_text(encoding="latin-1")
    assert "complete file listing" in text and "[Miscellaneous]" in text
    assert "TARQDEMO.ZIP" in text and "FILEAREA.TXT" in text
    # The list is made per call and does not stay behind.
    assert not any(n.upper() == "ALLFILES.TXT" for _, _, names in os.walk(board.dir) for n in names)
    c.close()
