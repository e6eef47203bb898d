"""What the board keeps of its callers (accounts, mail, logs, work folders)
is readable by the board's user alone: a board the server creates is made
so, and an existing board's callers' data is made so when the server starts."""
import os
import stat

import userfile
from tarqboard import Board, Caller


def open_to_others(root):
    """Every folder and file under root (root included) that group or others
    may use, as {relative path: mode}. Links are not followed."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in [None] + dirs + files:
            path = folder if name is None else os.path.join(folder, name)
            st = os.lstat(path)
            if not stat.S_ISLNK(st.st_mode) and st.st_mode & 0o077:
                found[os.path.relpath(path, root)] = oct(st.st_mode & 0o777)
    return found


def without_full_screen_editor(board, handle):
    path = board.path("DATA", "USERS.DAT")
    recs = [bytearray(r) for r in userfile.records(path)]
    for rec in recs:
        if userfile.text(rec, *userfile.HANDLE) == handle:
            userfile.set_i32(rec, userfile.FLAGS, userfile.i32(rec, userfile.FLAGS) & ~userfile.FULL_SCREEN_EDITOR)
    with open(path, "wb") as f:
        f.write(b"".join(recs))


def test_a_board_the_server_creates_keeps_callers_data_private():
    # A first run of the server on this folder (as ./run.sh does), then a
    # caller who signs up and mails the sysop.
    board = Board(args=["/NOWFC"])
    try:
        c = Caller(board)
        c.sign_up("Mira Lune", "quartz")
        c.log_off()
        c.close()
        without_full_screen_editor(board, "Mira Lune")
        c = Caller(board)
        c.log_in("Mira Lune", "quartz")
        c.menu("E")
        c.wait_menu("EMAIL")
        c.menu("S")
        c.expect("Select: ")
        c.send("L")
        c.answer("Enter user name or number.", "SysOp")
        c.answer("Title: ", "My address")
        c.expect("/S=Save")
        c.line("I live at 4 Quay Lane.")
        c.line("/S")
        c.expect("Attach a file to this email?")
        c.send("N")
        c.wait_menu("EMAIL")
        c.send("Q")
        c.wait_menu()
        c.log_off()
        c.close()
        board.stop_server()
        db = os.listdir(board.path("DB"))
        assert any(n.upper().startswith("EMAIL.") for n in db), db
        for name in ("BBS.LOG", "CALLERS.LOG", "USERS.DAT"):
            assert os.path.exists(board.path("DATA", name)), name
        assert open_to_others(board.dir) == {}
    finally:
        board.stop()


def test_an_existing_board_is_tightened_at_start_and_says_so():
    board = Board()
    try:
        board.stop_server()
        # A board as an older server left it: everything readable by all.
        os.makedirs(board.path("TEMP", "NODE1"), exist_ok=True)
        with open(board.path("TEMP", "NODE1", "MSGTMP"), "w") as f:
            f.write("a caller's draft")
        with open(board.path("DB", "EMAIL.BIN"), "w") as f:
            f.write("mail")
        for folder in ("DATA", "DB", "TEMP", "SYSOP"):
            os.chmod(board.path(folder), 0o755)
            for parent, dirs, files in os.walk(board.path(folder)):
                for d in dirs:
                    os.chmod(os.path.join(parent, d), 0o755)
                for f in files:
                    os.chmod(os.path.join(parent, f), 0o644)
        # What the sysop shares on purpose stays as it is: the display texts,
        # and a file elsewhere that a link in the Data folder points to.
        os.chmod(board.path("TXT"), 0o755)
        texts = os.listdir(board.path("TXT"))
        for name in texts:
            os.chmod(board.path("TXT", name), 0o644)
        outside = board.path("shared-notes.txt")
        with open(outside, "w") as f:
            f.write("notes")
        os.chmod(outside, 0o644)
        os.symlink(outside, board.path("DATA", "NOTES.TXT"))
        before = open_to_others(board.dir)
        assert "DATA/USERS.DAT" in before and "TEMP/NODE1/MSGTMP" in before

        board.start()
        assert board.wait_log("Made private to the board's user:")
        line = next(l for l in board.log().splitlines() if "Made private" in l)
        data = [p for p in before if p.split(os.sep)[0] in ("DATA", "DB", "TEMP", "SYSOP")]
        folders = sum(os.path.isdir(board.path(p)) for p in data)
        assert f"{folders} folders and {len(data) - folders} files in " in line, (line, data)
        for folder in ("DATA", "DB", "TEMP", "SYSOP"):
            assert board.path(folder) in line, line
        left = open_to_others(board.dir)
        assert left == {".": "0o755", "TXT": "0o755", "shared-notes.txt": "0o644",
                        **{os.path.join("TXT", n): "0o644" for n in texts}}, left

        # The next start finds nothing to tighten and says nothing.
        board.restart()
        assert board.log().count("Made private") == 1
    finally:
        board.stop()
