#!/usr/bin/python3
"""What a session costs, side by side with tmux 3.3a in one run:

  * open to first output: session.open and terminal.attach on one
    connection until the program's first line arrives, against a tmux
    control client's new-window until its %output line (interleaved rounds);
  * 50 idle shells: RSS / PSS (smaps_rollup) / threads / CPU and thread
    wake-ups (context switches) per minute of the service and its holders,
    against the tmux server (the shells themselves are left out on both
    sides; both measured over one window);
  * one session filled to a full 10,000-line scrollback: how much the
    holder and the service grow, against the tmux server;
  * the hook emitter per call, as agents run it (a link named
    TARVHookEmitter, payload on stdin), against /bin/true (interleaved).

Everything runs with a private HOME, XDG folders and SHELL in a temporary
folder; every process started here is ended by its pid.

Usage: session_cost_bench.py [path of tarv-core]   (default: $TARV_CORE)
Environment: TARV_BENCH_ROUNDS (open rounds, 20), TARV_BENCH_IDLE_SECONDS
(CPU window, 60), TARV_BENCH_SESSIONS (idle sessions, 50),
TARV_BENCH_PARTS (which measures, of open,scrollback,idle,hook: all),
TARV_BENCH_SETTLE_SECONDS (quiet time before the window, 40: past the
checkpoint a holder writes 10 s after its last change and the service's
last sweep of agent sessions, up to 30 s after the last change; with 13
the window caught that sweep's few wake-ups).
The idle shells' memory is also given by kind (KINDS below, from each
process's smaps), the three largest of the service and of all holders.
Prints a Markdown table."""

import json
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

if len(sys.argv) > 1:
    os.environ["TARV_CORE"] = os.path.abspath(sys.argv[1])

import service_harness  # noqa: E402
from memory_kinds import add_kinds, largest as kinds_text  # noqa: E402
from relay_client import FrameClient, pct  # noqa: E402
from service_harness import KIND_CREDIT, KIND_DATA, Service, frame  # noqa: E402

CORE = os.environ.get("TARV_CORE", "")
service_harness.CORE = CORE
ROUNDS = int(os.environ.get("TARV_BENCH_ROUNDS", "20"))
IDLE_SECONDS = float(os.environ.get("TARV_BENCH_IDLE_SECONDS", "60"))
SESSIONS = int(os.environ.get("TARV_BENCH_SESSIONS", "50"))
SETTLE_SECONDS = float(os.environ.get("TARV_BENCH_SETTLE_SECONDS", "40"))
PARTS = set(os.environ.get("TARV_BENCH_PARTS", "open,scrollback,idle,hook").split(","))
COLS, ROWS = 120, 40
SHELL = ["/bin/bash", "--norc", "--noprofile", "-i"]
CWD = "/"  # set to a private folder in main()
CLK_TCK = os.sysconf("SC_CLK_TCK")


# ---- /proc readings ----

def memory(pid):
    """(RSS, PSS) in bytes from smaps_rollup."""
    rss = pss = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1]) * 1024
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1]) * 1024
    except OSError:
        pass
    return rss, pss


def threads(pid):
    try:
        return len(os.listdir("/proc/%d/task" % pid))
    except OSError:
        return 0


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK_TCK
    except OSError:
        return 0.0


def wakeups(pid):
    """Context switches of all the process's threads so far: each sleep
    that ended (or was cut short) counts one."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def totals(pids):
    rss = pss = th = 0
    for pid in pids:
        r, p = memory(pid)
        rss, pss, th = rss + r, pss + p, th + threads(pid)
    return rss, pss, th


def mb(n):
    return n / 1e6


# What each kind of memory is, read from /proc/PID/smaps: every mapping's
# PSS goes to one kind.
KINDS = (
    ("heap", "the allocator's heap and mappings: the terminal model, queues, records"),
    ("engine pages", "cell blocks mapped on their own (the engine's 400 kB pages)"),
    ("stacks", "thread stacks"),
    ("program data", "the program's relocated pointer tables, data and bss"),
    ("library data", "the shared libraries' relocated tables, data and bss"),
    ("code", "code and read-only data, shared between processes of one file"),
)
# A cell block is 409,600 bytes and the allocator's header; mapped alone
# it is one mapping of about that size.
ENGINE_BLOCK = (400 * 1024, 420 * 1024)


def stack_pointers(pid):
    """The stack pointer of every thread that sleeps in a system call."""
    out = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/syscall" % (pid, tid)) as f:
                fields = f.read().split()
            if len(fields) >= 3:
                out.append(int(fields[-2], 16))
        except (OSError, ValueError):
            pass
    return out


def breakdown(pid):
    """PSS in bytes by kind (KINDS) of one process."""
    kinds = {name: 0 for name, _ in KINDS}
    stacks = stack_pointers(pid)
    program = os.path.realpath("/proc/%d/exe" % pid)
    maps = []
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                head = line.split()
                if "-" in head[0] and len(head) >= 5 and ":" in head[3]:
                    lo, hi = (int(x, 16) for x in head[0].split("-"))
                    maps.append({"lo": lo, "hi": hi, "perm": head[1],
                                 "path": head[5] if len(head) > 5 else "", "pss": 0, "dirty": 0})
                elif head[0] == "Pss:":
                    maps[-1]["pss"] = int(head[1]) * 1024
                elif head[0] == "Anonymous:":
                    # A file's pages the process wrote are its own copies;
                    # a dirty page of the file itself (a program just
                    # copied) is not.
                    maps[-1]["dirty"] = int(head[1]) * 1024
    except OSError:
        return kinds
    previous = None
    for m in maps:
        path, size = m["path"], m["hi"] - m["lo"]
        # An unnamed writable mapping right after a file's is that file's bss.
        bss_of = (previous["path"] if not path and previous and previous["hi"] == m["lo"] and
                  previous["path"].startswith("/") and "w" in m["perm"] else "")
        if path.startswith("/") or bss_of:
            # What the loader or the program wrote (relocated pointer tables,
            # data, bss) is the process's own; the rest is shared code.
            owner = path or bss_of
            written = m["pss"] if bss_of else min(m["dirty"], m["pss"])
            kinds["program data" if owner == program else "library data"] += written
            kinds["code"] += m["pss"] - written
        elif path == "[stack]" or (not path and any(m["lo"] <= sp < m["hi"] for sp in stacks)):
            kinds["stacks"] += m["pss"]
        elif not path and ENGINE_BLOCK[0] <= size <= ENGINE_BLOCK[1]:
            kinds["engine pages"] += m["pss"]
        elif path in ("", "[heap]"):
            kinds["heap"] += m["pss"]
        else:
            kinds["code"] += m["pss"]  # [vdso], [vvar]
        previous = m
    return kinds


# ---- a tarv client ----

class Client(FrameClient):
    """One connection: JSON requests on channel 0, terminal data on the
    others, with credit granted for everything read."""

    def __init__(self, data_dir):
        super().__init__(data_dir)
        self.data = {}  # channel -> bytearray
        self.owed = {}
        self.request("hello", {"protocol_version": 1})

    def on_frame(self, channel, kind, buffer, start, end):
        if kind == KIND_DATA:
            self.data.setdefault(channel, bytearray()).extend(buffer[start:end])
            self.owed[channel] = self.owed.get(channel, 0) + end - start

    def after_read(self):
        for channel, owed in list(self.owed.items()):
            if owed:
                self.link.send_raw(frame(channel, KIND_CREDIT, struct.pack("<I", owed)))
                self.owed[channel] = 0

    def open(self, argv, rid):
        reply = self.request("session.open", {"caller_id": "bench", "request_id": rid, "cwd": CWD,
                                              "executable": argv[0], "args": argv[1:],
                                              "cols": COLS, "rows": ROWS})
        return reply["result"]["session"]["launch_id"]

    def attach(self, launch):
        reply = self.request("terminal.attach", {"launch_id": launch, "cols": COLS, "rows": ROWS})
        channel = reply["result"]["channel"]
        self.data.setdefault(channel, bytearray())
        return channel

    def wait(self, channel, marker, limit=60):
        deadline = time.monotonic() + limit
        while marker not in self.data.get(channel, b""):
            if time.monotonic() > deadline:
                raise TimeoutError(marker)
            self.read(0.5)

    def type(self, channel, text):
        self.link.send_raw(frame(channel, KIND_DATA, text.encode()))

    def stop(self, launch, rid):
        self.request("session.stop", {"caller_id": "bench", "request_id": rid, "launch_id": launch})

    def close(self):
        self.link.close()


# ---- tmux ----

class Tmux:
    """A tmux server on a private socket with one session kept open."""

    def __init__(self, name):
        self.name = name
        self.run("new-session", "-d", "-s", "keep", "-x", str(COLS), "-y", str(ROWS), "sleep 100000", check=True)
        self.run("set", "-g", "history-limit", "10000", check=True)
        self.pid = int(self.run("display", "-p", "#{pid}", check=True).stdout.strip())

    def run(self, *args, check=False):
        return subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null", *args], capture_output=True,
                              check=check, text=True)

    def close(self):
        self.run("kill-server")
        try:
            os.kill(self.pid, signal.SIGKILL)
        except OSError:
            pass


class ControlClient:
    """`tmux -C attach`: commands on stdin, notifications on stdout."""

    def __init__(self, server):
        self.proc = subprocess.Popen(["tmux", "-L", server.name, "-f", "/dev/null", "-C", "attach", "-t", "keep"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.pending = b""
        self.command("refresh-client -C %d,%d" % (COLS, ROWS))

    def lines(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            return []
        chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
        if not chunk:
            raise EOFError
        self.pending += chunk
        *done, self.pending = self.pending.split(b"\n")
        return done

    def command(self, text):
        self.proc.stdin.write(text.encode() + b"\n")

    def wait(self, marker, limit=30):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            for line in self.lines(0.5):
                if line.startswith(b"%output") and marker in line:
                    return
        raise TimeoutError(marker)

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# ---- measures ----

def tarv_open(client, i):
    t0 = time.perf_counter()
    launch = client.open(["/bin/sh", "-c", "echo ready-$((40+2)); sleep 30"], "open-%d" % i)
    channel = client.attach(launch)
    client.wait(channel, b"ready-42")
    took = (time.perf_counter() - t0) * 1000
    client.stop(launch, "open-stop-%d" % i)
    return took


def tmux_open(control, server, i):
    t0 = time.perf_counter()
    control.command("new-window -d -n w%d \"sh -c 'echo ready-\\$((40+%d)); sleep 30'\"" % (i, i + 2))
    control.wait(("ready-%d" % (42 + i)).encode())
    took = (time.perf_counter() - t0) * 1000
    server.run("kill-window", "-t", "keep:w%d" % i)
    return took


def open_to_first_output(service, server):
    client = Client(service.data_dir)
    control = ControlClient(server)
    tarv, tmux = [], []
    try:
        # A warm-up of each, left out.
        tarv_open(client, 999)
        tmux_open(control, server, 900)
        for i in range(ROUNDS):
            if i % 2:
                tmux.append(tmux_open(control, server, i))
                tarv.append(tarv_open(client, i))
            else:
                tarv.append(tarv_open(client, i))
                tmux.append(tmux_open(control, server, i))
    finally:
        control.close()
        client.close()
    return tarv, tmux


def holders_of(service):
    return sorted(service.holder_pids())


def idle_sessions(service, server):
    """Opens SESSIONS shells on both sides, lets them settle with no viewer,
    then reads memory and threads and CPU over one window."""
    client = Client(service.data_dir)
    channels = []
    for i in range(SESSIONS):
        launch = client.open(SHELL, "idle-%d" % i)
        channels.append(client.attach(launch))
    for ch in channels:
        client.wait(ch, b"$ " if os.getuid() else b"# ")
    client.close()  # no viewer watches any of them any more
    for i in range(SESSIONS):
        server.run("new-window", "-d", "-t", "keep", " ".join(SHELL))
    # Past the one checkpoint each holder writes after its prompt: the
    # window then measures shells with nothing left to do.
    time.sleep(SETTLE_SECONDS)
    service_pid = service.proc.pid
    holders = holders_of(service)
    tarv_pids = [service_pid] + holders
    c0 = {pid: cpu_seconds(pid) for pid in tarv_pids + [server.pid]}
    w0 = {pid: wakeups(pid) for pid in c0}
    t0 = time.monotonic()
    time.sleep(IDLE_SECONDS)
    took = time.monotonic() - t0
    per_minute = {pid: (cpu_seconds(pid) - c0[pid]) * 60 / took for pid in c0}
    woken = {pid: (wakeups(pid) - w0[pid]) * 60 / took for pid in c0}
    s_rss, s_pss = memory(service_pid)
    holder_kinds = {}
    for pid in holders:
        add_kinds(holder_kinds, breakdown(pid))
    h_rss, h_pss, h_threads = totals(holders)
    x_rss, x_pss = memory(server.pid)
    return {
        "holders": len(holders),
        "rss": s_rss + h_rss, "pss": s_pss + h_pss,
        "service_pss": s_pss, "holder_pss": h_pss, "holder_rss": h_rss,
        "threads": threads(service_pid) + h_threads, "service_threads": threads(service_pid),
        "cpu": sum(per_minute[p] for p in tarv_pids), "service_cpu": per_minute[service_pid],
        "wakeups": sum(woken[p] for p in tarv_pids), "service_wakeups": woken[service_pid],
        "tmux_wakeups": woken[server.pid],
        "service_kinds": breakdown(service_pid), "holder_kinds": holder_kinds,
        "tmux_kinds": breakdown(server.pid),
        "tmux_rss": x_rss, "tmux_pss": x_pss, "tmux_threads": threads(server.pid), "tmux_cpu": per_minute[server.pid],
    }


FILL = "seq -f 'scrollback line %g of a full history' 1 12000; echo full-$((3+4))"


def tarv_scrollback(service):
    s0 = memory(service.proc.pid)
    client = Client(service.data_dir)
    launch = client.open(SHELL, "scroll")
    channel = client.attach(launch)
    client.wait(channel, b"$ " if os.getuid() else b"# ")
    holder = holders_of(service)[-1]
    time.sleep(0.5)
    h0 = memory(holder)
    client.type(channel, FILL + "\r")
    client.wait(channel, b"full-7")
    time.sleep(1)
    watched = (memory(service.proc.pid), memory(holder))
    client.close()
    time.sleep(3)
    unwatched = (memory(service.proc.pid), memory(holder))
    return s0, h0, watched, unwatched


def tmux_scrollback(server):
    before = memory(server.pid)
    server.run("new-window", "-d", "-n", "scroll", "-t", "keep", " ".join(SHELL), check=True)
    time.sleep(0.5)
    server.run("send-keys", "-t", "keep:scroll", FILL, "Enter", check=True)
    deadline = time.monotonic() + 60
    while "full-7" not in server.run("capture-pane", "-p", "-t", "keep:scroll").stdout:
        if time.monotonic() > deadline:
            raise TimeoutError("tmux fill")
        time.sleep(0.05)
    time.sleep(1)
    return before, memory(server.pid)


def hook_emitter(root):
    # What installation gives the agents: the emitter program built beside
    # tarv-core when there is one, else tarv-core itself under that name.
    emitter = os.path.join(root, "bin", "TARVHookEmitter")
    standalone = os.path.join(os.path.dirname(CORE), "TARVHookEmitter")
    os.symlink(standalone if os.path.exists(standalone) else CORE, emitter)
    payload = json.dumps({"hook_event_name": "Stop", "session_id": "bench-session"}).encode()
    argv = [emitter, "--provider", "claude", "--integration-revision", "1", "--event", "Stop"]

    def once(command):
        t0 = time.perf_counter()
        subprocess.run(command, input=payload, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return (time.perf_counter() - t0) * 1000

    once(argv), once(["/bin/true"])
    ours, true = [], []
    for i in range(ROUNDS * 3):
        if i % 2:
            true.append(once(["/bin/true"]))
            ours.append(once(argv))
        else:
            ours.append(once(argv))
            true.append(once(["/bin/true"]))
    return ours, true


def private_environment(prefix):
    """A new scratch folder with this process's HOME, XDG folders and tmux
    sockets below it, outside any tmux the bench was started in."""
    root = tempfile.mkdtemp(prefix=prefix)
    service_harness.use_private_environment(root)
    os.environ["TMUX_TMPDIR"] = os.path.join(root, "tmux")
    os.makedirs(os.environ["TMUX_TMPDIR"], mode=0o700)
    os.environ.pop("TMUX", None)
    return root


def main():
    if not CORE or not os.path.exists(CORE):
        print("session_cost_bench: TARV_CORE is not set to the tarv-core binary; skipped")
        return 0
    if not shutil.which("tmux"):
        print("session_cost_bench: tmux is not installed; skipped")
        return 0
    root = private_environment("tarv-session-cost-")
    os.environ["PS1"] = "$ " if os.getuid() else "# "
    global CWD
    CWD = os.path.join(root, "work")
    os.makedirs(CWD)
    started = []

    def service():
        s = Service(os.path.join(root, "data-%d" % len(started)))
        started.append(s)
        return s.start()

    def server(name):
        t = Tmux("%s-%d" % (name, os.getpid()))
        started.append(t)
        return t

    rows = []
    try:
        if "open" in PARTS:
            tarv, tmux = open_to_first_output(service(), server("open"))
            med, tmed = statistics.median(tarv), statistics.median(tmux)
            rows.append(("session open to first output, median / p90 (ms)",
                         "%.1f / %.1f" % (med, pct(tarv, 0.9)), "%.1f / %.1f" % (tmed, pct(tmux, 0.9)),
                         "%.2fx" % (med / tmed)))

        if "scrollback" in PARTS:
            s = service()
            t = server("scroll")
            s0, h0, watched, unwatched = tarv_scrollback(s)
            before, after = tmux_scrollback(t)
            tmux_growth = after[0] - before[0]
            for label, (svc, hold) in (("watched", watched), ("no viewer", unwatched)):
                growth = (svc[0] - s0[0]) + (hold[0] - h0[0])
                rows.append(("full scrollback, %s: RSS growth service + holder (MB)" % label,
                             "%.1f (%.1f + %.1f)" % (mb(growth), mb(svc[0] - s0[0]), mb(hold[0] - h0[0])),
                             "%.1f" % mb(tmux_growth), "%.2fx" % (growth / max(tmux_growth, 1))))
            rows.append(("full scrollback, no viewer: holder RSS / PSS, whole (MB)",
                         "%.1f / %.1f" % (mb(unwatched[1][0]), mb(unwatched[1][1])), "", ""))

        if "idle" in PARTS:
            idle = idle_sessions(service(), server("idle"))
            n = SESSIONS
            rows.append(("%d idle shells: RSS / PSS beyond the shells (MB)" % n,
                         "%.0f / %.1f" % (mb(idle["rss"]), mb(idle["pss"])),
                         "%.1f / %.1f" % (mb(idle["tmux_rss"]), mb(idle["tmux_pss"])),
                         "%.1fx PSS" % (idle["pss"] / max(idle["tmux_pss"], 1))))
            rows.append(("%d idle shells: PSS per session, holder / service share (MB)" % n,
                         "%.2f / %.2f" % (mb(idle["holder_pss"]) / n, mb(idle["service_pss"]) / n),
                         "%.3f" % (mb(idle["tmux_pss"]) / n), ""))
            rows.append(("%d idle shells: service PSS, largest kinds (MB)" % n,
                         kinds_text(idle["service_kinds"]), kinds_text(idle["tmux_kinds"]), ""))
            rows.append(("%d idle shells: holders' PSS, largest kinds (MB)" % n,
                         kinds_text(idle["holder_kinds"]), "", ""))
            rows.append(("%d idle shells: threads (service + holders)" % n,
                         "%d (%d + %d)" % (idle["threads"], idle["service_threads"],
                                           idle["threads"] - idle["service_threads"]),
                         "%d" % idle["tmux_threads"], "%.2f / session" % (idle["threads"] / n)))
            rows.append(("%d idle shells: CPU per minute, all / service (s)" % n,
                         "%.3f / %.3f" % (idle["cpu"], idle["service_cpu"]), "%.3f" % idle["tmux_cpu"], ""))
            rows.append(("%d idle shells: thread wake-ups per minute, all / service" % n,
                         "%.0f / %.0f" % (idle["wakeups"], idle["service_wakeups"]),
                         "%.0f" % idle["tmux_wakeups"], ""))
            if idle["holders"] != n:
                rows.append(("(holders found)", str(idle["holders"]), "", ""))

        if "hook" in PARTS:
            ours, true = hook_emitter(root)
            rows.append(("hook emitter per call, median / p90 (ms)",
                         "%.2f / %.2f" % (statistics.median(ours), pct(ours, 0.9)),
                         "/bin/true %.2f / %.2f" % (statistics.median(true), pct(true, 0.9)),
                         "%.2fx" % (statistics.median(ours) / statistics.median(true))))
    finally:
        for s in started:
            if isinstance(s, Service):
                s.stop()
                s.kill_holders()
            else:
                s.close()
        service_harness.remove_tree(root)

    print("| measure | tarv | tmux 3.3a | ratio |")
    print("|---|---|---|---|")
    for row in rows:
        print("| %s |" % " | ".join(row))
    return 0


if __name__ == "__main__":
    sys.exit(main())
