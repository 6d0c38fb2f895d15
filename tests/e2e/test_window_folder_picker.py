"""The folder picker of the real desktop window under Xvfb, with no desktop
portal running: Ctrl+Shift+N (add a project folder) opens Qt's own folder
dialog, painted (not a black rectangle) and in Chinese, on a bare display
and under a window manager (openbox), where it is stacked above the window
it belongs to."""

import re
import shutil
import subprocess
import time

import pytest

from service_harness import wait_until
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import desktop_window, window_id, x

CJK = re.compile("[\u4e00-\u9fff]")


def visible_windows(state):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                            str(state["desktop"].pid)], env=state["env"], capture_output=True,
                           timeout=30, text=True)
    return found.stdout.split()


def window_name(state, window):
    out = subprocess.run(["xdotool", "getwindowname", window], env=state["env"],
                         capture_output=True, timeout=30)
    return out.stdout.decode("utf-8", "replace").strip()


def painted_colours(state, window):
    """How many distinct colours the window's pixels hold now."""
    from Xlib import X, display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        w = d.create_resource_object("window", int(window))
        geometry = w.get_geometry()
        image = w.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff)
        data = image.data
        return len({data[i:i + 4] for i in range(0, len(data), 4 * 7)})
    finally:
        d.close()


def stacking(state):
    """The client windows bottom to top, as the window manager lists them."""
    from Xlib import display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        root = d.screen().root
        prop = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST_STACKING"), 0)
        return [str(w) for w in prop.value] if prop else []
    finally:
        d.close()


@pytest.mark.parametrize("manager", [None, "openbox"])
def test_the_folder_picker_shows_painted_and_in_chinese(tmp_path, monkeypatch, manager):
    if manager and shutil.which(manager) is None:
        pytest.skip("%s is not installed" % manager)
    pytest.importorskip("Xlib")
    # No session bus: no portal answers, so the window falls back to Qt's own dialog.
    monkeypatch.delenv("DBUS_SESSION_BUS_ADDRESS", raising=False)
    command = [manager, "--sm-disable"] if manager else None
    with desktop_window(tmp_path, window_manager=command) as state:
        main = window_id(state)
        x(state, "xdotool", "windowfocus", "--sync", main)
        x(state, "setxkbmap", "us")

        # The shortcut works once the window has connected; asked again
        # until a dialog shows.
        def dialog():
            others = [w for w in visible_windows(state) if w != main]
            if others:
                return others[0]
            x(state, "xdotool", "key", "ctrl+shift+n")
            time.sleep(0.5)
            others = [w for w in visible_windows(state) if w != main]
            return others[0] if others else None

        picker = wait_until(dialog, timeout=60, step=0.5)
        assert picker, open(tmp_path / "window.log").read()
        name = window_name(state, picker)
        assert CJK.search(name), name
        # Painted: a dialog of widgets has many colours, a black or blank
        # rectangle one.
        assert wait_until(lambda: painted_colours(state, picker) > 8, timeout=20), \
            painted_colours(state, picker)
        if manager:
            order = stacking(state)
            assert picker in order and main in order, order
            assert order.index(picker) > order.index(main), order
        print("picker %r with %s: %d colours" % (name, manager or "no window manager",
                                                   painted_colours(state, picker)))
