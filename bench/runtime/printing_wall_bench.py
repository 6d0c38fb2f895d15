#!/usr/bin/python3
"""A wall of panes printing as fast as they can, through a real service:
16 shells each `cat` the same file of whole lines while one connection (as
the desktop's window holds one) reads all their streams at a bounded rate
and grants credit for what it read. A stream the service closes to be
rebuilt is attached again at once, as the window's view does.

Reported: the rebuilds (streams closed to re-attach), the most panes blank
at once (closed, or showing a rebuild not yet read), panes that did not end
on their program's last line, the time taken, and the PSS of the service and
its holders at their most and at the end (and at the end, the service's
share apart from the holders'), with the three largest kinds of memory
(memory_kinds.py) of the service and of the holders together at the peak
and at the last reading.

Usage: printing_wall_bench.py [path of tarv-core]   (default: $TARV_CORE)
Environment: TARV_BENCH_PANES (16), TARV_BENCH_PANE_MIB (output per pane,
16), TARV_BENCH_READ_MBS (what the reader takes in a second, all panes
together, 40), TARV_BENCH_LIMIT_SECONDS (the run is cut off there, 180),
TARV_BENCH_SETTLE_SECONDS (the wait before the last reading, 15).
Prints a Markdown table; progress goes to standard error."""

import os
import shutil
import signal
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

if len(sys.argv) > 1:
    os.environ["TARV_CORE"] = os.path.abspath(sys.argv[1])

import service_harness  # noqa: E402
from relay_client import FrameClient, make_stream  # noqa: E402
from service_harness import KIND_CLOSE, KIND_CREDIT, KIND_DATA, Service, frame  # noqa: E402
from memory_kinds import add_kinds, largest, memory_kinds  # noqa: E402
from session_cost_bench import memory  # noqa: E402

CORE = os.environ.get("TARV_CORE", "")
service_harness.CORE = CORE
PANES = int(os.environ.get("TARV_BENCH_PANES", "16"))
PANE_BYTES = int(os.environ.get("TARV_BENCH_PANE_MIB", "16")) << 20
READ_RATE = float(os.environ.get("TARV_BENCH_READ_MBS", "40")) * 1e6
LIMIT = float(os.environ.get("TARV_BENCH_LIMIT_SECONDS", "180"))
SETTLE = float(os.environ.get("TARV_BENCH_SETTLE_SECONDS", "15"))
COLS, ROWS = 80, 24


class Pane:
    def __init__(self, launch, marker):
        self.launch, self.marker = launch, marker
        self.channel = None
        self.rebuild_left = 0
        self.owed = 0
        self.tail = b""
        self.rebuilds = 0

    def blank(self):
        return self.channel is None or self.rebuild_left > 0

    def done(self):
        return self.marker in self.tail


class Wall(FrameClient):
    """One connection, one viewer per pane; reads at most READ_RATE bytes a
    second and grants credit for what it read."""

    def __init__(self, data_dir):
        super().__init__(data_dir)
        self.panes = {}  # channel -> Pane
        self.closed = []
        self.early = {}
        self.taken = 0
        self.request("hello", {"protocol_version": 1})

    def on_frame(self, channel, kind, buffer, start, end):
        pane = self.panes.get(channel)
        if pane is None:
            # A rebuild read with its attach's answer, before that is seen.
            self.early.setdefault(channel, []).append((kind, bytes(buffer[start:end])))
            return
        if kind == KIND_DATA:
            n = end - start
            pane.owed += n
            pane.rebuild_left = max(0, pane.rebuild_left - n)
            self.taken += n
            # Enough of the end for the last rows a rebuild repaints.
            pane.tail = (pane.tail + bytes(buffer[max(start, end - 4096):end]))[-4096:]
        elif kind == KIND_CLOSE:
            self.panes.pop(channel)
            pane.channel = None
            self.closed.append((pane, bytes(buffer[start:end])))

    def after_read(self):
        for channel, pane in self.panes.items():
            while pane.owed:
                grant = min(pane.owed, 262144)
                pane.owed -= grant
                self.link.send_raw(frame(channel, KIND_CREDIT, struct.pack("<I", grant)))

    def attach(self, pane):
        reply = self.request("terminal.attach",
                             {"launch_id": pane.launch, "cols": COLS, "rows": ROWS})
        result = reply["result"]
        pane.channel = result["channel"]
        pane.rebuild_left = result["rebuild_bytes"]
        pane.owed = 0  # what the closed stream was owed goes with it
        pane.tail = b""
        self.panes[pane.channel] = pane
        for kind, payload in self.early.pop(pane.channel, []):
            self.on_frame(pane.channel, kind, payload, 0, len(payload))
        self.after_read()

    def read_paced(self, started):
        """One read, after waiting as long as the reader's rate asks."""
        ahead = self.taken / READ_RATE - (time.monotonic() - started)
        if ahead > 0:
            time.sleep(ahead)
        self.read(0.5)


def service_pss(service):
    return sum(shares(service))


def kinds(service):
    """(service's kinds, all holders' kinds together)."""
    held = {}
    for pid in service.holder_pids():
        add_kinds(held, memory_kinds(pid))
    return memory_kinds(service.proc.pid), held


def shares(service):
    """PSS of the service and of all its holders together."""
    return memory(service.proc.pid)[1], sum(memory(pid)[1] for pid in service.holder_pids())


def run(root):
    path = os.path.join(root, "lines.txt")
    make_stream("ascii", path, PANE_BYTES)
    service = Service(os.path.join(root, "data")).start()
    holders = []
    try:
        wall = Wall(service.data_dir)
        panes = []
        for i in range(PANES):
            reply = wall.request("session.open", {
                "caller_id": "bench", "request_id": "wall-%d" % i, "cwd": root,
                "executable": "/bin/bash", "args": ["--norc", "--noprofile", "-i"],
                "cols": COLS, "rows": ROWS})
            pane = Pane(reply["result"]["session"]["launch_id"], b"END-%d" % (1000 + i))
            wall.attach(pane)
            panes.append(pane)
        while any(p.blank() for p in panes):
            wall.read(0.5)
        holders = list(service.holder_pids())
        for pane in panes:
            wall.link.send_raw(frame(pane.channel, KIND_DATA,
                                     b"cat %s; echo END-$((%d+%d))\r" %
                                     (path.encode(), 1000, int(pane.marker[4:]) - 1000)))
        started = time.monotonic()
        most_blank = peak = 0
        peak_kinds = ({}, {})
        reasons = {}
        sampled = 0.0
        deadline = started + LIMIT
        while not all(p.done() and not p.blank() for p in panes):
            if time.monotonic() > deadline:
                break
            wall.read_paced(started)
            while wall.closed:
                pane, why = wall.closed.pop()
                pane.rebuilds += 1
                reasons[why] = reasons.get(why, 0) + 1
                wall.attach(pane)
            most_blank = max(most_blank, sum(p.blank() for p in panes))
            now = time.monotonic()
            if now - sampled >= 0.5:
                sampled = now
                now_pss = service_pss(service)
                if now_pss > peak:
                    peak, peak_kinds = now_pss, kinds(service)
                if int(now - started) % 10 == 0:
                    print("%3.0f s: %d rebuilt, %d blank, %d done" %
                          (now - started, sum(p.rebuilds for p in panes),
                           sum(p.blank() for p in panes), sum(p.done() for p in panes)),
                          file=sys.stderr, flush=True)
        took = time.monotonic() - started
        end_service, end_holders = shares(service)
        end_pss = end_service + end_holders
        # Past the checkpoint each holder writes 10 s after a change, with
        # the output over: what the wall costs once it has printed.
        if end_pss > peak:
            peak, peak_kinds = end_pss, kinds(service)
        time.sleep(SETTLE)
        settled_service, settled_holders = shares(service)
        settled_kinds = kinds(service)
        return {
            "rebuilds": sum(p.rebuilds for p in panes),
            "most_blank": most_blank,
            "unfinished": sum(not p.done() for p in panes),
            "seconds": took,
            "peak_pss": max(peak, end_pss),
            "end_pss": end_pss,
            "end_service": end_service,
            "end_holders": end_holders,
            "settled_service": settled_service,
            "settled_holders": settled_holders,
            "reasons": reasons,
            "peak_kinds": peak_kinds,
            "settled_kinds": settled_kinds,
        }
    finally:
        service.stop()
        for pid in holders:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def main():
    if not CORE or not os.path.exists(CORE):
        print("printing_wall_bench: TARV_CORE is not set to the tarv-core binary; skipped")
        return 0
    root = tempfile.mkdtemp(prefix="tarv-wall-")
    service_harness.use_private_environment(root)
    try:
        r = run(root)
    finally:
        # Every process the run started has been ended by then; its files
        # (the printed file and each pane's checkpoint) are tens of MB.
        shutil.rmtree(root, ignore_errors=True)
    print("| %d panes x %d MiB, read at %.0f MB/s | figure |" %
          (PANES, PANE_BYTES >> 20, READ_RATE / 1e6))
    print("|---|---|")
    print("| streams rebuilt | %d |" % r["rebuilds"])
    print("| most panes blank at once | %d |" % r["most_blank"])
    print("| panes not ending on their last line | %d |" % r["unfinished"])
    print("| time to print everything (s) | %.1f%s |" %
          (r["seconds"], " (cut off)" if r["unfinished"] else ""))
    print("| service + holders PSS, most / end (MB) | %.0f / %.0f |" %
          (r["peak_pss"] / 1e6, r["end_pss"] / 1e6))
    print("| at the end: service / holders / per holder PSS (MB) | %.0f / %.0f / %.1f |" %
          (r["end_service"] / 1e6, r["end_holders"] / 1e6, r["end_holders"] / 1e6 / PANES))
    print("| %.0f s later: service / holders / per holder PSS (MB) | %.0f / %.0f / %.1f |" %
          (SETTLE, r["settled_service"] / 1e6, r["settled_holders"] / 1e6,
           r["settled_holders"] / 1e6 / PANES))
    for when, (service, holders) in (("at the most", r["peak_kinds"]),
                                     ("%.0f s later" % SETTLE, r["settled_kinds"])):
        print("| %s, service's largest (MB) | %s |" % (when, largest(service)))
        print("| %s, holders' largest (MB) | %s |" % (when, largest(holders)))
    for why, n in sorted(r["reasons"].items()):
        print("| closed with %s | %d |" % (why.decode(errors="replace"), n))
    return 0


if __name__ == "__main__":
    sys.exit(main())
