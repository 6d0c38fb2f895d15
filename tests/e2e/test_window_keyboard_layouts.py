"""The real desktop window under Xvfb, as a new user meets it.

Typing with keyboard layouts beyond US: German umlauts and sharp s, French
dead keys composed by the input method, Russian letters, and characters no
key of the layout has (bound to a spare keycode by xdotool). Keys go in
through XTEST, as a keyboard's do; a program in the selected session reads
them raw and writes down every byte it receives, so the test sees exactly
what reached the terminal.

A window restored from a place larger than the screen it opens on (a
scaled screen) is kept on that screen."""

import contextlib
import json
import os
import shutil
import subprocess
import sys
import time

import pytest

from service_harness import CORE, Service, run_cli, wait_until

DESKTOP = os.environ.get("TARV_DESKTOP", "")
NEEDED = ["Xvfb", "xdotool", "setxkbmap"]

pytestmark = pytest.mark.skipif(
    not CORE or not DESKTOP or any(shutil.which(p) is None for p in NEEDED),
    reason="needs the built tarv and tarv-core, Xvfb, xdotool and setxkbmap")

# Reads the terminal raw (no echo, no line editing) and keeps every byte.
READER = r"""
import os, sys, tty
tty.setraw(0)
with open(sys.argv[1], "ab", buffering=0) as out:
    while True:
        data = os.read(0, 4096)
        if not data:
            break
        out.write(data)
"""


class Display:
    """A private Xvfb display; its number is the one the server picked."""

    def __init__(self, root, screen="1280x800x24"):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
             "-auth", "/dev/null"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(root, "xvfb.log"), "wb"))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        assert number, "Xvfb did not start"
        self.name = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def window_manager_ready(display_name):
    """Whether a window manager has announced itself on the display's root."""
    from Xlib import display
    d = display.Display(display_name)
    try:
        prop = d.screen().root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), 0)
        return bool(prop and prop.value)
    finally:
        d.close()


@contextlib.contextmanager
def desktop_window(root, screen="1280x800x24", scale=None, place=None, window_manager=None):
    """The window on a private display and service, showing a session whose
    program writes down every byte it reads; `place` is the window's saved
    place, written before it opens; `window_manager` (a command) runs on the
    display before the window opens."""
    root = str(root)
    data_dir = os.path.join(root, "data")
    os.makedirs(data_dir, mode=0o700)
    project = os.path.join(root, "project")
    os.makedirs(project)
    received = os.path.join(root, "received")
    open(received, "wb").close()
    env = dict(os.environ)
    env["TARV_DATA_DIR"] = data_dir
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    for name in ("QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"):
        env.pop(name, None)
    if scale:
        env["QT_SCALE_FACTOR"] = str(scale)
    service = Service(data_dir, env=env).start()
    display = Display(root, screen)
    env["DISPLAY"] = display.name
    env["QT_QPA_PLATFORM"] = "xcb"
    manager = None
    if window_manager:
        manager = subprocess.Popen(window_manager, env=env, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(root, "manager.log"), "wb"))
        # A window mapped while the manager is still taking the display over
        # is never managed, and stays unmapped: open it once the manager says
        # it runs.
        assert wait_until(lambda: window_manager_ready(display.name), timeout=60), \
            "the window manager never took the display"
    reader = os.path.join(root, "reader.py")
    with open(reader, "w") as f:
        f.write(READER)
    desktop = None
    try:
        opened = run_cli("rpc", "session.open", json.dumps({
            "caller_id": "layouts", "request_id": "layouts-reader", "cwd": project,
            "executable": sys.executable, "args": [reader, received], "title": "reader"}),
            data_dir=data_dir, env=env)
        assert opened.returncode == 0, opened.stderr
        answer = json.loads(opened.stdout)
        session = answer.get("result", answer)["session"]
        with open(os.path.join(data_dir, "desktop-view.json"), "w") as f:
            json.dump({"launch_id": session["launch_id"]}, f)
        if place is not None:
            with open(os.path.join(data_dir, "desktop-window.json"), "w") as f:
                json.dump(place, f)
        log = open(os.path.join(root, "window.log"), "wb")
        desktop = subprocess.Popen([DESKTOP, "--cwd", project], env=env, stdout=log, stderr=log)
        log.close()
        yield {"env": env, "received": received, "desktop": desktop, "root": root}
    finally:
        if desktop is not None:
            desktop.terminate()
            try:
                desktop.wait(timeout=20)
            except subprocess.TimeoutExpired:
                desktop.kill()
                desktop.wait()
        if manager is not None:
            manager.terminate()
            manager.wait(timeout=10)
        display.close()
        # The sessions go with the service: their holders would outlive it.
        run_cli("rpc", "core.shutdown", json.dumps({"stop_sessions": True}),
                data_dir=data_dir, env=env)
        service.stop()


@pytest.fixture
def window(tmp_path):
    with desktop_window(tmp_path) as state:
        yield state


def x(state, *args):
    subprocess.run(list(args), env=state["env"], check=True, timeout=30, capture_output=True)


def received(state):
    with open(state["received"], "rb") as f:
        return f.read()


def window_id(state):
    # The limit only bounds a hang: a window starting on a machine with
    # every core busy took more than a minute to show.
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                            str(state["desktop"].pid)], env=state["env"], capture_output=True,
                           timeout=240, text=True)
    assert found.returncode == 0, open(os.path.join(state["root"], "window.log")).read()
    return found.stdout.split()[0]


def focus_terminal(state):
    """Waits for the window and gives it the keyboard; then sends a probe
    key until the program has read it, so the terminal is known to take
    keys before the text under test is typed."""
    x(state, "xdotool", "windowfocus", "--sync", window_id(state))
    x(state, "setxkbmap", "us")

    def probe_arrived():
        if b"@" in received(state):
            return True
        x(state, "xdotool", "key", "at")
        return wait_until(lambda: b"@" in received(state), timeout=1.0)

    assert wait_until(probe_arrived, timeout=60, step=0.1), received(state)


def typed(state, layout, *keys):
    """Sets the layout, types a marker in it, then the keys (xdotool key
    names, or ("type", text) for text); returns the bytes after the marker
    once the closing marker arrived."""
    x(state, "setxkbmap", layout)
    start = len(received(state))
    x(state, "xdotool", "key", "--delay", "20", "bracketleft")
    for k in keys:
        if isinstance(k, tuple):
            # A character the layout lacks is typed through a keycode that
            # xdotool binds for it and unbinds after the delay: a slow
            # window (a sanitized build on a busy machine) must still find
            # the binding when it reads the key.
            x(state, "xdotool", "type", "--delay", "150", k[1])
        else:
            x(state, "xdotool", "key", "--delay", "30", *k.split())
    x(state, "xdotool", "key", "--delay", "20", "bracketright")
    assert wait_until(lambda: b"]" in received(state)[start:], timeout=30), received(state)
    got = received(state)[start:]
    return got[got.index(b"[") + 1:got.index(b"]")].decode("utf-8", "replace")


def test_each_layouts_characters_reach_the_terminal_whole(window):
    focus_terminal(window)
    assert typed(window, "de", ("type", "Xöäüß-é-中Y")) == "Xöäüß-é-中Y"
    assert typed(window, "de", "odiaeresis shift+adiaeresis ssharp EuroSign") == "öÄß€"
    # French: a dead circumflex and diaeresis composed with e and i.
    assert typed(window, "fr", "a dead_circumflex e dead_diaeresis i eacute") == "aêïé"
    assert typed(window, "ru", "Cyrillic_shorti Cyrillic_tse Cyrillic_u", ("type", "Привет")) == \
        "йцуПривет"


def test_a_restored_window_larger_than_its_scaled_screen_is_kept_on_it(tmp_path):
    # Saved at 2400 x 1400 on a larger screen; opened at scale 2 on a
    # 3200 x 2000 screen, which holds 1600 x 1000 of the window's units.
    place = {"state": "windowed", "bounds": [100, 80, 2400, 1400], "display": None}
    with desktop_window(tmp_path, screen="3200x2000x24", scale=2, place=place) as state:
        shown = window_id(state)

        def geometry():
            out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", shown],
                                 env=state["env"], capture_output=True, text=True, timeout=30)
            values = dict(line.split("=", 1) for line in out.stdout.split() if "=" in line)
            return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

        got = wait_until(lambda: geometry() if geometry().get("WIDTH") else None, timeout=30)
        assert got, "no window geometry"
        assert got["WIDTH"] <= 3200 and got["HEIGHT"] <= 2000, got
        assert got["X"] >= 0 and got["Y"] >= 0, got
        assert got["X"] + got["WIDTH"] <= 3200 and got["Y"] + got["HEIGHT"] <= 2000, got
