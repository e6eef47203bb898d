"""A reader of the four drop files, written from their formats alone (line counts, CR LF lines, what each
line holds), for the door tests to check what a door program would read."""

DOOR32_FIELDS = ["comm_type", "handle", "baud", "software", "user_number", "user_name", "handle_name",
                 "security", "minutes_left", "emulation", "node"]

DORINFO_FIELDS = ["bbs_name", "sysop_first", "sysop_last", "port", "baud_line", "zero", "first_name", "last_name",
                  "city", "graphics", "security", "minutes_left", "fossil"]

CHAIN_FIELDS = ["user_number", "alias", "real_name", "call_sign", "age", "sex", "credits", "last_date",
                "width", "lines", "security", "cosysop", "sysop", "ansi", "remote", "seconds_left",
                "text_path", "data_path", "log_name", "baud", "port", "bbs_name", "sysop_name",
                "seconds_of_day", "seconds_online", "kb_uploaded", "files_uploaded", "kb_downloaded",
                "files_downloaded", "parity", "baud2", "node"]


def lines_of(data, count, name):
    """The CR LF lines of a file that must hold exactly `count` of them."""
    assert data.endswith(b"\r\n"), f"{name}: last line not ended by CR LF"
    lines = data[:-2].split(b"\r\n")
    assert all(b"\n" not in l and b"\r" not in l for l in lines), f"{name}: bare CR or LF"
    assert len(lines) == count, f"{name}: {len(lines)} lines, not {count}"
    return [l.decode("latin-1") for l in lines]


def door32(data):
    return dict(zip(DOOR32_FIELDS, lines_of(data, 11, "DOOR32.SYS")))


def door_sys(data):
    """DOOR.SYS by line number (1-based)."""
    return {i + 1: v for i, v in enumerate(lines_of(data, 52, "DOOR.SYS"))}


def dorinfo(data):
    return dict(zip(DORINFO_FIELDS, lines_of(data, 13, "DORINFO1.DEF")))


def chain(data):
    return dict(zip(CHAIN_FIELDS, lines_of(data, 32, "CHAIN.TXT")))
