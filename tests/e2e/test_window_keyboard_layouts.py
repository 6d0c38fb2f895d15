"""The real desktop window under Xvfb, as a new user meets it.

Typing with keyboard layouts beyond US: German umlauts and sharp s, French
dead keys composed by the input method, Russian letters, and characters no
key of the layout has (bound to a spare keycode by xdotool). Keys go in
through XTEST, as a keyboard's do; a program in the selected session reads
them raw and writes down every byte it receives, so the test sees exactly
what reached the terminal.

A window restored from a place larger than the screen it opens on (a
scaled screen) is kept on that screen."""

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
