"""The real desktop window on Qt's Wayland platform, under a headless
Weston with no X server anywhere: the window maps, paints and shows a live
session. The session's program paints a block in a colour nothing else on
the screen has; Weston's screenshooter takes the screen until that colour
is there.

Skips with a line naming what is missing where Weston, its screenshooter
or Qt's Wayland platform is not installed (scripts/packages.txt has them)."""

import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

import pytest

from service_harness import CORE, Service, private_environment, run_cli, wait_until

DESKTOP = os.environ.get("TARV_DESKTOP", "")
WAYLAND_PLUGIN = glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so")
MARK = (18, 171, 52)

pytestmark = [
    pytest.mark.skipif(not CORE or not DESKTOP, reason="needs the built tarv and tarv-core"),
    pytest.mark.skipif(shutil.which("weston") is None or shutil.which("weston-screenshooter") is None,
                       reason="weston is not installed (Debian package weston)"),
    pytest.mark.skipif(not WAYLAND_PLUGIN,
                       reason="Qt's Wayland platform is not installed (Debian package qt6-wayland)"),
]

# Paints rows in the mark colour, then keeps the terminal open.
PAINTER = r"""
import sys, time
for _ in range(4):
    sys.stdout.write("\033[48;2;%d;%d;%dm" % (18, 171, 52) + " " * 30 + "\033[0m\r\n")
sys.stdout.write("live\r\n")
sys.stdout.flush()
sys.stdin.read()
"""


def png_pixels(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        previous = line
    return width, height, rows, step


def screen(root, env):
    """The newest screenshot's colour counts: {(r, g, b): pixels}."""
    shots = os.path.join(root, "shots")
    os.makedirs(shots, exist_ok=True)
    for old in glob.glob(os.path.join(shots, "*.png")):
        os.remove(old)
    taken = subprocess.run(["weston-screenshooter"], cwd=shots, env=env, capture_output=True,
                           timeout=60)
    files = glob.glob(os.path.join(shots, "*.png"))
    if taken.returncode != 0 or not files:
        return {}
    width, _, rows, step = png_pixels(files[0])
    counts = {}
    for line in rows:
        for x in range(0, width * step, step * 3):
            key = (line[x], line[x + 1], line[x + 2])
            counts[key] = counts.get(key, 0) + 1
    return counts


def test_the_window_maps_paints_and_shows_a_live_session_on_wayland(tmp_path):
    root = str(tmp_path)
    env = dict(os.environ, **private_environment(root))
    for name in ("DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                 "QT_SCALE_FACTOR"):
        env.pop(name, None)
    data_dir = os.path.join(root, "data")
    os.makedirs(data_dir, mode=0o700)
    project = os.path.join(root, "project")
    os.makedirs(project)
    env["TARV_DATA_DIR"] = data_dir
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    socket = "tarv-wayland-%d" % os.getpid()
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--use-pixman", "--no-config", "--debug",
         "--socket=" + socket, "--width=1280", "--height=800"], env=env,
        stdout=subprocess.DEVNULL, stderr=open(os.path.join(root, "weston.log"), "wb"))
    service = Service(data_dir, env=env).start()
    desktop = None
    try:
        assert wait_until(lambda: os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"], socket)),
                          timeout=60), open(os.path.join(root, "weston.log")).read()
        env["WAYLAND_DISPLAY"] = socket
        painter = os.path.join(root, "painter.py")
        with open(painter, "w") as f:
            f.write(PAINTER)
        opened = run_cli("rpc", "session.open", json.dumps({
            "caller_id": "wayland", "request_id": "wayland-painter", "cwd": project,
            "executable": sys.executable, "args": [painter], "title": "painter"}),
            data_dir=data_dir, env=env)
        assert opened.returncode == 0, opened.stderr
        answer = json.loads(opened.stdout)
        session = answer.get("result", answer)["session"]
        with open(os.path.join(data_dir, "desktop-view.json"), "w") as f:
            json.dump({"launch_id": session["launch_id"]}, f)
        log_path = os.path.join(root, "window.log")
        with open(log_path, "wb") as log:
            desktop = subprocess.Popen([DESKTOP, "--cwd", project], env=env, stdout=log,
                                       stderr=log)
        seen = {}

        def session_shown():
            assert desktop.poll() is None, open(log_path).read()
            seen.clear()
            seen.update(screen(root, env))
            return seen.get(MARK, 0) > 50

        assert wait_until(session_shown, timeout=180, step=1.0), \
            "the session's colour never showed; %d colours on screen\n%s" % (
                len(seen), open(log_path).read())
        # A painted window: many colours, not a mapped empty surface.
        assert len(seen) > 20, len(seen)
    finally:
        if desktop is not None:
            desktop.terminate()
            try:
                desktop.wait(timeout=30)
            except subprocess.TimeoutExpired:
                desktop.kill()
                desktop.wait()
        run_cli("rpc", "core.shutdown", json.dumps({"stop_sessions": True}), data_dir=data_dir,
                env=env)
        service.stop()
        weston.terminate()
        try:
            weston.wait(timeout=20)
        except subprocess.TimeoutExpired:
            weston.kill()
            weston.wait()
