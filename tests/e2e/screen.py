"""What a caller sees: pexpect's read log fed into a pyte screen.

    log = ScreenLog(cols=80, rows=24)
    child.logfile_read = log          # every byte the client receives
    log.text(), log.lines(), log.raw, log.screen (pyte)
"""
import pyte


class ScreenLog:
    def __init__(self, cols=80, rows=24):
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""

    # pexpect's log file interface.
    def write(self, data):
        data = data if isinstance(data, bytes) else data.encode("latin-1")
        self.raw += data
        self.stream.feed(data)

    def flush(self):
        pass

    def lines(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self):
        return "\n".join(self.lines())

    def resize(self, rows, cols):
        self.screen.resize(rows, cols)
