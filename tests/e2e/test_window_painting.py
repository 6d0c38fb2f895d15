"""The real desktop window under Xvfb and a window manager (openbox) paints
what it shows into the window, with the server's shared memory and
without it: its colours as the terminal's program asked, every pixel of a
grown window painted, typed text painted as it comes back, at a whole and
a fractional scale."""

import os
import subprocess

import pytest

from service_harness import wait_until
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import desktop_window, focus_terminal, reading_program, window_id, x

# A steady cursor and a row of twelve red cells, then a red cell for every
# byte it reads (but the harness's probe key).
ECHOING_READER = reading_program(start=r"""
os.write(1, b"\x1b[2 q\x1b[41m" + b" " * 12 + b"\x1b[0m\r\n")
""", each_read=r"""
typed = data.replace(b"@", b"")
if typed:
    os.write(1, b"\x1b[41m" + b" " * len(typed) + b"\x1b[0m")
""")

# A server that shares no memory with the window (as one on another machine
# would not): it sees none of the window's segments.
SERVER_APART = ["unshare", "--ipc"]

# What the root shows where a window paints nothing: no theme has it.
ROOT_COLOUR = (0xff, 0x00, 0xff)


def paint_root(env):
    from Xlib import display
    d = display.Display(env["DISPLAY"])
    try:
        root = d.screen().root
        root.change_attributes(background_pixel=0xff00ff)
        root.clear_area()
        d.sync()
    finally:
        d.close()


def pixels(state, window):
    """The window's pixels: (width, height, bytes of b, g, r, x per pixel)."""
    from Xlib import X, display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        w = d.create_resource_object("window", int(window))
        g = w.get_geometry()
        raw = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data
    finally:
        d.close()
    return g.width, g.height, bytes(raw)


def cover_and_uncover(state, window):
    """Lays a window over it and takes it away: what it showed is exposed."""
    from Xlib import X, display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        root = d.screen().root
        w = d.create_resource_object("window", int(window))
        g = w.get_geometry()
        at = w.translate_coords(root, 0, 0)
        cover = root.create_window(-at.x, -at.y, g.width, g.height, 0, d.screen().root_depth,
                                   X.InputOutput, X.CopyFromParent, override_redirect=True,
                                   background_pixel=0x00ff00)
        cover.map()
        d.sync()
        cover.destroy()
        d.sync()
    finally:
        d.close()


def count(raw, test):
    return sum(1 for b, g, r in zip(raw[0::4], raw[1::4], raw[2::4]) if test(r, g, b))


def reddish(r, g, b):
    return r > 140 and g < 100 and b < 100


def unpainted(r, g, b):
    return (r, g, b) == ROOT_COLOUR


RED_ROW = 12 * 6 * 10  # twelve cells, each well over 6 by 10 pixels


@pytest.mark.parametrize("wrapper,scale", [([], None), (SERVER_APART, None), ([], 1.5)],
                         ids=["shm", "no-shm", "shm-scaled"])
def test_window_paints_its_frames(tmp_path, wrapper, scale):
    if wrapper and subprocess.run(wrapper + ["true"], capture_output=True).returncode != 0:
        pytest.skip("this machine cannot start a server apart (%s)" % " ".join(wrapper))
    screen = "1920x1200x24"
    with desktop_window(tmp_path, screen=screen, scale=scale,
                        window_manager=["openbox", "--sm-disable"], reader_source=ECHOING_READER,
                        display_wrapper=wrapper) as state:
        paint_root(state["env"])
        window = window_id(state)
        focus_terminal(state)

        # Twelve red cells: red where the program asked for it, in the
        # server's byte order (a swapped order shows them blue), and all of
        # the window painted.
        def red_row_shown():
            raw = pixels(state, window)[2]
            return count(raw, reddish) >= RED_ROW and count(raw, unpainted) == 0

        assert wait_until(red_row_shown, timeout=60, step=0.2)

        # What typing brings back is painted, key by key, and stays: seven
        # more red cells.
        cell = count(pixels(state, window)[2], reddish) / 12
        x(state, "xdotool", "type", "--delay", "0", "painted")
        assert wait_until(lambda: b"painted" in open(state["received"], "rb").read(), timeout=30)
        assert wait_until(lambda: count(pixels(state, window)[2], reddish) >= 18.5 * cell,
                          timeout=30, step=0.1)

        # An exposed window shows the same frame again, whichever of its
        # images the last painting went to.
        shown = pixels(state, window)
        cover_and_uncover(state, window)
        assert wait_until(lambda: pixels(state, window) == shown, timeout=30, step=0.1)

        # A grown window is painted whole: nothing of the root shows through.
        x(state, "xdotool", "windowsize", "--sync", window, "1500", "1000")

        def grown_and_painted():
            width, height, raw = pixels(state, window)
            return (width, height) == (1500, 1000) and count(raw, unpainted) == 0 \
                and count(raw, reddish) >= 18.5 * cell

        assert wait_until(grown_and_painted, timeout=60, step=0.2), \
            open(os.path.join(state["root"], "window.log"), errors="replace").read()[-2000:]
