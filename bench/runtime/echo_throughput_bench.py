#!/usr/bin/python3
"""Keystroke echo and output throughput of a live session, side by side
with tmux 3.3a in one run, both measured the same way: a process types into
an attached client and reads what that client shows.

- tarv: a viewer attached over the service's socket with the frame
  protocol (what the desktop's client library does).
- tmux: `tmux attach` running on a PTY; keys are written to that PTY and
  its output is read from it (no `tmux send-keys` process per key).

Echo: one key into `cat`, time until the first byte of output reaches the
client; median and p99 on a quiet machine and with 12 busy processes the
bench starts and ends itself. Throughput: `cat` of a 64 MiB file (ASCII,
SGR, CJK) through each, with a bare PTY reader as reference. Rounds of the
two sides are interleaved.

Everything runs with a private HOME, XDG folders and SHELL in a temporary
folder; every process started is ended by its pid.

Usage: echo_throughput_bench.py [path of tarv-core]   (default: $TARV_CORE)
Environment: TARV_BENCH_STREAM_MIB (64), TARV_BENCH_ROUNDS (5),
TARV_BENCH_KEYS (200 per round), TARV_BENCH_LOAD (12).
Prints Markdown tables."""

import os
import pty
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

if len(sys.argv) > 1:
    os.environ["TARV_CORE"] = os.path.abspath(sys.argv[1])

import service_harness  # noqa: E402
from live_relay_bench import COLS, ROWS, Client  # noqa: E402
from relay_client import make_stream, pct  # noqa: E402

service_harness.CORE = os.environ.get("TARV_CORE", "")
STREAM_MIB = int(os.environ.get("TARV_BENCH_STREAM_MIB", "64"))
STREAM_BYTES = STREAM_MIB << 20
ROUNDS = int(os.environ.get("TARV_BENCH_ROUNDS", "5"))
KEYS = int(os.environ.get("TARV_BENCH_KEYS", "200"))
LOAD = int(os.environ.get("TARV_BENCH_LOAD", "12"))
SHELL_ARGS = ["--norc", "--noprofile", "-i"]
# Whether the viewer asks for a direct path (TARV_BENCH_DIRECT=0: the relay).
DIRECT = os.environ.get("TARV_BENCH_DIRECT", "1") != "0"


# A client may colour or move the cursor between the letters of a marker.
ESCAPE = re.compile(rb"\x1b(\[[0-9;?<=>]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>78])")


# ---- tarv: a viewer over the service's socket ----

def open_session(client, executable, args, rid):
    # An empty folder of the bench's own: a session in a big folder (or a
    # repository) sets the service scanning it, which is not what is measured.
    cwd = os.path.join(os.environ["HOME"], "work")
    os.makedirs(cwd, exist_ok=True)
    reply = client.request("session.open", {"caller_id": "bench", "request_id": rid, "cwd": cwd,
                                            "executable": executable, "args": args,
                                            "cols": COLS, "rows": ROWS})
    return reply["result"]["session"]["launch_id"]

class TarvSide:
    name = "tarv"

    def __init__(self, service, executable, args, tag):
        self.c = Client(service.data_dir)
        self.launch = open_session(self.c, executable, args, tag)
        self.tag = tag
        # As the desktop does on the service's own socket: the stream and
        # its keys straight from and to the holder once the path starts.
        result = self.c.attach(self.launch, direct=DIRECT)
        while self.c.data < result["rebuild_bytes"]:
            self.c.read()
        deadline = time.monotonic() + 5
        while DIRECT and self.c.direct is None and time.monotonic() < deadline:
            self.c.read(0.05)

    def received(self):
        return self.c.data

    def send(self, text):
        self.c.type(text)

    def pump(self, timeout):
        self.c.read(timeout)
        if self.c.closed is not None:
            raise RuntimeError("viewer closed: %r" % self.c.closed)

    def tail(self):
        return self.c.tail

    def forget(self):
        self.c.tail = b""

    def close(self):
        self.c.request("session.stop", {"caller_id": "bench", "request_id": self.tag + "-stop",
                                        "launch_id": self.launch})
        self.c.link.close()


# ---- tmux: `tmux attach` on a PTY ----

def tmux(sock, *args, check=False):
    return subprocess.run(["tmux", "-L", sock, "-f", "/dev/null", *args], capture_output=True,
                          check=check, text=True)


class TmuxSide:
    name = "tmux"

    def __init__(self, command, tag):
        self.sock = "tarv-bench-%d-%s" % (os.getpid(), tag)
        cwd = os.path.join(os.environ["HOME"], "work")
        os.makedirs(cwd, exist_ok=True)
        tmux(self.sock, "new-session", "-d", "-c", cwd, "-x", str(COLS), "-y", str(ROWS), command,
             check=True)
        tmux(self.sock, "set", "-g", "status", "off")
        self.server = int(tmux(self.sock, "display", "-p", "#{pid}", check=True).stdout.strip())
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvp("tmux", ["tmux", "-L", self.sock, "-f", "/dev/null", "attach"])
        subprocess.run(["stty", "cols", str(COLS), "rows", str(ROWS)], stdin=self.fd)
        self.bytes = 0
        self.last = b""
        deadline = time.monotonic() + 10
        while self.bytes == 0 and time.monotonic() < deadline:
            self.pump(0.2)
        self.settle()

    def received(self):
        return self.bytes

    def send(self, text):
        os.write(self.fd, text.encode())

    def pump(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        chunk = os.read(self.fd, 1 << 20)
        if not chunk:
            raise EOFError
        self.bytes += len(chunk)
        self.last = (self.last + chunk)[-1024:]

    def tail(self):
        return self.last

    def forget(self):
        self.last = b""

    def settle(self):
        while True:
            before = self.bytes
            self.pump(0.05)
            if self.bytes == before:
                return

    def close(self):
        tmux(self.sock, "kill-server")
        for pid in (self.server, self.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)


def drain(side):
    while True:
        before = side.received()
        side.pump(0.02)
        if side.received() == before:
            return


def echo_round(side, keys):
    samples = []
    for i in range(keys):
        if i % 50 == 49:  # keep cat's line short; not measured
            side.send("\r")
            drain(side)
        before = side.received()
        t0 = time.perf_counter()
        side.send("x")
        deadline = t0 + 5
        while side.received() == before:
            if time.perf_counter() > deadline:
                raise RuntimeError("%s: no echo within 5 s" % side.name)
            side.pump(1.0)
        samples.append((time.perf_counter() - t0) * 1000)
    side.send("\r")
    drain(side)
    return samples


def echo(service, tag):
    tarv = TarvSide(service, "/bin/cat", [], "echo-" + tag)
    tm = TmuxSide("cat", "echo-" + tag)
    got = {"tarv": [], "tmux": []}
    try:
        for side in (tarv, tm):  # warm up
            echo_round(side, 20)
        for r in range(ROUNDS):
            order = (tarv, tm) if r % 2 == 0 else (tm, tarv)
            for side in order:
                got[side.name] += echo_round(side, KEYS)
    finally:
        tarv.close()
        tm.close()
    return got


# ---- throughput ----

def bare_throughput(path, size):
    master, slave = pty.openpty()
    subprocess.run(["stty", "cols", str(COLS), "rows", str(ROWS)], stdin=slave)
    t0 = time.monotonic()
    proc = subprocess.Popen(["cat", path], stdout=slave, stderr=slave, stdin=slave)
    os.close(slave)
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
    took = time.monotonic() - t0
    proc.wait()
    os.close(master)
    return size / 1e6 / took


def wait_marker(side, marker, limit):
    deadline = time.monotonic() + limit
    while marker not in ESCAPE.sub(b"", side.tail()):
        if time.monotonic() > deadline:
            return False
        side.pump(0.5)
    return True


def side_throughput(side, path, size, n):
    # n is unique in the run, so a marker still on screen from an earlier
    # stream (a client's redraw repeats it) never ends this one
    side.forget()
    side.send("echo ok-$((%d+1))\r" % n)
    wait_marker(side, b"ok-%d" % (n + 1), 30)
    drain(side)
    t0 = time.monotonic()
    side.send("cat %s; echo END-$((%d+5))\r" % (path, n))
    ok = wait_marker(side, b"END-%d" % (n + 5), 300)
    took = time.monotonic() - t0
    drain(side)
    return size / 1e6 / took if ok else None


def throughput(service, tmp):
    rows, streams = [], 0
    tarv = TarvSide(service, "/bin/bash", SHELL_ARGS, "tp")
    tm = TmuxSide("bash " + " ".join(SHELL_ARGS), "tp")
    try:
        for kind in ("ascii", "sgr", "cjk"):
            path = os.path.join(tmp, kind)
            size = make_stream(kind, path, STREAM_BYTES)
            got = {"bare": [], "tarv": [], "tmux": []}
            for r in range(max(1, ROUNDS // 2)):
                got["bare"].append(bare_throughput(path, size))
                order = (tarv, tm) if r % 2 == 0 else (tm, tarv)
                for side in order:
                    streams += 1
                    mbs = side_throughput(side, path, size, 10 * streams)
                    if mbs is None:
                        raise RuntimeError("%s: stream did not finish" % side.name)
                    got[side.name].append(mbs)
            os.unlink(path)
            rows.append((kind, {k: statistics.median(v) for k, v in got.items()}))
    finally:
        tarv.close()
        tm.close()
    return rows


# ---- load ----

class Load:
    """`count` busy processes, ended by pid."""

    def __init__(self, count):
        self.procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]

    def close(self):
        for p in self.procs:
            p.kill()
            p.wait()


def main():
    if not service_harness.CORE or not os.path.exists(service_harness.CORE):
        sys.exit("set TARV_CORE or pass the tarv-core path")
    if shutil.which("tmux") is None:
        sys.exit("tmux is not installed: apt-get install tmux (the bench compares with it)")
    # A bench stopped from outside still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    root = tempfile.mkdtemp(prefix="tarv-echo-bench-")
    service_harness.use_private_environment(root)
    os.environ["TMUX_TMPDIR"] = os.path.join(root, "tmux")
    os.makedirs(os.environ["TMUX_TMPDIR"])
    os.environ.pop("TMUX", None)
    os.environ["TERM"] = "xterm-256color"
    service = service_harness.Service(data_dir=os.path.join(root, "data"))
    service.start()
    try:
        print("tarv-core: %s; tmux: %s; %d rounds, %d keys per round" % (
            service_harness.CORE, tmux("x", "-V").stdout.strip(), ROUNDS, KEYS))
        print()
        print("| keystroke echo into cat | tarv median ms | tarv p99 ms | tmux median ms | tmux p99 ms | "
              "ratio median / p99 |")
        print("|---|---|---|---|---|---|", flush=True)
        for label, count in (("quiet", 0), ("load %d" % LOAD, LOAD)):
            load = Load(count)
            try:
                got = echo(service, label.replace(" ", ""))
            finally:
                load.close()
            tv, tmx = got["tarv"], got["tmux"]
            print("| %s | %.3f | %.3f | %.3f | %.3f | %.2f / %.2f |" % (
                label, statistics.median(tv), pct(tv, 0.99), statistics.median(tmx), pct(tmx, 0.99),
                statistics.median(tv) / statistics.median(tmx), pct(tv, 0.99) / pct(tmx, 0.99)), flush=True)
        print()
        print("| cat %d MiB | bare PTY reader MB/s | tarv viewer MB/s | tarv / bare | tmux attached MB/s | "
              "tmux / bare |" % STREAM_MIB)
        print("|---|---|---|---|---|---|", flush=True)
        for kind, m in throughput(service, root):
            print("| %s | %.0f | %.0f | %.2f | %.0f | %.2f |" % (
                kind, m["bare"], m["tarv"], m["tarv"] / m["bare"], m["tmux"], m["tmux"] / m["bare"]),
                flush=True)
    finally:
        service.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
