"""The real desktop window on Qt's Wayland platform, under a headless
Weston with no X server anywhere: the window maps, paints and shows a live
session. The session's program paints a block in a colour nothing else on
the screen has; Weston's screenshooter takes the screen until that colour
is there. The same window then opens on X11 (Xvfb, whose screen is read
from its frame-buffer file): the session's block and the line under it
look the same on both, within a small tolerance.

Skips with a line naming what is missing where Weston, its screenshooter
or Qt's Wayland platform is not installed (scripts/packages.txt has them);
the comparison with X11 skips where Xvfb is not installed."""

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


def weston_shot(root, env):
    """A screenshot through Weston's screenshooter as RGB rows, or None."""
    shots = os.path.join(root, "shots")
    os.makedirs(shots, exist_ok=True)
    for old in glob.glob(os.path.join(shots, "*.png")):
        os.remove(old)
    taken = subprocess.run(["weston-screenshooter"], cwd=shots, env=env, capture_output=True,
                           timeout=60)
    files = glob.glob(os.path.join(shots, "*.png"))
    if taken.returncode != 0 or not files:
        return None
    width, _, rows, step = png_pixels(files[0])
    return [[tuple(line[x:x + 3]) for x in range(0, width * step, step)] for line in rows]


def xvfb_shot(fb_file):
    """The Xvfb screen as RGB rows, read from its frame-buffer file (XWD
    format: a big-endian header, the colour map, then the pixels)."""
    with open(fb_file, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits, stride, ncolors = fields[7], fields[11], fields[12], fields[19]
    masks = fields[14:17]
    assert bits == 32 and masks == (0xFF0000, 0xFF00, 0xFF), fields
    at = header_size + ncolors * 12
    order = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        words = struct.unpack_from(order + "%dI" % width, data, at + y * stride)
        rows.append([((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF) for w in words])
    return rows


def colour_counts(rows, every=3):
    counts = {}
    for line in rows or []:
        for pixel in line[::every]:
            counts[pixel] = counts.get(pixel, 0) + 1
    return counts


def marked_area(rows):
    """The session's block and the line under it: the block's bounding box,
    extended down by half its height (its four rows, then "live")."""
    xs, ys = [], []
    for y, line in enumerate(rows):
        for x, pixel in enumerate(line):
            if pixel == MARK:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    left, right, top, bottom = min(xs), max(xs) + 1, min(ys), max(ys) + 1
    bottom = min(len(rows), bottom + (bottom - top) // 2)
    return [line[left:right] for line in rows[top:bottom]]


def differing_share(a, b, tolerance=40):
    """The share of pixels whose channels differ by more than `tolerance`."""
    total = differing = 0
    for line_a, line_b in zip(a, b):
        for pa, pb in zip(line_a, line_b):
            total += 1
            differing += max(abs(pa[i] - pb[i]) for i in range(3)) > tolerance
    return differing / max(total, 1)


def stop(process, timeout=30):
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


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
        # The window opens on the project showing the painter; "--cwd"
        # would open a new session there.
        with open(os.path.join(data_dir, "desktop-view.json"), "w") as f:
            json.dump({"cwd": project, "launch_id": session["launch_id"]}, f)
        log_path = os.path.join(root, "window.log")
        with open(log_path, "wb") as log:
            desktop = subprocess.Popen([DESKTOP], env=env, stdout=log,
                                       stderr=log)
        shot = {}

        def session_shown(take):
            assert desktop.poll() is None, open(log_path).read()
            shot["rows"] = take()
            shot["seen"] = colour_counts(shot["rows"])
            return shot["seen"].get(MARK, 0) > 50

        assert wait_until(lambda: session_shown(lambda: weston_shot(root, env)), timeout=180,
                          step=1.0), \
            "the session's colour never showed; %d colours on screen\n%s" % (
                len(shot.get("seen", {})), open(log_path).read())
        # A painted window: many colours, not a mapped empty surface.
        assert len(shot["seen"]) > 20, len(shot["seen"])
        on_wayland = marked_area(shot["rows"])
        stop(desktop)
        desktop = None
        stop(weston, timeout=20)

        if shutil.which("Xvfb") is None:
            pytest.skip("Xvfb is not installed (Debian package xvfb): no X11 picture to compare")
        # The same window on X11, with the same screen size.
        fb_dir = os.path.join(root, "fb")
        os.makedirs(fb_dir)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-fbdir", fb_dir,
             "-nolisten", "tcp", "-auth", "/dev/null"], pass_fds=(write_end,),
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(root, "xvfb.log"), "wb"))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        assert number, "Xvfb did not start"
        x11 = dict(env, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb")
        x11.pop("WAYLAND_DISPLAY", None)
        try:
            with open(log_path, "wb") as log:
                desktop = subprocess.Popen([DESKTOP], env=x11, stdout=log,
                                           stderr=log)
            fb_file = os.path.join(fb_dir, "Xvfb_screen0")
            assert wait_until(lambda: session_shown(lambda: xvfb_shot(fb_file)), timeout=180,
                              step=1.0), open(log_path).read()
            on_x11 = marked_area(shot["rows"])
        finally:
            if desktop is not None:
                stop(desktop)
                desktop = None
            stop(xvfb)
        # The same terminal cells at the same size, drawn alike.
        assert on_wayland and on_x11
        assert (len(on_wayland[0]), len(on_wayland)) == (len(on_x11[0]), len(on_x11))
        share = differing_share(on_wayland, on_x11)
        assert share < 0.03, "%.1f%% of the session's pixels differ" % (share * 100)
    finally:
        if desktop is not None:
            stop(desktop)
        run_cli("rpc", "core.shutdown", json.dumps({"stop_sessions": True}), data_dir=data_dir,
                env=env)
        service.stop()
        if weston.poll() is None:
            stop(weston, timeout=20)
