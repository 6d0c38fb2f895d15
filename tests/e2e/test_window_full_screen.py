"""The real desktop window under Xvfb and a window manager (openbox): F11,
the Linux desktops' full-screen key, puts the window in full screen (the
whole screen, the manager's full-screen state) and takes it out again."""

import os
import shutil
import subprocess

import pytest

from service_harness import wait_until
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import desktop_window, focus_terminal, window_id, x

SCREEN = (1920, 1200)


def geometry(state, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=state["env"],
                         capture_output=True, text=True, timeout=30)
    values = dict(line.split("=", 1) for line in out.stdout.split() if "=" in line)
    return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}


def full_screen_state(state, window):
    """Whether the manager holds the window in its full-screen state."""
    from Xlib import display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        w = d.create_resource_object("window", int(window))
        prop = w.get_full_property(d.intern_atom("_NET_WM_STATE"), 0)
        return bool(prop) and d.intern_atom("_NET_WM_STATE_FULLSCREEN") in prop.value
    finally:
        d.close()


def told(state, window):
    """What a failed step shows: where the window is, the manager's states
    of it, and the end of the window's own log."""
    from Xlib import display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        w = d.create_resource_object("window", int(window))
        prop = w.get_full_property(d.intern_atom("_NET_WM_STATE"), 0)
        states = [d.get_atom_name(a) for a in (prop.value if prop else [])]
    finally:
        d.close()
    try:
        with open(os.path.join(state["root"], "window.log"), errors="replace") as f:
            log = f.read()[-2000:]
    except OSError as e:
        log = str(e)
    return "geometry %s, states %s, window log:\n%s" % (geometry(state, window), states, log)


def covers_the_screen(state, window):
    g = geometry(state, window)
    return (g.get("X"), g.get("Y"), g.get("WIDTH"), g.get("HEIGHT")) == (0, 0) + SCREEN


def test_f11_toggles_full_screen(tmp_path):
    if shutil.which("openbox") is None:
        pytest.skip("openbox is not installed")
    pytest.importorskip("Xlib")
    screen = "%dx%dx24" % SCREEN
    with desktop_window(tmp_path, screen=screen,
                        window_manager=["openbox", "--sm-disable"]) as state:
        shown = window_id(state)
        # Keys reach the window: a probe key typed into its terminal arrived.
        focus_terminal(state)
        before = geometry(state, shown)
        assert not full_screen_state(state, shown), told(state, shown)
        assert not covers_the_screen(state, shown), told(state, shown)

        x(state, "xdotool", "key", "F11")
        assert wait_until(lambda: full_screen_state(state, shown), timeout=30), told(state, shown)
        assert wait_until(lambda: covers_the_screen(state, shown), timeout=30), told(state, shown)

        x(state, "xdotool", "key", "F11")
        assert wait_until(lambda: not full_screen_state(state, shown), timeout=30), \
            told(state, shown)
        assert wait_until(lambda: geometry(state, shown) == before, timeout=30), \
            (before, told(state, shown))
