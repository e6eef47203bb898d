"""Reads USERS.DAT written by the engine with an independent decoder (Python's
struct module and the documented offsets) and checks every field."""
import os
import struct
import subprocess
import tempfile
import warnings

import pytest

RECORD = 1244

# (name, offset, width) of the text fields, as the file format documents them.
TEXT_FIELDS = [
    ("handle", 4, 41), ("real_name", 45, 41), ("password", 86, 21),
    ("address", 107, 41), ("city", 148, 31), ("state", 179, 11), ("zip", 190, 11),
    ("voice_phone", 201, 21), ("data_phone", 222, 21), ("expiration", 264, 12),
    ("last_call_date", 620, 12), ("macro_a", 680, 80), ("macro_b", 760, 80),
    ("forward_to", 852, 41), ("first_call_date", 924, 12), ("last_address", 940, 48),
]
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
EXTRA_OFFSET, EXTRA_WIDTH = 284, 41
COLORS_OFFSET = 840
LAST_NEW_SCAN = 936
PASSWORD_FLAGS, HASH_OFFSET, HASH_WIDTH = 988, 992, 128
PADDING = [243, 847, 893, 894, 895]


def text(rec, offset, width):
    raw = rec[offset:offset + width]
    assert 0 in raw, "text field without its NUL"
    return raw[:raw.index(0)].decode("latin-1")


def u32(rec, offset):
    return struct.unpack_from("<I", rec, offset)[0]


def i32(rec, offset):
    return struct.unpack_from("<i", rec, offset)[0]


@pytest.fixture(scope="module")
def users():
    helper = os.path.join(os.environ["TARQ_BUILD_DIR"], "users_write_helper")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([helper, "sample", folder], check=True, timeout=60)
        path = os.path.join(folder, "USERS.DAT")
        assert os.stat(path).st_mode & 0o777 == 0o600
        with open(path, "rb") as f:
            data = f.read()
    assert len(data) == 5 * RECORD
    return [data[i * RECORD:(i + 1) * RECORD] for i in range(5)]


def test_user_five_starts_at_byte_4976(users):
    data = b"".join(users)
    assert struct.unpack_from("<i", data, 4976)[0] == 5
    assert data[4980:4986] == b"User5\0"


@pytest.mark.parametrize("n", [1, 2, 3, 4, 5])
def test_every_field_at_its_offset(users, n):
    rec = users[n - 1]
    assert i32(rec, 0) == n
    for name, offset in INT_FIELDS:
        assert i32(rec, offset) == n * 100000 + offset, name
    for name, offset, width in TEXT_FIELDS:
        if name == "password":
            continue
        want = f"{name}-{n}"
        if name == "handle":
            want = f"User{n}"
        if name == "city" and n == 3:
            want = "C" * 60
        assert text(rec, offset, width) == want[:width - 1], name
    for i in range(8):
        want = f"extra{i + 1}-{n}"
        assert text(rec, EXTRA_OFFSET + i * EXTRA_WIDTH, EXTRA_WIDTH) == want, i
    assert list(rec[COLORS_OFFSET:COLORS_OFFSET + 7]) == [n + i for i in range(7)]
    assert u32(rec, LAST_NEW_SCAN) == 3000000000 + n
    for offset in PADDING:
        assert rec[offset] == 0, offset


@pytest.mark.parametrize("n", [1, 2, 3, 4, 5])
def test_password_kept_only_as_a_hash(users, n):
    rec = users[n - 1]
    assert rec[86:86 + 21] == bytes(21)
    assert u32(rec, PASSWORD_FLAGS) == (1 if n == 1 else 0)
    stored = text(rec, HASH_OFFSET, HASH_WIDTH)
    assert stored.startswith("$y$")
    assert f"SECRET{n}" not in rec.decode("latin-1").upper()
    assert rec[HASH_OFFSET + HASH_WIDTH:] == bytes(RECORD - HASH_OFFSET - HASH_WIDTH)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        try:
            import crypt
        except ImportError:
            return
    # The hash is of the upper-cased password, checked by the system's crypt.
    assert crypt.crypt(f"SECRET{n}", stored) == stored
    assert crypt.crypt(f"Secret{n}", stored) != stored
