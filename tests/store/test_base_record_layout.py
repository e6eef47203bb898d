"""Checks the byte layout of NAME.IDX records with a decoder of its own.

The helper program writes three records through the record store; this test
reads the files with struct and compares every field at its offset.
"""

import os
import struct
import subprocess
import tempfile

import pytest

BUILD = os.environ.get("TARQ_BUILD_DIR", "")
HELPER = os.path.join(BUILD, "record_store_helper")

RECORD = 432
# (name, offset, struct format or text width)
INTS = [
    ("number", 0, "<I"), ("flags", 4, "<I"), ("from_user", 132, "<i"),
    ("network", 180, "<I"), ("to_user", 228, "<i"), ("script_value", 276, "<i"),
    ("posted", 280, "<q"), ("counter", 288, "<I"), ("file_size", 356, "<I"),
    ("body_offset", 360, "<I"), ("body_length", 364, "<i"), ("reply_to", 368, "<I"),
]
TEXTS = [
    ("title", 8, 81), ("from_name", 89, 41), ("origin", 136, 41), ("to_name", 184, 41),
    ("target_base", 232, 41), ("file_name", 292, 64), ("message_id", 372, 60),
]
RESERVED = [(130, 2), (177, 3), (225, 3), (273, 3)]


def decode(raw):
    rec = {}
    for name, off, fmt in INTS:
        rec[name] = struct.unpack_from(fmt, raw, off)[0]
    for name, off, width in TEXTS:
        field = raw[off:off + width]
        assert b"\0" in field, f"{name} fills its whole field"
        text, _, rest = field.partition(b"\0")
        assert rest.strip(b"\0") == b"", f"bytes behind the NUL of {name}"
        rec[name] = text.decode("latin-1")
    rec["reserved"] = b"".join(raw[o:o + n] for o, n in RESERVED)
    return rec


@pytest.fixture(scope="module")
def store():
    if not os.access(HELPER, os.X_OK):
        pytest.fail(f"helper not built: {HELPER}")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([HELPER, "layout", folder], check=True, timeout=60)
        with open(os.path.join(folder, "LAYOUT.IDX"), "rb") as f:
            idx = f.read()
        with open(os.path.join(folder, "LAYOUT.BIN"), "rb") as f:
            body = f.read()
        yield idx, body


def test_index_is_whole_records(store):
    idx, _ = store
    assert len(idx) == 3 * RECORD


def test_first_record_fields(store):
    idx, body = store
    rec = decode(idx[0:RECORD])
    assert rec == {
        "number": 1, "flags": 6, "from_user": 7, "network": 3, "to_user": -2,
        "script_value": -123456, "posted": 1700000000, "counter": 42,
        "file_size": 123456, "body_offset": 0, "body_length": 20, "reply_to": 0,
        "title": "Hello world", "from_name": "Alice", "origin": "Net Origin",
        "to_name": "Bob", "target_base": "FILES1", "file_name": "REPORT.TXT",
        "message_id": "<1@here>", "reserved": bytes(11),
    }
    assert body[0:20] == b"Line one\r\nLine two\r\n"


def test_long_texts_are_cut_and_no_body_is_zero(store):
    idx, _ = store
    rec = decode(idx[RECORD:2 * RECORD])
    assert rec["number"] == 2
    assert rec["posted"] == -86400
    assert rec["counter"] == 0xFFFFFFFE
    assert rec["reply_to"] == 1
    assert (rec["body_offset"], rec["body_length"]) == (0, 0)
    for name, _, width in TEXTS:
        assert len(rec[name]) == width - 1, name
    assert rec["title"] == "T" * 80
    assert rec["file_name"] == "X" * 63
    assert rec["message_id"] == "M" * 59


def test_bodies_follow_one_another(store):
    idx, body = store
    rec = decode(idx[2 * RECORD:3 * RECORD])
    assert rec["number"] == 3
    assert (rec["body_offset"], rec["body_length"]) == (20, 10)
    assert body[20:30] == b"third body"
    assert len(body) == 30
