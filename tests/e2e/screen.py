"""What a caller sees: pexpect's read log fed into a pyte screen.

    log = ScreenLog(cols=80, rows=24)   # or charset="cp437"
    child.logfile_read = log          # every byte the client receives
    log.text(), log.lines(), log.raw, log.screen (pyte)
"""
import pyte


class ScreenLog:
    """charset "utf-8" renders as a UTF-8 terminal does; "cp437" as a PC
    terminal does (every byte from 0x80 up is its CP437 character)."""

    def __init__(self, cols=80, rows=24, charset="utf-8"):
        self.screen = pyte.Screen(cols, rows)
        self.cp437 = charset == "cp437"
        self.stream = pyte.Stream(self.screen) if self.cp437 else pyte.ByteStream(self.screen)
        self.raw = b""

    # pexpect's log file interface.
    def write(self, data):
        data = data if isinstance(data, bytes) else data.encode("latin-1")
        self.raw += data
        self.stream.feed(data.decode("cp437") if self.cp437 else data)

    def flush(self):
        pass

    def lines(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self):
        return "\n".join(self.lines())

    def resize(self, rows, cols):
        self.screen.resize(rows, cols)
