#!/usr/bin/python3
"""Terminal streams through a real service, side by side with their peers
in one run: output throughput to an attached viewer (holder, service and
socket) against a bare PTY reader and an attached tmux 3.3a client; echo
latency of a keystroke; the time to open a session; and the time to attach
to a session with a full 10,000-line scrollback.

Echo and throughput with interleaved rounds and under load are measured by
echo_throughput_bench.py beside this one.

Usage: live_relay_bench.py [path of tarv-core]   (default: $TARV_CORE)
Prints a Markdown table."""

import os
import pty
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

if len(sys.argv) > 1:
    os.environ["TARV_CORE"] = sys.argv[1]

import service_harness  # noqa: E402
from relay_client import FrameClient, make_stream, pct  # noqa: E402
from service_harness import KIND_CLOSE, KIND_CREDIT, KIND_DATA, Service, frame  # noqa: E402

service_harness.CORE = os.environ.get("TARV_CORE", "")
STREAM_BYTES = int(os.environ.get("TARV_BENCH_STREAM_MIB", "64")) << 20
COLS, ROWS = 120, 40
KIND_FACTS = 5
DIRECT_MARKER = b'{"kind":"direct"}'


class Client(FrameClient):
    """One connection with one viewer: reads in large chunks and grants
    credit for everything it reads."""

    def __init__(self, data_dir):
        super().__init__(data_dir)
        self.channel = None
        self.data = 0
        self.tail = b""
        self.closed = None
        self.owed = 0
        self.owed_direct = 0
        self.kept = bytearray()  # every data byte, for short sessions
        self.keep = False
        self.request("hello", {"protocol_version": 1})

    def on_frame(self, channel, kind, buffer, start, end):
        if kind == KIND_DATA:
            self.data += end - start
            if self.from_direct:
                self.owed_direct += end - start
            else:
                self.owed += end - start
            self.tail = (self.tail + bytes(buffer[max(start, end - 64):end]))[-64:]
            if self.keep:
                self.kept += buffer[start:end]
        elif kind == KIND_CLOSE:
            self.closed = bytes(buffer[start:end])
        elif kind == KIND_FACTS and not self.from_direct and bytes(buffer[start:end]) == DIRECT_MARKER:
            fd = self.take_passed()
            if fd is None:
                self.closed = b"direct path without its socket"
                return
            self.direct = socket.socket(fileno=fd)
            self.direct_channel = channel
            # Keys take the path once the service has written those before.
            self.link.send_raw(frame(channel, KIND_FACTS, b'{"kind":"direct_input"}'))

    def after_read(self):
        self.settle()

    def settle(self):
        while self.owed and self.channel is not None:
            grant = min(self.owed, 262144)
            self.owed -= grant
            self.link.send_raw(frame(self.channel, KIND_CREDIT, struct.pack("<I", grant)))
        while self.owed_direct and self.direct is not None:
            grant = min(self.owed_direct, 262144)
            self.owed_direct -= grant
            self.direct.sendall(frame(1, KIND_CREDIT, struct.pack("<I", grant)))

    def attach(self, launch, direct=False):
        params = {"launch_id": launch, "cols": COLS, "rows": ROWS}
        if direct:
            params["direct"] = True
        reply = self.request("terminal.attach", params)
        if "result" not in reply and direct:
            # A service without direct paths refuses the field.
            return self.attach(launch)
        self.channel = reply["result"]["channel"]
        self.settle()
        return reply["result"]

    def type(self, text):
        if self.direct is not None:
            self.direct.sendall(frame(1, KIND_DATA, text.encode()))
        else:
            self.link.send_raw(frame(self.channel, KIND_DATA, text.encode()))

    def wait_tail(self, marker, limit=120):
        deadline = time.monotonic() + limit
        while marker not in self.tail:
            if self.closed is not None or time.monotonic() > deadline:
                return False
            self.read(0.5)
        return True


def open_session(client, executable, args, rid):
    reply = client.request("session.open", {"caller_id": "bench", "request_id": rid, "cwd": "/tmp",
                                            "executable": executable, "args": args,
                                            "cols": COLS, "rows": ROWS})
    return reply["result"]["session"]["launch_id"]


def service_throughput(service, path, n):
    c = Client(service.data_dir)
    launch = open_session(c, "/bin/bash", ["--norc", "--noprofile", "-i"], "tp-%d" % n)
    result = c.attach(launch)
    while c.data < result["rebuild_bytes"]:
        c.read()
    c.type("stty size; echo ok-$((1+1))\r")
    c.wait_tail(b"ok-2")
    start = c.data
    t0 = time.monotonic()
    c.type("cat %s; echo END-$((2+3))\r" % path)
    ok = c.wait_tail(b"END-5")
    took = time.monotonic() - t0
    c.type("exit\r")
    if not ok:
        return None
    return (c.data - start) / 1e6 / took


def bare_throughput(path):
    master, slave = pty.openpty()
    subprocess.run(["stty", "cols", str(COLS), "rows", str(ROWS)], stdin=slave)
    t0 = time.monotonic()
    proc = subprocess.Popen(["cat", path], stdout=slave, stderr=slave, stdin=slave)
    os.close(slave)
    total = 0
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        total += len(chunk)
    took = time.monotonic() - t0
    proc.wait()
    os.close(master)
    return total / 1e6 / took


def tmux(sock, *args, check=False):
    return subprocess.run(["tmux", "-L", sock, "-f", "/dev/null", *args], capture_output=True,
                          check=check, text=True)


class TmuxClient:
    """A tmux server with one session and an attached client on a PTY that
    is drained in the background."""

    def __init__(self, sock, command=None):
        self.sock = sock
        tmux(sock, "new-session", "-d", "-x", str(COLS), "-y", str(ROWS),
             *([command] if command else []), check=True)
        tmux(sock, "set", "-g", "history-limit", "10000")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvp("tmux", ["tmux", "-L", sock, "-f", "/dev/null", "attach"])
        subprocess.run(["stty", "cols", str(COLS), "rows", str(ROWS)], stdin=self.fd)
        self.bytes = 0
        self.tail = b""
        self.running = True
        self.thread = threading.Thread(target=self.drain, daemon=True)
        self.thread.start()
        time.sleep(0.3)

    def drain(self):
        while self.running:
            try:
                chunk = os.read(self.fd, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            self.bytes += len(chunk)
            self.tail = (self.tail + chunk)[-256:]

    def close(self):
        self.running = False
        tmux(self.sock, "kill-server")
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)


def tmux_throughput(path, n):
    sock = "tarv-bench-%d-%d" % (os.getpid(), n)
    t = TmuxClient(sock)
    t0 = time.monotonic()
    tmux(sock, "send-keys", "cat %s; tmux -L %s wait-for -S done" % (path, sock), "Enter")
    tmux(sock, "wait-for", "done")
    took = time.monotonic() - t0
    t.close()
    return STREAM_BYTES / 1e6 / took


def echo_latency(service):
    c = Client(service.data_dir)
    launch = open_session(c, "/bin/cat", [], "echo")
    result = c.attach(launch)
    while c.data < result["rebuild_bytes"]:
        c.read()
    samples = []
    for i in range(300):
        before = c.data
        t0 = time.perf_counter()
        c.type("x")
        while c.data == before:
            if c.closed is not None:
                raise RuntimeError("viewer closed: %r" % c.closed)
            c.read(1.0)
        samples.append((time.perf_counter() - t0) * 1000)
    c.request("session.stop", {"caller_id": "bench", "request_id": "echo-stop", "launch_id": launch})
    return samples


def tmux_echo_latency():
    sock = "tarv-bench-echo-%d" % os.getpid()
    t = TmuxClient(sock, "cat")
    samples = []
    for i in range(100):
        before = t.bytes
        t0 = time.perf_counter()
        os.write(t.fd, b"x")  # typed at the attached client, as a user would
        while t.bytes == before:
            time.sleep(0.0001)
        samples.append((time.perf_counter() - t0) * 1000)
    t.close()
    return samples


def open_time(service):
    samples = []
    for i in range(10):
        c = Client(service.data_dir)
        c.keep = True
        t0 = time.perf_counter()
        launch = open_session(c, "/bin/sh", ["-c", "echo ready; sleep 5"], "open-%d" % i)
        c.attach(launch)
        while b"ready" not in c.kept:
            c.read(1.0)
        samples.append((time.perf_counter() - t0) * 1000)
        c.request("session.stop", {"caller_id": "bench", "request_id": "open-stop-%d" % i,
                                   "launch_id": launch})
        c.link.close()
    return samples


def tmux_open_time():
    sock = "tarv-bench-open-%d" % os.getpid()
    tmux(sock, "new-session", "-d", "-s", "keep", "sleep 60")
    samples = []
    for i in range(10):
        t0 = time.perf_counter()
        tmux(sock, "new-session", "-d", "-s", "s%d" % i, "sh -c 'echo ready; sleep 5'")
        while "ready" not in tmux(sock, "capture-pane", "-p", "-t", "s%d" % i).stdout:
            pass
        samples.append((time.perf_counter() - t0) * 1000)
    tmux(sock, "kill-server")
    return samples


def scrollback_attach(service):
    c = Client(service.data_dir)
    launch = open_session(c, "/bin/bash", ["--norc", "--noprofile", "-i"], "scroll")
    result = c.attach(launch)
    while c.data < result["rebuild_bytes"]:
        c.read()
    c.type("seq -f 'scrollback line %g of a full history' 1 12000; echo full-$((3+4))\r")
    c.wait_tail(b"full-7")
    samples, sizes = [], []
    for i in range(10):
        v = Client(service.data_dir)
        t0 = time.perf_counter()
        r = v.attach(launch)
        while v.data < r["rebuild_bytes"]:
            v.read()
        samples.append((time.perf_counter() - t0) * 1000)
        sizes.append(r["rebuild_bytes"])
        v.link.close()
    c.request("session.stop", {"caller_id": "bench", "request_id": "scroll-stop", "launch_id": launch})
    return samples, max(sizes)


def main():
    if not service_harness.CORE:
        sys.exit("set TARV_CORE or pass the tarv-core path")
    tmp = tempfile.mkdtemp(prefix="tarv-relay-bench-")
    service = Service()
    service.start()
    try:
        print("| stream (%d MiB) | bare PTY reader MB/s | service viewer MB/s | viewer / bare | "
              "tmux 3.3a attached MB/s | viewer / tmux |" % (STREAM_BYTES >> 20))
        print("|---|---|---|---|---|---|", flush=True)
        for n, kind in enumerate(("ascii", "sgr", "cjk")):
            path = os.path.join(tmp, kind)
            make_stream(kind, path, STREAM_BYTES)
            bare = bare_throughput(path)
            viewer = service_throughput(service, path, n)
            tm = tmux_throughput(path, n)
            os.unlink(path)
            if viewer is None:
                print("| %s | %.0f | viewer closed | - | %.0f | - |" % (kind, bare, tm))
            else:
                print("| %s | %.0f | %.0f | %.2f | %.0f | %.2f |" % (kind, bare, viewer, viewer / bare, tm,
                                                                  viewer / tm), flush=True)
        print()
        print("| measure | service median ms | service p99 ms | tmux 3.3a median ms | tmux 3.3a p99 ms |")
        print("|---|---|---|---|---|", flush=True)
        lat, tlat = echo_latency(service), tmux_echo_latency()
        print("| keystroke echo (cat) | %.3f | %.3f | %.3f | %.3f |" % (
            statistics.median(lat), pct(lat, 0.99), statistics.median(tlat), pct(tlat, 0.99)), flush=True)
        opened, topened = open_time(service), tmux_open_time()
        print("| session open to first output | %.1f | %.1f | %.1f | %.1f |" % (
            statistics.median(opened), pct(opened, 0.99), statistics.median(topened), pct(topened, 0.99)),
            flush=True)
        attach, size = scrollback_attach(service)
        print("| attach, 10,000-line scrollback (%d rebuild bytes) | %.1f | %.1f | - | - |" % (
            size, statistics.median(attach), pct(attach, 0.99)), flush=True)
    finally:
        service.close()
        os.rmdir(tmp)


if __name__ == "__main__":
    main()
