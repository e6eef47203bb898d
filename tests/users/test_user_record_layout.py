"""Reads USERS.DAT written by the engine with an independent decoder (Python's
struct module and the documented offsets) and checks every field."""
import os
import struct
import subprocess
import tempfile
import ctypes
import ctypes.util

import pytest

from userfile import (CHARSET, COLORS_OFFSET, EXTRA_OFFSET, EXTRA_WIDTH, HASH_OFFSET, HASH_WIDTH, INT_FIELDS,
                      LAST_NEW_SCAN, PADDING, PASSWORD_FLAGS, RECORD, TEXT_FIELDS, i32, text, u32)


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


def system_crypt(password, setting):
    """crypt(3) from libxcrypt (installed with the build tools), called
    directly: the hash check must not depend on a Python module."""
    lib = ctypes.CDLL(ctypes.util.find_library("crypt") or "libcrypt.so.1")
    lib.crypt.restype = ctypes.c_char_p
    lib.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    out = lib.crypt(password.encode(), setting.encode())
    assert out is not None, "crypt(3) refused the setting"
    return out.decode()


@pytest.mark.parametrize("n", [1, 2, 3, 4, 5])
def test_password_kept_only_as_a_hash(users, n):
    rec = users[n - 1]
    assert rec[86:86 + 21] == bytes(21)
    assert u32(rec, PASSWORD_FLAGS) == (1 if n == 1 else 0)
    stored = text(rec, HASH_OFFSET, HASH_WIDTH)
    assert stored.startswith("$y$")
    assert f"SECRET{n}" not in rec.decode("latin-1").upper()
    assert rec[CHARSET] == n % 3  # the character set byte, then zeros to the end
    assert rec[CHARSET + 1:] == bytes(RECORD - CHARSET - 1)
    # The hash is of the upper-cased password, checked by the system's crypt.
    assert system_crypt(f"SECRET{n}", stored) == stored
    assert system_crypt(f"Secret{n}", stored) != stored
