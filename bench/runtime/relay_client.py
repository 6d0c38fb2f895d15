"""What the runtime benchmarks share: the stream files they send through a
terminal, the percentile they report, and a connection to the service that
splits its frames (JSON messages on channel 0, terminal data on the others).

The importing script puts tests/e2e on sys.path first (for service_harness)."""

import array
import json
import select
import socket

import service_harness
from service_harness import HEADER


def make_stream(kind, path, limit):
    """About `limit` bytes of whole lines of one kind ("ascii", "sgr" or
    "cjk"), so a marker printed after the stream is never swallowed by an
    escape sequence cut in half. Returns the size written."""
    lines, n, size = [], 0, 0
    while True:
        if kind == "ascii":
            line = "line %d the quick brown fox jumps over the lazy dog 0123456789 abcdefghij\r\n" % n
        elif kind == "sgr":
            line = "".join("\x1b[%d;%d;1mab\x1b[0m" % (31 + (n + i) % 7, 41 + (n + 3 * i) % 7)
                           for i in range(8)) + "\r\n"
        else:
            line = "窗口终端会话项目文件代码提交测试运行日志输出结果显示中文字符宽度换行滚动\r\n"
        data = line.encode()
        if size + len(data) > limit:
            break
        lines.append(data)
        size += len(data)
        n += 1
    with open(path, "wb") as f:
        f.write(b"".join(lines))
    return size


def pct(samples, p):
    s = sorted(samples)
    return s[min(len(s) - 1, int(len(s) * p))]


class FrameClient:
    """One connection: requests and replies on channel 0; every other frame
    goes to on_frame(channel, kind, buffer, start, end) (the payload is
    buffer[start:end], valid only during the call), and after_read() runs
    once per read (where credit is granted).

    A viewer that asked for a direct path gets its socket with the marker
    of its stream (descriptors are kept as they come with the service's
    bytes); from then on the stream's frames also come on that socket
    (on channel 1, handed on as the stream's channel, with `from_direct`
    set during the call)."""

    def __init__(self, data_dir):
        self.link = service_harness.Link(data_dir, timeout=60)
        self.buffer = bytearray()
        self.messages = []
        self.passed = []
        self.direct = None
        self.direct_channel = None
        self.direct_buffer = bytearray()
        self.from_direct = False

    def on_frame(self, channel, kind, buffer, start, end):
        pass

    def after_read(self):
        pass

    def take_passed(self):
        return self.passed.pop(0) if self.passed else None

    def read(self, timeout=None):
        socks = [self.link.sock] + ([self.direct] if self.direct is not None else [])
        ready, _, _ = select.select(socks, [], [], timeout)
        if not ready:
            return
        if self.direct is not None and self.direct in ready:
            chunk = self.direct.recv(1 << 20)
            if not chunk:
                # The holder let the path go (the program ended): what the
                # stream has left comes through the service.
                self.direct.close()
                self.direct = None
                return
            self.direct_buffer += chunk
            self.from_direct = True
            self.split(self.direct_buffer, self.direct_channel)
            self.from_direct = False
        if self.link.sock in ready:
            chunk, ancillary, _, _ = self.link.sock.recvmsg(1 << 20, socket.CMSG_SPACE(4 * 8))
            for level, kind, data in ancillary:
                if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                    fds = array.array("i")
                    fds.frombytes(data[:len(data) - len(data) % fds.itemsize])
                    self.passed.extend(fds)
            if not chunk:
                raise EOFError
            self.buffer += chunk
            self.split(self.buffer, None)
        self.after_read()

    def split(self, buffer, channel_as):
        at = 0
        while len(buffer) - at >= HEADER.size:
            channel, kind, length = HEADER.unpack_from(buffer, at)
            if len(buffer) - at - HEADER.size < length:
                break
            start = at + HEADER.size
            at = start + length
            if channel_as is not None:
                self.on_frame(channel_as, kind, buffer, start, at)
            elif channel == 0:
                self.messages.append(json.loads(bytes(buffer[start:at])))
            else:
                self.on_frame(channel, kind, buffer, start, at)
        del buffer[:at]

    def request(self, method, params):
        self.link.next_id += 1
        rid = self.link.next_id
        self.link.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        while True:
            for i, m in enumerate(self.messages):
                if m.get("id") == rid:
                    return self.messages.pop(i)
            self.read()
