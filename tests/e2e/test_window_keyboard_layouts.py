"""The real desktop window under Xvfb, as a new user meets it.

Typing with keyboard layouts beyond US: German umlauts and sharp s, French
dead keys composed by the input method, Russian letters, and characters no
key of the layout has (bound by the test to spare keycodes, as a user's
own key binding would be). Keys go in
through XTEST, as a keyboard's do; a program in the selected session reads
them raw and writes down every byte it receives, so the test sees exactly
what reached the terminal.

A window restored from a place larger than the screen it opens on (a
scaled screen) is kept on that screen."""

import contextlib
import ctypes
import shutil
import subprocess

import pytest

from service_harness import CORE, wait_until
from window_harness import DESKTOP, desktop_window, focus_terminal, received, window_id, x

NEEDED = ["Xvfb", "xdotool", "setxkbmap"]

pytestmark = pytest.mark.skipif(
    not CORE or not DESKTOP or any(shutil.which(p) is None for p in NEEDED),
    reason="needs the built tarv and tarv-core, Xvfb, xdotool and setxkbmap")


@pytest.fixture
def window(tmp_path):
    with desktop_window(tmp_path) as state:
        yield state


@contextlib.contextmanager
def spare_keys(state, text):
    """Binds each character of `text` to a keycode the layout leaves empty
    until the block ends, and yields the keysym names xdotool presses them
    by. xdotool's own binding of such a character lasts only a moment, and
    a window busy elsewhere that reads the key after it went finds nothing
    on it; a binding that stays while the keys are read is the one a user
    makes for a character their keyboard lacks."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    for f in (x11.XDisplayKeycodes, x11.XSync, x11.XFree, x11.XCloseDisplay):
        f.argtypes = None
    display = x11.XOpenDisplay(state["env"]["DISPLAY"].encode())
    assert display, "no X display"
    low, high = ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(ctypes.c_void_p(display), ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    per = ctypes.c_int()
    syms = x11.XGetKeyboardMapping(ctypes.c_void_p(display), low.value, count, ctypes.byref(per))
    empty = [low.value + i for i in range(count)
             if all(syms[i * per.value + j] == 0 for j in range(per.value))]
    x11.XFree(syms)
    names = ["U%04X" % ord(ch) for ch in text]
    bound = list(reversed(empty))[:len(names)]
    assert len(bound) == len(names), "too few spare keycodes"

    def bind(code, keysym):
        row = (ctypes.c_ulong * 2)(keysym, keysym)
        x11.XChangeKeyboardMapping(ctypes.c_void_p(display), code, 2, row, 1)

    try:
        for code, name in zip(bound, names):
            bind(code, x11.XStringToKeysym(name.encode()))
        x11.XSync(ctypes.c_void_p(display), 0)
        yield names
    finally:
        for code in bound:
            bind(code, 0)
        x11.XSync(ctypes.c_void_p(display), 0)
        x11.XCloseDisplay(ctypes.c_void_p(display))


def typed(state, layout, *keys):
    """Sets the layout, types a marker in it, then the keys (xdotool key
    names; ("type", text) for text its layout has; ("spare", text) for
    characters it lacks) between markers; returns the bytes after the marker once the
    closing marker arrived."""
    x(state, "setxkbmap", layout)
    start = len(received(state))
    with contextlib.ExitStack() as bindings:
        # The markers too: the Russian layout has no brackets.
        opening, closing = bindings.enter_context(spare_keys(state, "[]"))
        x(state, "xdotool", "key", "--delay", "20", opening)
        # A character Qt's own compose makes reaches the window as soon as
        # its last key is read, ahead of keys read with it that still wait
        # to be delivered: the marker is in before the keys follow.
        assert wait_until(lambda: b"[" in received(state)[start:], timeout=30), received(state)
        for k in keys:
            if isinstance(k, tuple) and k[0] == "spare":
                names = bindings.enter_context(spare_keys(state, k[1]))
                x(state, "xdotool", "key", "--delay", "30", *names)
            elif isinstance(k, tuple):
                x(state, "xdotool", "type", "--delay", "30", k[1])
            else:
                x(state, "xdotool", "key", "--delay", "30", *k.split())
        x(state, "xdotool", "key", "--delay", "20", closing)
        assert wait_until(lambda: b"]" in received(state)[start:], timeout=30), received(state)
    got = received(state)[start:]
    return got[got.index(b"[") + 1:got.index(b"]")].decode("utf-8", "replace")


def test_each_layouts_characters_reach_the_terminal_whole(window):
    focus_terminal(window)
    assert typed(window, "de", ("type", "Xöäüß-"), ("spare", "é"), ("type", "-"), ("spare", "中"),
                 ("type", "Y")) == "Xöäüß-é-中Y"
    assert typed(window, "de", "odiaeresis shift+adiaeresis ssharp EuroSign") == "öÄß€"
    # French: a dead circumflex and diaeresis composed with e and i, each
    # the first thing typed after its marker (see `typed`).
    assert typed(window, "fr", "dead_circumflex e a") == "êa"
    assert typed(window, "fr", "dead_diaeresis i eacute") == "ïé"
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
