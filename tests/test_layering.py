"""The source folders form layers: a folder includes only its own layer and those below it.

A lower layer that includes a higher one ties code that needs no caller (stores, protocols) to the
session or the menus, and cycles creep in from there. This walks every #include under src/.
"""
import pathlib
import re

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"

# Lowest first. Folders on one row are side by side: they may include each other only where
# ALLOWED_SIDEWAYS says so.
LAYERS = [
    ["core"],  # hangup.h, version.h: plain declarations every layer may use
    ["core/util"],  # pure helpers: strings, paths, dates, CP437
    ["core/platform"],
    ["core/config"],
    ["core/entry"],
    ["store", "archive", "transfer", "net"],
    ["session"],
    ["users", "web"],  # web: the web terminal's listener, over the session's raw transport
    ["bases", "community", "ssh"],  # ssh: the SSH listener over sessions and the login guard
    ["messages", "files", "doors", "console", "telecon", "irc", "legacy"],
    ["qwk"],  # offline mail: packets over the message stores, the door over the transfer flow
    ["ftp"],  # FTP: the client (no caller) and the server (logins through users, packets and replies through qwk)
    ["qnet"],  # QWK network call-outs: packets from qwk carried by the FTP client or through folders
    ["texts", "scripts"],  # text sections, help, the sysop's menu and scripts, over the editors and stores
    ["menus"],
    ["programs"],
]

# Sideways includes inside one row that the design allows, as (from, to).
ALLOWED_SIDEWAYS: set[tuple[str, str]] = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(relative: str) -> str:
    parts = relative.split("/")
    if parts[0] == "core":
        return "/".join(parts[:2]) if len(parts) > 2 else "core"
    return parts[0]


def rank(folder: str) -> int:
    for i, row in enumerate(LAYERS):
        if folder in row:
            return i
    raise AssertionError(f"folder {folder!r} is in no layer: add it to LAYERS")


def test_no_folder_includes_a_higher_layer():
    wrong = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cc"):
            continue
        here = folder_of(str(path.relative_to(SRC)))
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            if "/" not in target:
                continue
            there = folder_of(target)
            if there == here:
                continue
            if rank(there) > rank(here):
                wrong.append(f"{path.relative_to(SRC)} includes {target} (higher layer)")
            elif rank(there) == rank(here) and (here, there) not in ALLOWED_SIDEWAYS:
                wrong.append(f"{path.relative_to(SRC)} includes {target} (same layer)")
    assert not wrong, "\n".join(wrong)
