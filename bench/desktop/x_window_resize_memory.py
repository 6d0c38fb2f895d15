#!/usr/bin/python3
"""What resizing costs a real X window's memory, the desktop beside xterm
in one run: each window on its own Xvfb display with openbox is resized
3,000 times (a new width and height each time, as a drag gives, with the
server's round trip between steps), its RSS read from /proc before, at
its peak (sampled every 100 resizes), right after and after 10 s idle.
The desktop runs with the X server's shared memory (MIT-SHM) and without
(QT_XCB_NO_MITSHM=1).

Usage: x_window_resize_memory.py [build directory] [resizes]
  (default: build/release, 3000)
Needs python3-xlib, xvfb, openbox, xdotool, xterm. Prints a Markdown table
with the machine's load average."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import display as xdisplay

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
RESIZES = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
os.environ.setdefault("TARV_CORE", os.path.join(BUILD, "core", "main", "tarv-core"))
os.environ.setdefault("TARV_DESKTOP", os.path.join(BUILD, "app", "tarv"))
import window_harness  # noqa: E402

IDLE_SECONDS = 10
OPENBOX = ["openbox", "--sm-disable"]


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def sizes(n):
    """Widths and heights a drag would give, none twice in a row."""
    for i in range(n):
        yield 700 + (i * 37) % 560, 450 + (i * 53) % 330


def resize_run(display_name, window, pid):
    """Resizes `window` RESIZES times; the RSS figures of `pid` (MB)."""
    d = xdisplay.Display(display_name)
    try:
        win = d.create_resource_object("window", window)
        time.sleep(2)  # the first frames and the list are painted
        before = rss_mb(pid)
        peak = before
        for i, (w, h) in enumerate(sizes(RESIZES)):
            win.configure(width=w, height=h)
            d.sync()
            # The window hears each size before the next, as under a drag.
            time.sleep(0.004)
            if i % 100 == 99:
                peak = max(peak, rss_mb(pid))
        win.configure(width=1000, height=700)
        d.sync()
        time.sleep(0.3)
        after = rss_mb(pid)
        peak = max(peak, after)
        time.sleep(IDLE_SECONDS)
        return before, peak, after, rss_mb(pid)
    finally:
        d.close()


def desktop_run(extra_env):
    root = tempfile.mkdtemp(prefix="tarv-resize-")
    saved = {k: os.environ.get(k) for k in extra_env}
    os.environ.update(extra_env)
    try:
        with window_harness.desktop_window(root, window_manager=OPENBOX) as state:
            window = int(window_harness.window_id(state))
            return resize_run(state["env"]["DISPLAY"], window, state["desktop"].pid)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        shutil.rmtree(root, ignore_errors=True)


def xterm_run():
    root = tempfile.mkdtemp(prefix="xterm-resize-")
    display = window_harness.Display(root)
    env = dict(os.environ, DISPLAY=display.name)
    manager = window_harness.start_window_manager(OPENBOX, env, root, display.name)
    term = subprocess.Popen(["xterm", "-e", "cat"], env=env)
    try:
        deadline = time.monotonic() + 30
        window = None
        while window is None and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(term.pid)],
                                   env=env, capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.split():
                window = int(found.stdout.split()[0])
            else:
                time.sleep(0.1)
        return resize_run(display.name, window, term.pid)
    finally:
        term.terminate()
        term.wait(timeout=10)
        manager.terminate()
        manager.wait(timeout=10)
        display.close()
        shutil.rmtree(root, ignore_errors=True)


def main():
    rows = [("tarv (MIT-SHM)", desktop_run({})),
            ("tarv (no MIT-SHM)", desktop_run({"QT_XCB_NO_MITSHM": "1"})),
            ("xterm", xterm_run())]
    print("%d resizes in a real X window (Xvfb, openbox); load average %.1f" % (
        RESIZES, os.getloadavg()[0]))
    print()
    print("| window | RSS before | peak | right after | %d s idle (MB) |" % IDLE_SECONDS)
    print("|---|---|---|---|---|")
    for name, (before, peak, after, idle) in rows:
        print("| %s | %.1f | %.1f | %.1f | %.1f |" % (name, before, peak, after, idle))


if __name__ == "__main__":
    main()
