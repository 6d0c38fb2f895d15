"""Chinese typed through IBus pinyin into a terminal of the real desktop
window under Xvfb. A private IBus (daemon, its candidate panel and the
libpinyin engine) runs on a private session bus; keys go in through XTEST
as a keyboard's do, the input method composes them in the window and
commits the characters, which the session's program writes down byte for
byte. The candidate window opens at the terminal's caret, and follows it
when the caret moves."""

import contextlib
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import zlib

import pytest

from service_harness import CORE, wait_until
from window_harness import (DESKTOP, desktop_window, focus_terminal, reading_program, received,
                            window_id, x)

NEEDED = ["Xvfb", "xdotool", "setxkbmap", "dbus-daemon", "ibus-daemon", "ibus"]
ENGINE = "/usr/libexec/ibus-engine-libpinyin"
PANEL = "/usr/libexec/ibus-ui-gtk3"
CONFIG = "/usr/libexec/ibus-memconf"

pytestmark = pytest.mark.skipif(
    not CORE or not DESKTOP or any(shutil.which(p) is None for p in NEEDED) or
    not all(os.path.exists(p) for p in (ENGINE, PANEL, CONFIG)),
    reason="needs the built tarv and tarv-core, Xvfb, xdotool, dbus-daemon and IBus with "
    "ibus-libpinyin (Debian packages ibus, ibus-libpinyin)")

# Writes down every byte it reads and echoes it, so the terminal's cursor
# moves on as a shell's would.
ECHOING_READER = reading_program(each_read="os.write(1, data)\n")


def ibus_pinyin(root):
    """IBus on a private session bus with pinyin as its engine, in a home
    of its own, for a window's environment; yields what a program needs
    to use it."""
    @contextlib.contextmanager
    def ibus(env):
        # A short home: the sockets IBus and its panel make in it must fit
        # a socket address, which a test's temporary folder may not.
        home = tempfile.mkdtemp(prefix="ibus-", dir="/tmp")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        address = bus.stdout.readline().decode().strip()
        assert address, "dbus-daemon gave no address"
        # IBus's panel chooses the engine from its settings when it starts:
        # pinyin is the only one they name.
        settings = os.path.join(home, "config", "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/freedesktop/ibus/general]\n"
                    "preload-engines=['libpinyin']\nengines-order=['libpinyin']\n")
        own = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), GSETTINGS_BACKEND="keyfile",
                   DBUS_SESSION_BUS_ADDRESS=address)
        stack = contextlib.ExitStack()
        daemon = subprocess.Popen(["ibus-daemon", "--panel=" + PANEL, "--config=" + CONFIG,
                                   "--emoji-extension=disable", "--verbose"], env=own,
                                  stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(root, "ibus.log"), "ab"))
        try:
            def ibus_address():
                out = subprocess.run(["ibus", "address"], env=own, capture_output=True,
                                     text=True, timeout=30)
                return out.stdout.strip() if out.stdout.startswith("unix:") else None
            ibus_at = wait_until(ibus_address, timeout=60, step=0.2)
            assert ibus_at, "ibus-daemon never took its bus"

            def engine_set():
                subprocess.run(["ibus", "engine", "libpinyin"], env=own, capture_output=True,
                               timeout=30)
                out = subprocess.run(["ibus", "engine"], env=own, capture_output=True, text=True,
                                     timeout=30)
                return out.stdout.strip() == "libpinyin"
            assert wait_until(engine_set, timeout=60, step=0.5), "pinyin never became the engine"

            # The daemon starts its panel on its own: candidates composed
            # before the panel has taken its name are never shown.
            def panel_up():
                out = subprocess.run(["gdbus", "call", "--address", ibus_at, "--dest",
                                      "org.freedesktop.DBus", "--object-path",
                                      "/org/freedesktop/DBus", "--method",
                                      "org.freedesktop.DBus.NameHasOwner",
                                      "org.freedesktop.IBus.Panel"],
                                     env=own, capture_output=True, text=True, timeout=30)
                return "true" in out.stdout
            assert wait_until(panel_up, timeout=60, step=0.2), "IBus's panel never took its name"
            # IBus's panel has been seen to crash inside Pango on a busy
            # machine (a fault outside this program), and the daemon does
            # not start it again: a keeper does, and says so in the log.
            keeper = PanelKeeper(panel_up, own, os.path.join(root, "ibus.log"))
            stack.callback(keeper.stop)
            # Qt's IBus client reads the daemon's address and process from
            # the file the daemon wrote in its own home.
            bus_files = os.path.join(home, "config", "ibus", "bus")
            names = wait_until(lambda: os.listdir(bus_files) if os.path.isdir(bus_files) else None,
                               timeout=30)
            assert names, "ibus-daemon wrote no address file"
            yield {"QT_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus", "IBUS_ADDRESS": ibus_at,
                   "IBUS_ADDRESS_FILE": os.path.join(bus_files, names[0]),
                   "DBUS_SESSION_BUS_ADDRESS": address}
        finally:
            stack.close()
            daemon.terminate()
            try:
                daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
            bus.kill()
            bus.wait(timeout=10)
            bus.stdout.close()
            shutil.rmtree(home, ignore_errors=True)
    return ibus


class PanelKeeper:
    """Starts IBus's panel again whenever it is gone from the bus, and
    notes each start in the IBus log."""
    NOTE = "(test) IBus's panel was gone; started again\n"

    def __init__(self, panel_up, env, log):
        self.panel_up, self.env, self.log = panel_up, env, log
        self.panels = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.keep, daemon=True)
        self.thread.start()

    def keep(self):
        while not self.done.wait(0.5):
            if self.panel_up() or self.done.is_set():
                continue
            with open(self.log, "ab") as log:
                log.write(self.NOTE.encode())
                self.panels.append(subprocess.Popen([PANEL], env=self.env,
                                                    stdout=subprocess.DEVNULL, stderr=log))
            wait_until(lambda: self.done.is_set() or self.panel_up(), timeout=60, step=0.2)

    def stop(self):
        self.done.set()
        self.thread.join()
        for panel in self.panels:
            panel.kill()
            panel.wait()


def panel_starts(state):
    """How often the keeper started IBus's panel again."""
    return open(os.path.join(state["root"], "ibus.log"), errors="replace").read().count(
        PanelKeeper.NOTE)


def viewable_windows(env, pid=None):
    """Mapped top-level windows and their boxes on the root (x, y, w, h),
    by their class."""
    from Xlib import X, display
    d = display.Display(env["DISPLAY"])
    try:
        root = d.screen().root
        found = []
        for w in root.query_tree().children:
            try:
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                g = w.get_geometry()
                at = w.translate_coords(root, 0, 0)
                cls = w.get_wm_class() or ("", "")
            except Exception:  # a window that went away meanwhile
                continue
            found.append((cls, (-at.x, -at.y, g.width, g.height)))
        return found
    finally:
        d.close()


def candidate_box(env):
    """The box of IBus's candidate window while it shows, else None."""
    for cls, box in viewable_windows(env):
        if any("ibus" in c.lower() for c in cls) and box[2] > 8 and box[3] > 8:
            return box
    return None


def screenshot(env, path):
    """The whole display as a PNG (for a person to look at)."""
    from Xlib import X, display
    d = display.Display(env["DISPLAY"])
    try:
        root = d.screen().root
        g = root.get_geometry()
        raw = root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data
    finally:
        d.close()
    # The server's pixels are B, G, R and a spare byte; PNG rows take R, G, B.
    pixels = bytearray(g.width * g.height * 3)
    pixels[0::3], pixels[1::3], pixels[2::3] = raw[2::4], raw[1::4], raw[0::4]
    stride = g.width * 3
    rows = b"".join(b"\0" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(g.height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", g.width, g.height,
                                                                   8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def window_box(state):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id(state)],
                         env=state["env"], capture_output=True, text=True, timeout=30)
    values = dict(line.split("=", 1) for line in out.stdout.split() if "=" in line)
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def compose_and_commit(state, name):
    """Types n i h a o through IBus; returns the candidate window's box
    while it composes, then commits the first candidate with space and
    returns the bytes that arrived."""
    # Qt's IBus client makes the window's input context over the bus in
    # its own time: keys typed before the context took the focus go past
    # the input method to the program. Such a try is typed again; keys
    # that reach the program once the candidates show are a fault.
    # A panel that crashed while it composed is started again (by the
    # keeper), and the composition it never showed is typed again.
    for attempt in range(3):
        start = len(received(state))
        starts = panel_starts(state)
        x(state, "xdotool", "key", "--delay", "60", "n", "i", "h", "a", "o")
        box = wait_until(lambda: candidate_box(state["env"]), timeout=30, step=0.2)
        if box:
            break
        if panel_starts(state) != starts:
            # A new panel chooses the engine anew (what was composed went
            # with the old one).
            pinyin_engine(state)
            continue
        if len(received(state)) == start:
            break
    screenshot(state["env"], os.path.join(state["root"], name + ".png"))
    assert box, "no candidate window (the program read %r): %s" % (
        received(state)[start:], open(os.path.join(state["root"], "ibus.log")).read())
    assert len(received(state)) == start, "keys reached the program while composing"
    x(state, "xdotool", "key", "space")
    assert wait_until(lambda: len(received(state)) >= start + 6, timeout=30), received(state)
    return box, received(state)[start:]


def pinyin_engine(state):
    """Makes pinyin the engine of the window's input (the panel may have
    chosen another as the window came)."""
    def chosen():
        subprocess.run(["ibus", "engine", "libpinyin"], env=state["env"], capture_output=True,
                       timeout=30)
        out = subprocess.run(["ibus", "engine"], env=state["env"], capture_output=True,
                             text=True, timeout=30)
        return out.stdout.strip() == "libpinyin"
    assert wait_until(chosen, timeout=60, step=0.5), "pinyin is not the window's engine"


def test_pinyin_typed_through_ibus_arrives_whole_with_candidates_at_the_caret(tmp_path):
    with desktop_window(tmp_path, input_method=ibus_pinyin(str(tmp_path)),
                        reader_source=ECHOING_READER) as state:
        focus_terminal(state)
        pinyin_engine(state)
        wx, wy, ww, wh = window_box(state)
        first, got = compose_and_commit(state, "first")
        assert got.decode("utf-8") == "你好"
        # The candidate window hangs below the caret, inside the window's
        # terminal (the caret follows the probe key's echo, one cell in).
        cx, cy = first[0], first[1]
        assert wx < cx < wx + ww // 2 and wy < cy < wy + wh, (first, (wx, wy, ww, wh))
        # The echoed 你好 moved the caret four cells right on the same row:
        # the next composition's candidates follow it.
        second, got = compose_and_commit(state, "second")
        assert got.decode("utf-8") == "你好"
        assert second[1] == first[1], (first, second)
        assert second[0] > first[0], (first, second)
