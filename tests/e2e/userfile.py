"""USERS.DAT decoded on its own, from the documented record layout (not from
the engine's code): fixed 1244-byte records, little-endian 32-bit numbers,
NUL-terminated Latin-1 texts.

    recs = records(path)              # list of bytes, one per record
    text(rec, *HANDLE), i32(rec, LEVEL)
"""
import struct

RECORD = 1244

# (name, offset, width) of the text fields.
TEXT_FIELDS = [
    ("handle", 4, 41), ("real_name", 45, 41), ("password", 86, 21),
    ("address", 107, 41), ("city", 148, 31), ("state", 179, 11), ("zip", 190, 11),
    ("voice_phone", 201, 21), ("data_phone", 222, 21), ("expiration", 264, 12),
    ("last_call_date", 620, 12), ("macro_a", 680, 80), ("macro_b", 760, 80),
    ("forward_to", 852, 41), ("first_call_date", 924, 12), ("last_address", 940, 48),
]
# (name, offset) of the 32-bit numbers.
INT_FIELDS = [
    ("security_level", 244), ("daily_minutes", 248),
    ("access_flags", 252), ("flags", 256), ("credits", 260), ("page_length", 276),
    ("video_mode", 280), ("calls", 612), ("total_minutes", 616),
    ("minutes_today", 632), ("files_downloaded", 636), ("kb_downloaded", 640),
    ("files_uploaded", 644), ("kb_uploaded", 648), ("emails_sent", 652),
    ("posts", 656), ("birth_month", 660), ("birth_day", 664), ("birth_year", 668),
    ("verify_birthday", 672), ("ratio_exempt", 676), ("time_bank", 848),
    ("new_scan_days", 896), ("list_style", 900), ("sort_alphabetical", 904),
    ("auto_posts", 908), ("ld_rate", 912), ("ld_minutes", 916), ("language", 920),
]
EXTRA_OFFSET, EXTRA_WIDTH = 284, 41      # eight extra text fields
COLORS_OFFSET = 840                      # seven colour bytes
LAST_NEW_SCAN = 936                      # unsigned 32-bit
PASSWORD_FLAGS, HASH_OFFSET, HASH_WIDTH = 988, 992, 128
CHARSET = 1120                           # one byte: 0 not chosen, 1 CP437, 2 UTF-8
CHARSET_CP437, CHARSET_UTF8 = 1, 2
PADDING = [243, 847, 893, 894, 895]

# Named fields for tests that read or patch a few.
NUMBER = 0
HANDLE = dict((n, (o, w)) for n, o, w in TEXT_FIELDS)["handle"]
PASSWORD = dict((n, (o, w)) for n, o, w in TEXT_FIELDS)["password"]
FORWARD_TO = dict((n, (o, w)) for n, o, w in TEXT_FIELDS)["forward_to"]
HASH = (HASH_OFFSET, HASH_WIDTH)
LEVEL, MINUTES, FLAGS, CALLS, TOTAL_MINUTES = (dict(INT_FIELDS)[n] for n in (
    "security_level", "daily_minutes", "flags", "calls", "total_minutes"))
FULL_SCREEN_EDITOR = 1 << 5              # a bit of FLAGS


def records(path):
    """Every whole record of the file."""
    with open(path, "rb") as f:
        data = f.read()
    return [data[i:i + RECORD] for i in range(0, len(data) - RECORD + 1, RECORD)]


def text(rec, offset, width):
    """A text field; it must hold its NUL."""
    raw = rec[offset:offset + width]
    assert 0 in raw, "text field without its NUL"
    return raw[:raw.index(0)].decode("latin-1")


def raw_text(rec, offset, width):
    """A text field's bytes up to the NUL, unchecked."""
    return bytes(rec[offset:offset + width]).split(b"\0")[0]


def i32(rec, offset):
    return struct.unpack_from("<i", rec, offset)[0]


def u32(rec, offset):
    return struct.unpack_from("<I", rec, offset)[0]


def set_text(rec, field, value):
    """Writes a text field of a bytearray record, cut to fit with its NUL."""
    offset, width = field
    rec[offset:offset + width] = value.encode("latin-1")[:width - 1].ljust(width, b"\0")


def set_i32(rec, offset, value):
    struct.pack_into("<i", rec, offset, value)


def new_record(number, handle, level=10, minutes=60):
    """A record with only its number, handle, level and daily minutes set."""
    rec = bytearray(RECORD)
    set_i32(rec, NUMBER, number)
    set_text(rec, HANDLE, handle)
    set_i32(rec, LEVEL, level)
    set_i32(rec, MINUTES, minutes)
    return bytes(rec)
