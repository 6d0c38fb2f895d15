#!/usr/bin/python3
"""Window start to its first frame in a real X window, the desktop beside
xterm on one Xvfb display managed by openbox, rounds interleaved in one run.

The desktop opens again on a service that already runs with 20 sessions
(idle shells in four project folders, one of them shown), in a private
home. Both programs are timed the same way, from just before their exec:
a watcher on the display sees each new top-level window of the program
created and mapped, and reports each paint into it (the DAMAGE
extension). For xterm the first frame is its first paint that is not one
flat colour (the server's background fill is not a frame). For the
desktop it is the first paint after the window built the first frame that
shows the synced session list (the "list_shown" line of its performance
log, written between building that frame and painting it); its first
paint of any kind (what shows before the list is known) is reported too.

Usage: x_window_first_frame.py [build directory] [rounds]
  (default: build/release, 20 rounds)
Environment: TARV_FRAME_DESKTOPS=before=/path/to/tarv,after=/path/to/tarv
times several desktop programs in the same rounds (to compare two builds
in one run); TARV_FRAME_SESSIONS changes the number of sessions;
TARV_FRAME_STEPS=1 turns the key probe on in each desktop and prints where
its start goes, step by step (its "start.*" and "window.*" stamps beside
what the display saw), and TARV_FRAME_TIMELINE=1 also writes each start's
stamps in order to standard error; TARV_FRAME_WRAPPER runs each desktop
under a command (a profiler: "perf record -g -o out.data --");
TARV_FRAME_SHOT=path.png keeps a picture of the desktop's list frame
(of the last round, taken as it is painted). Needs python3-xlib, xvfb, openbox, xterm. Prints a
Markdown table with the machine's load average."""

import json
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from Xlib import X, display as xdisplay
from Xlib.ext import damage

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import service_harness  # noqa: E402
from desktop_programs import desktop_programs  # noqa: E402
import window_harness  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
SESSIONS = int(os.environ.get("TARV_FRAME_SESSIONS", "20"))
CORE = os.path.join(BUILD, "core", "main", "tarv-core")
DESKTOP = os.path.join(BUILD, "app", "tarv")
LIMIT = 60.0  # seconds a start may take before the run gives up


def ms(t, start):
    return None if t is None else (t - start) * 1000


class Watch:
    """One program's start on the display: when its windows were created,
    mapped and painted, on this process's monotonic clock."""

    def __init__(self, d, pid, stderr=None, marker=None):
        self.d = d
        self.pid = pid
        self.stderr = stderr      # a pipe of the program's standard error
        self.marker = marker      # the line that says the next paint is the frame
        self.err = b""
        self.marked = None        # when the marker was read
        self.windows = {}         # id -> {"created", "mapped", "paints": [t], "damage"}
        self.frame = None         # the first frame's time
        self.first_paint = None
        self.mapped = None
        self.frame_window = None

    def owned(self, wid):
        """Whether a window is the program's (its _NET_WM_PID); None while
        the program has not said."""
        try:
            w = self.d.create_resource_object("window", wid)
            prop = w.get_full_property(self.d.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
        except Exception:
            return False
        if not prop or not prop.value:
            return None
        pid = int(prop.value[0])
        if pid == self.pid:
            return True
        # A program run under a wrapper (a profiler) is the wrapper's child.
        try:
            with open("/proc/%d/stat" % pid) as f:
                return int(f.read().rsplit(")", 1)[1].split()[1]) == self.pid
        except (OSError, ValueError, IndexError):
            return False

    def created(self, wid, t):
        w = self.d.create_resource_object("window", wid)
        try:
            w.change_attributes(event_mask=X.StructureNotifyMask)
            handle = w.damage_create(damage.DamageReportRawRectangles)
        except Exception:
            return
        self.windows[wid] = {"created": t, "mapped": None, "paints": [], "damage": handle}

    def flat(self, wid):
        """Whether the window shows one colour only."""
        w = self.d.create_resource_object("window", wid)
        g = w.get_geometry()
        data = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data
        first = data[0:4]
        return data.count(first) * 4 == len(data) and len(data) % 4 == 0

    def read_stderr(self, t):
        if self.stderr is None:
            return
        try:
            chunk = os.read(self.stderr, 65536)
        except BlockingIOError:
            return
        if not chunk:
            os.close(self.stderr)
            self.stderr = None
            return
        self.err += chunk
        if self.marked is None and self.marker and self.marker in self.err:
            self.marked = t

    def painted(self, wid, t):
        info = self.windows.get(wid)
        if info is None:
            return
        info["paints"].append(t)
        if info.get("mine") is None:
            info["mine"] = self.owned(wid)
        if not info["mine"]:
            return
        if self.first_paint is None:
            self.first_paint = t
            self.mapped = info["mapped"]
        if self.frame is not None:
            return
        if self.marker is not None:
            if self.marked is not None:
                self.frame, self.frame_window = t, wid
        elif not self.flat(wid):
            self.frame, self.frame_window = t, wid

    def run(self, until):
        """Takes the display's events until `until()` or the limit."""
        deadline = time.monotonic() + LIMIT
        fd = self.d.fileno()
        while not until():
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            if not self.d.pending_events():
                fds = [fd] + ([self.stderr] if self.stderr is not None else [])
                ready, _, _ = select.select(fds, [], [], min(left, 0.5))
                t = time.monotonic()
                # The program's standard error first: a line written before a
                # paint was asked for is read before that paint's event.
                if self.stderr is not None and self.stderr in ready:
                    self.read_stderr(t)
                if fd not in ready and not self.d.pending_events():
                    continue
            self.read_stderr(time.monotonic())
            while self.d.pending_events():
                # Stamped as taken: an event may have been queued while
                # an answer was awaited, after the batch was read.
                self.event(self.d.next_event(), time.monotonic())
        return True

    def event(self, e, t):
        if e.type == X.CreateNotify:
            self.created(e.window.id, t)
        elif e.type == X.MapNotify:
            info = self.windows.get(e.window.id)
            if info is not None and info["mapped"] is None:
                info["mapped"] = t
        elif e.type == self.d.extension_event.DamageNotify:
            # The marker was written before this paint was asked for: it is
            # in the pipe by now, though the event may have been queued
            # while another answer was awaited.
            self.read_stderr(time.monotonic())
            self.painted(e.drawable.id, t)

    def close(self):
        for info in self.windows.values():
            try:
                self.d.damage_destroy(info["damage"])
            except Exception:
                pass
        self.d.sync()
        if self.stderr is not None:
            os.close(self.stderr)
            self.stderr = None


def end(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def drain(d, seconds):
    """Lets the display settle: events of a program just ended are dropped."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while d.pending_events():
            d.next_event()
        time.sleep(0.01)


def open_sessions(data_dir, env, root):
    """SESSIONS idle shells in four project folders; the last one is the
    one the window shows again."""
    last = None
    for i in range(SESSIONS):
        project = os.path.join(root, "projects", "project-%d" % (i % 4))
        os.makedirs(project, exist_ok=True)
        opened = service_harness.run_cli("rpc", "session.open", json.dumps({
            "caller_id": "first-frame", "request_id": "first-frame-%d" % i, "cwd": project,
            "executable": "/bin/sh", "args": [], "title": "shell %d" % i}),
            data_dir=data_dir, env=env)
        if opened.returncode != 0:
            sys.exit("session.open failed: %s" % opened.stderr.decode(errors="replace"))
        answer = json.loads(opened.stdout)
        last = (project, answer.get("result", answer)["session"])
    return last


def save_shot(d, wid, path):
    """The window's pixels as a PNG file."""
    w = d.create_resource_object("window", wid)
    g = w.get_geometry()
    raw = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data
    rows = bytearray()
    for y in range(g.height):
        rows.append(0)
        line = raw[y * g.width * 4:(y + 1) * g.width * 4]
        for x in range(0, len(line), 4):
            rows += bytes((line[x + 2], line[x + 1], line[x]))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", g.width, g.height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))


def probe_steps(probe, pid, start):
    """The first stamp of each step the desktop process made, in ms after
    `start`, in their order."""
    steps = {}
    if not os.path.exists(probe):
        return steps
    timeline = []
    with open(probe) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and int(parts[2]) == pid:
                at = (int(parts[1]) / 1e9 - start) * 1000
                steps.setdefault(parts[0], at)
                timeline.append((at, parts[0]))
    os.unlink(probe)
    if os.environ.get("TARV_FRAME_TIMELINE"):
        sys.stderr.write(" ".join("%s@%.1f" % (k, at) for at, k in timeline if at < 400) + "\n")
    return steps


def start_desktop(d, program, env, data_dir, cwd, shot=None, probe=None):
    r, w = os.pipe()
    os.set_blocking(r, False)
    if probe:
        env = dict(env, TARV_KEY_PROBE=probe)
    start = time.monotonic()
    wrapper = os.environ.get("TARV_FRAME_WRAPPER", "").split()
    proc = subprocess.Popen(wrapper + [program], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=w)
    os.close(w)
    watch = Watch(d, proc.pid, stderr=r, marker=b'"event":"list_shown"')
    try:
        if not watch.run(lambda: watch.frame is not None):
            sys.stderr.write(watch.err.decode(errors="replace")[-4000:])
            sys.exit("%s: no frame with the session list" % program)
        if shot:
            save_shot(d, watch.frame_window, shot)
    finally:
        watch.close()
        end(proc)
    out = {"mapped": ms(watch.mapped, start), "first_paint": ms(watch.first_paint, start),
           "marked": ms(watch.marked, start), "frame": ms(watch.frame, start)}
    if probe:
        out["steps"] = probe_steps(probe, proc.pid, start)
        out["steps"].update({"x.mapped": out["mapped"], "x.first_paint": out["first_paint"],
                             "log.list_shown": out["marked"], "x.list_frame": out["frame"]})
    return out


def print_steps(name, results):
    """Each step's median time after exec, in the order they come."""
    names = {}
    for r in results:
        for k in r.get("steps", {}):
            names.setdefault(k, None)
    rows = []
    for k in names:
        times = [r["steps"][k] for r in results if r.get("steps", {}).get(k) is not None]
        if times:
            rows.append((statistics.median(times), k, len(times)))
    if not rows:
        return
    rows.sort()
    print()
    print("%s: where its start goes (median ms after exec, of %d rounds)" % (name, len(results)))
    print("| step | at ms | since the step before |")
    print("|---|---|---|")
    previous = 0.0
    for at, k, _ in rows:
        print("| %s | %.1f | %.1f |" % (k, at, at - previous))
        previous = at


def start_xterm(d, env, cwd):
    start = time.monotonic()
    proc = subprocess.Popen(["xterm"], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    watch = Watch(d, proc.pid)
    try:
        if not watch.run(lambda: watch.frame is not None):
            sys.exit("xterm: no frame")
    finally:
        watch.close()
        end(proc)
    return {"mapped": ms(watch.mapped, start), "first_paint": ms(watch.first_paint, start),
            "marked": None, "frame": ms(watch.frame, start)}


def row(name, results):
    def med(key):
        values = [r[key] for r in results if r[key] is not None]
        return "%.1f" % statistics.median(values) if values else "-"

    frames = sorted(r["frame"] for r in results)
    p90 = frames[min(len(frames) - 1, int(round(0.9 * (len(frames) - 1))))]
    return "| %s | %d | %s | %s | %s | %s | %.1f | %.1f |" % (
        name, len(results), med("mapped"), med("first_paint"), med("marked"), med("frame"), p90,
        frames[0])


def main():
    desktops = desktop_programs("TARV_FRAME_DESKTOPS", DESKTOP)
    for program in [CORE] + [path for _, path in desktops]:
        if not os.access(program, os.X_OK):
            sys.exit("missing %s" % program)
    for tool in ("Xvfb", "openbox", "xterm"):
        if not shutil.which(tool):
            sys.exit("missing %s" % tool)
    scratch = tempfile.mkdtemp(prefix="tarv-x-frame-")
    env = dict(os.environ)
    service_harness.use_private_environment(scratch, env)
    for k in [k for k in env if k.startswith("TARV_")]:
        del env[k]
    for k in ("QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"):
        env.pop(k, None)
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    shown = os.environ.get("TARV_FRAME_SHOT")
    screen = window_harness.Display(scratch, "1920x1080x24")
    env["DISPLAY"] = screen.name
    manager = None
    services = []
    try:
        manager = window_harness.start_window_manager(["openbox"], env, scratch, screen.name)
        d = xdisplay.Display(screen.name)
        if not d.has_extension("DAMAGE"):
            sys.exit("the X server has no DAMAGE")
        d.damage_query_version()
        d.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        d.sync()
        service_harness.CORE = CORE
        setups = []
        for i, (name, program) in enumerate(desktops):
            # A home, data folder and service of its own per desktop program.
            own = os.path.join(scratch, "desktop-%d" % i)
            os.makedirs(own)
            own_env = dict(env)
            service_harness.use_private_environment(own, own_env)
            data = os.path.join(own, "data")
            own_env["TARV_DATA_DIR"] = data
            services.append(service_harness.Service(data_dir=data, env=own_env))
            services[-1].start()
            project, session = open_sessions(data, own_env, own)
            # The window opens again on the last session; told once already
            # that sessions go on after it closes, so it ends at once.
            with open(os.path.join(data, "desktop-view.json"), "w") as f:
                json.dump({"cwd": project, "launch_id": session["launch_id"],
                           "close_background_explained": True}, f)
            run_env = dict(own_env, QT_QPA_PLATFORM="xcb", TARV_PERF_LOG="1")
            setups.append((name, program, run_env, data, project, []))
        xterm = []
        # One round untimed: the caches of the disk and fontconfig are warm
        # for every program alike.
        for rnd in range(ROUNDS + 1):
            for name, program, run_env, data, project, results in setups:
                shot = shown if shown and rnd == ROUNDS else None
                probe = os.path.join(scratch, "probe") if os.environ.get("TARV_FRAME_STEPS") else None
                r = start_desktop(d, program, run_env, data, project, shot, probe)
                if rnd:
                    results.append(r)
                drain(d, 0.3)
            r = start_xterm(d, env, scratch)
            if rnd:
                xterm.append(r)
            drain(d, 0.3)

        print("load average %s; %d sessions; %d rounds" % (
            " ".join("%.2f" % v for v in os.getloadavg()), SESSIONS, ROUNDS))
        print("| window | rounds | mapped, median ms | first paint | list frame built | "
              "first frame (with its list) | p90 | best |")
        print("|---|---|---|---|---|---|---|---|")
        print(row("xterm", xterm))
        base = statistics.median(r["frame"] for r in xterm)
        for name, _, _, _, _, results in setups:
            print(row(name, results))
        for name, _, _, _, _, results in setups:
            print_steps(name, results)
        for name, _, _, _, _, results in setups:
            print("%s / xterm, median first frame: %.2fx" % (
                name, statistics.median(r["frame"] for r in results) / base))
    finally:
        for service in services:
            service_harness.run_cli("rpc", "core.shutdown", json.dumps({"stop_sessions": True}),
                                    data_dir=service.data_dir, env=service.env)
            service.stop()
        if manager is not None:
            manager.terminate()
            manager.wait(timeout=10)
        screen.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
