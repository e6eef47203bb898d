"""An offline mail reader's side of QWK, written from the published QWK packet format: reads a packet's
MESSAGES.DAT and CONTROL.DAT (unpacked with Info-ZIP unzip) and writes REP packets (BBSID.MSG packed with Info-ZIP
zip). It knows nothing of the board's code."""
import os
import subprocess
import tempfile
import time

BLOCK = 128
LINE_END = 0xE3


def unpack(packet, folder):
    """Info-ZIP tests the archive, then extracts it; the members by upper-case name."""
    test = subprocess.run(["unzip", "-t", packet], capture_output=True, text=True)
    assert test.returncode == 0 and "No errors detected" in test.stdout, test.stdout + test.stderr
    subprocess.run(["unzip", "-o", "-q", packet, "-d", folder], check=True)
    return {name.upper(): os.path.join(folder, name) for name in os.listdir(folder)}


def read_control(path):
    lines = open(path, "rb").read().decode("cp437").split("\r\n")
    count_confs = int(lines[10]) + 1
    confs = {}
    for i in range(count_confs):
        confs[int(lines[11 + 2 * i])] = lines[12 + 2 * i]
    return {"bbs": lines[0], "sysop": lines[3], "bbsid": lines[4].split(",")[1], "user": lines[6],
            "messages": int(lines[9]), "conferences": confs}


def read_messages(path):
    """Every message: the header's fields and the text with 0xE3 line ends made newlines."""
    data = open(path, "rb").read()
    out = []
    pos = BLOCK
    while pos + BLOCK <= len(data):
        h = data[pos:pos + BLOCK]
        blocks = int(h[116:122].decode("ascii").strip())
        assert blocks >= 1
        body = data[pos + BLOCK:pos + blocks * BLOCK]
        text = body.rstrip(b" ").rstrip(bytes([LINE_END]))
        out.append({
            "status": chr(h[0]),
            "number": int(h[1:8].decode("ascii").strip() or 0),
            "date": h[8:16].decode("ascii"),
            "time": h[16:21].decode("ascii"),
            "to": h[21:46].decode("cp437").rstrip(),
            "from": h[46:71].decode("cp437").rstrip(),
            "subject": h[71:96].decode("cp437").rstrip(),
            "reference": int(h[108:116].decode("ascii").strip() or 0),
            "active": h[122] == 0xE1,
            "conference": h[123] | h[124] << 8,
            "logical": h[125] | h[126] << 8,
            "lines": [part.decode("cp437") for part in text.split(bytes([LINE_END]))] if text else [],
        })
        pos += blocks * BLOCK
    return out


def reply_header(conference, to, sender, subject, reference, blocks):
    """A reply's header as readers write it: the conference in the number field and in the binary word."""
    def field(text, width):
        return text.encode("cp437")[:width].ljust(width, b" ")
    now = time.localtime()
    h = b" " + field(str(conference), 7)
    h += time.strftime("%m-%d-%y", now).encode() + time.strftime("%H:%M", now).encode()
    h += field(to, 25) + field(sender, 25) + field(subject, 25) + b" " * 12
    h += field(str(reference) if reference else "", 8) + field(str(blocks), 6)
    h += bytes([0xE1]) + conference.to_bytes(2, "little") + (0).to_bytes(2, "little") + b" "
    assert len(h) == BLOCK
    return h


def write_rep(folder, bbsid, replies):
    """BBSID.REP in folder holding BBSID.MSG with the replies: dicts of conference, to, from, subject,
    reference (optional) and lines."""
    msg = bbsid.encode("ascii").ljust(BLOCK, b" ")
    for r in replies:
        text = b"".join(line.encode("cp437") + bytes([LINE_END]) for line in r["lines"])
        blocks = 1 + (len(text) + BLOCK - 1) // BLOCK
        msg += reply_header(r["conference"], r["to"], r["from"], r["subject"], r.get("reference", 0), blocks)
        msg += text.ljust((blocks - 1) * BLOCK, b" ")
    work = tempfile.mkdtemp(dir=folder)
    with open(os.path.join(work, bbsid + ".MSG"), "wb") as f:
        f.write(msg)
    rep = os.path.join(folder, bbsid + ".REP")
    if os.path.exists(rep):
        os.unlink(rep)
    subprocess.run(["zip", "-q", "-j", rep, os.path.join(work, bbsid + ".MSG")], check=True)
    return rep
