#!/usr/bin/python3
"""Key press to painted echo in real X windows, the desktop beside xterm
on one Xvfb display, interleaved in one run.

Both windows run `cat` in their terminal. A key is sent with the XTEST
extension to the window holding the input focus; the window's pixels
around the cursor are then read until they change. The first key of each
line finds the cursor (a diff of the whole window) and is not timed.

Usage: x_window_echo.py [build directory] [presses]
  (default: build/release, 200 presses per window)
Environment: TARV_ECHO_PEERS=xterm,... picks the peers (xterm by default;
xterm+tmux is xterm showing `cat` in a tmux of its own);
TARV_ECHO_DESKTOPS=before=/path/to/tarv,after=/path/to/tarv runs several
desktop programs (each with a service of its own), interleaved with the peers
(to compare two builds in one run); any extra variable is passed to the
desktop (for example QT_QPA_UPDATE_IDLE_TIME=0 to compare).
TARV_ECHO_PROBE=1 turns the key probe on in each desktop and its service
and prints, per desktop, where a timed key's time goes hop by hop (the
window's own hops among them: key in, output applied, frame built,
painted, flushed). Needs
python3-xlib, xvfb, xterm. Prints a Markdown table with the machine's
load average."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import service_harness  # noqa: E402
from desktop_programs import desktop_programs  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
PRESSES = int(sys.argv[2]) if len(sys.argv) > 2 else 200
CORE = os.path.join(BUILD, "core", "main", "tarv-core")
DESKTOP = os.path.join(BUILD, "app", "tarv")
LINE = 40          # keys per line; the Return between lines is not timed
BLOCK = 20         # timed keys per window before the focus moves on
POLL_LIMIT = 2.0   # seconds a key may take before the run gives up


def start_xvfb(scratch):
    """An Xvfb of our own on the first free display number."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-auth", "/dev/null"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            cwd=scratch)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            proc.kill()
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


def top_windows(d):
    """Mapped top-level windows (with their client child when a toolkit
    wraps one) and their sizes."""
    out = []
    for w in d.screen().root.query_tree().children:
        try:
            a = w.get_attributes()
            g = w.get_geometry()
        except Exception:
            continue
        if a.map_state == X.IsViewable and g.width > 100 and g.height > 100:
            out.append(w)
    return out


def wait_new_window(d, known, limit=60, log=None):
    """The first new top-level window; without one the run ends, showing
    the end of the program's `log` (its standard error) when it has one."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        for w in top_windows(d):
            if w.id not in known:
                return w
        time.sleep(0.05)
    if log and os.path.exists(log):
        with open(log, errors="replace") as f:
            sys.stderr.write(f.read()[-4000:])
    sys.exit("no window appeared")


def grab(w, x=0, y=0, width=None, height=None):
    g = w.get_geometry()
    width = g.width - x if width is None else width
    height = g.height - y if height is None else height
    return w.get_image(x, y, width, height, X.ZPixmap, 0xffffffff).data


def changed_box(w, before, after, width):
    """Bounding box of pixels that differ between two grabs of the whole
    window (4 bytes a pixel)."""
    xs, ys = [], []
    stride = width * 4
    for i in range(0, min(len(before), len(after)), 4):
        if before[i:i + 4] != after[i:i + 4]:
            ys.append(i // stride)
            xs.append((i % stride) // 4)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


# A timed key's hops in the order it passes them, out and back; the
# window's own are the first and the last few.
HOPS = ["bench.key", "bench.pressed", "window.x_event", "window.key", "client.input", "client.wire", "bridge.up", "service.in",
        "service.to_holder", "holder.in", "holder.pty", "holder.read", "holder.out",
        "service.from_holder", "service.out", "bridge.down", "client.read", "window.output",
        "window.applied", "window.frame", "window.painted", "window.flushed", "bench.echo"]
# Stamps the window also makes for other reasons (a blink, a hover): the
# key's own are the first after its output was applied.
AFTER_OUTPUT = {"window.frame", "window.painted", "window.flushed"}


def stamp(probe, hop, ns=None):
    """One probe line from this process, as the programs write theirs (at
    `ns`, a CLOCK_MONOTONIC time taken earlier, or now)."""
    if probe is None:
        return
    if ns is None:
        ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    line = "%s %d %d\n" % (hop, ns, os.getpid())
    fd = os.open(probe, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
    try:
        os.write(fd, line.encode())
    finally:
        os.close(fd)


def probe_rounds(probe):
    """Each timed key's first stamp of every hop, between its bench.key and
    bench.echo, as nanoseconds after its bench.key."""
    stamps = []
    with open(probe) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                stamps.append((int(parts[1]), parts[0]))
    stamps.sort()
    rounds, current, applied = [], None, False
    for ns, hop in stamps:
        if hop == "bench.key":
            current, applied = {"bench.key": ns}, False
            continue
        if current is None:
            continue
        if hop in AFTER_OUTPUT and not applied:
            continue
        if hop == "window.applied":
            applied = True
        current.setdefault(hop, ns)
        if hop == "bench.echo":
            rounds.append({k: (v - current["bench.key"]) / 1e6 for k, v in current.items()})
            current = None
    return rounds


def print_hops(name, rounds):
    print()
    print("%s: %d timed keys, ms after the key was sent" % (name, len(rounds)))
    print("| hop | median ms | p95 ms | step, median ms |")
    print("|---|---|---|---|")
    previous = None
    for hop in HOPS:
        times = [r[hop] for r in rounds if hop in r]
        if not times:
            continue
        steps = [r[hop] - r[previous] for r in rounds if hop in r and previous in r]
        print("| %s | %.3f | %.3f | %s |" % (hop, statistics.median(times), pct(times, 0.95),
                                            "%.3f" % statistics.median(steps) if steps else "-"))
        previous = hop


class Target:
    """One window with `cat` running in its terminal."""

    def __init__(self, d, name, window, click=None, probe=None):
        self.d = d
        self.name = name
        self.window = window
        self.click = click
        self.probe = probe    # the key probe's file, when it is on
        self.box = None       # where the next echo lands
        self.column = 0
        self.times = []

    def focus(self):
        # Without a window manager the windows overlap: the one measured is
        # raised, so its pixels are its own.
        self.window.configure(stack_mode=X.Above)
        self.d.sync()
        time.sleep(0.2)  # the window repaints what was covered
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        if self.click:
            x, y = self.click
            self.window.warp_pointer(x, y)
            self.d.sync()
            xtest.fake_input(self.d, X.ButtonPress, 1)
            xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()
        time.sleep(0.3)

    def press(self, keysym):
        code = self.d.keysym_to_keycode(keysym)
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def settle(self):
        time.sleep(0.15)

    def untimed(self, keysym):
        """A key whose echo is found by a diff of the whole window."""
        g = self.window.get_geometry()
        before = grab(self.window)
        self.press(keysym)
        deadline = time.monotonic() + POLL_LIMIT
        box = None
        while box is None and time.monotonic() < deadline:
            time.sleep(0.02)
            box = changed_box(self.window, before, grab(self.window), g.width)
        self.settle()
        return box

    def new_line(self):
        self.untimed(XK.XK_Return)
        # Two echoes: each changes its own cell (the cursor left it), so
        # their left edges are one cell apart.
        first = self.untimed(XK.XK_a)
        second = self.untimed(XK.XK_a)
        if first is None or second is None or second[0] <= first[0]:
            sys.exit("%s: no echo found (%s, %s)" % (self.name, first, second))
        cell = second[0] - first[0]
        y0, y1 = min(first[1], second[1]), max(first[3], second[3])
        # The next echo lands in the cell after the second one.
        self.box = (second[0] + cell, y0, cell, y1 - y0)
        self.cell = cell
        self.column = 2

    def timed(self):
        if self.box is None or self.column >= LINE:
            self.new_line()
        x, y, w, h = self.box
        before = grab(self.window, x, y, w, h)
        stamp(self.probe, "bench.key")
        start = time.perf_counter()
        self.press(XK.XK_m)
        # When the server had the key (its answer to the sync came back):
        # written after the echo, so the stamp costs the timed key nothing.
        pressed = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        deadline = start + POLL_LIMIT
        while True:
            now = grab(self.window, x, y, w, h)
            if now != before:
                break
            if time.perf_counter() > deadline:
                sys.exit("%s: echo never painted" % self.name)
        self.times.append((time.perf_counter() - start) * 1000)
        stamp(self.probe, "bench.echo")
        stamp(self.probe, "bench.pressed", pressed)
        self.box = (x + self.cell, y, w, h)
        self.column += 1
        self.settle()


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p * (len(s) - 1))))]


def main():
    desktops = desktop_programs("TARV_ECHO_DESKTOPS", DESKTOP)
    for program in [CORE] + [path for _, path in desktops]:
        if not os.access(program, os.X_OK):
            sys.exit("missing %s" % program)
    peers = [p for p in os.environ.get("TARV_ECHO_PEERS", "xterm").split(",") if p]
    scratch = tempfile.mkdtemp(prefix="tarv-x-echo-")
    env = dict(os.environ)
    service_harness.use_private_environment(scratch, env)
    for k in [k for k in env if k.startswith("TARV_")]:
        del env[k]
    xvfb, name = start_xvfb(scratch)
    env["DISPLAY"] = name
    procs = []
    services = []
    try:
        d = xdisplay.Display(name)
        if not d.has_extension("XTEST"):
            sys.exit("the X server has no XTEST")
        project = os.path.join(scratch, "project")
        os.makedirs(project)
        service_harness.CORE = CORE
        targets = []

        desktop_env = dict(env)
        desktop_env["QT_QPA_PLATFORM"] = "xcb"
        for i, (name, program) in enumerate(desktops):
            # A home, data folder and service of its own: two desktops of
            # one user would be one program.
            own = os.path.join(scratch, "desktop-%d" % i)
            os.makedirs(own)
            own_env = dict(desktop_env)
            service_harness.use_private_environment(own, own_env)
            probe = os.path.join(own, "key-probe") if os.environ.get("TARV_ECHO_PROBE") else None
            if probe:
                own_env["TARV_KEY_PROBE"] = probe
            data = os.path.join(own, "data")
            services.append(service_harness.Service(data_dir=data, env=own_env))
            services[-1].start()
            known = {w.id for w in top_windows(d)}
            log = os.path.join(own, "stderr")
            with open(log, "wb") as err:
                procs.append(subprocess.Popen([program, "--data-dir", data, "--cwd", project,
                                               "--command", "/bin/cat"], env=own_env, cwd=project,
                                              stdout=subprocess.DEVNULL, stderr=err))
            w = wait_new_window(d, known, log=log)
            g = w.get_geometry()
            time.sleep(3)  # the session opens and its view attaches
            targets.append(Target(d, name, w, click=(g.width * 2 // 3, g.height // 2),
                                  probe=probe))

        for peer in peers:
            known = {w.id for w in top_windows(d)}
            # "xterm+tmux": xterm showing `cat` in a tmux of its own.
            program = [peer, "-geometry", "100x30+0+0", "-e", "/bin/cat"]
            if peer == "xterm+tmux":
                program = ["xterm", "-geometry", "100x30+0+0", "-e", "tmux", "-S",
                           os.path.join(scratch, "tmux.socket"), "-f", "/dev/null",
                           "new-session", "/bin/cat"]
            procs.append(subprocess.Popen(program,
                                          env=env, cwd=project, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
            targets.append(Target(d, peer, wait_new_window(d, known)))
            time.sleep(1)

        while any(len(t.times) < PRESSES for t in targets):
            for t in targets:
                if len(t.times) >= PRESSES:
                    continue
                t.focus()
                t.box = None  # focus changes may repaint; find the cursor again
                for _ in range(min(BLOCK, PRESSES - len(t.times))):
                    t.timed()

        extra = " ".join("%s=%s" % (k, os.environ[k]) for k in sorted(os.environ)
                         if k.startswith("QT_QPA_UPDATE"))
        print("load average %s" % " ".join("%.2f" % v for v in os.getloadavg()))
        print("| window | presses | median ms | p95 ms | max ms |%s" % (" " + extra if extra else ""))
        print("|---|---|---|---|---|")
        for t in targets:
            print("| %s | %d | %.2f | %.2f | %.2f |" % (t.name, len(t.times), statistics.median(t.times),
                                                      pct(t.times, 0.95), max(t.times)))
        for t in targets:
            if t.probe:
                print_hops(t.name, probe_rounds(t.probe))
    finally:
        for p in procs:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        for service in services:
            service.close()
        # The peer's tmux server outlives its xterm: it is ended here, or
        # every run would leave one behind.
        socket = os.path.join(scratch, "tmux.socket")
        if os.path.exists(socket):
            subprocess.run(["tmux", "-S", socket, "kill-server"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
