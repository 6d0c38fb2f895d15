"""Copying to the X CLIPBOARD from the real desktop window under Xvfb and a
window manager (openbox): a terminal's selection copied by its key
(Ctrl+Shift+C) and by the 编辑 menu, opened by F10 or by the pointer, and
a text field's selection copied by the menu while the field holds the
keyboard. Keys and clicks go in through XTEST; the test reads the
selection back from the server as any other program would."""

import time

import pytest

from service_harness import wait_until
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import desktop_window, focus_terminal, reading_program, received, window_id, x

# Shows a line of its own for every digit it reads ("mark-N"), so each step
# of a test copies a text no earlier step could have left behind.
MARKING_READER = reading_program(start=r"""
os.write(1, b"clipboard reader\r\n")
""", each_read=r"""
for b in data:
    if 48 <= b <= 57:
        os.write(1, b"mark-%c\r\n" % b)
""")


def clipboard(env):
    """The CLIPBOARD's text as its owner gives it, or None without an owner
    or an answer."""
    from Xlib import X, Xatom, display
    d = display.Display(env["DISPLAY"])
    try:
        selection = d.intern_atom("CLIPBOARD")
        if d.get_selection_owner(selection) == X.NONE:
            return None
        utf8 = d.intern_atom("UTF8_STRING")
        prop = d.intern_atom("TARV_TEST_CLIPBOARD")
        w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        w.convert_selection(selection, utf8, prop, X.CurrentTime)
        d.flush()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            while d.pending_events():
                e = d.next_event()
                if e.type == X.SelectionNotify:
                    if e.property == X.NONE:
                        return None
                    got = w.get_full_property(prop, X.AnyPropertyType)
                    return got.value.decode("utf-8", "replace") if got else None
            time.sleep(0.02)
        return None
    finally:
        d.close()


def mark(state, digit):
    """Has the terminal show "mark-{digit}" and returns that text."""
    start = len(received(state))
    x(state, "xdotool", "key", digit)
    assert wait_until(lambda: digit.encode() in received(state)[start:], timeout=30)
    return "mark-" + digit


def copied(state, keys, text):
    """Sends the keys (xdotool key names, or ("click", x, y) for a primary
    click at a window point) until the CLIPBOARD holds `text`: the window
    may not have drawn the newest line when they first arrive. Returns the
    clipboard's text."""
    window = window_id(state)

    def attempt():
        for k in keys:
            if isinstance(k, tuple):
                x(state, "xdotool", "mousemove", "--window", window, str(k[1]), str(k[2]),
                  "click", "1")
            else:
                x(state, "xdotool", "key", "--delay", "60", *k.split())
        got = wait_until(lambda: text in (clipboard(state["env"]) or ""), timeout=3, step=0.1)
        return got

    wait_until(attempt, timeout=60, step=0)
    return clipboard(state["env"])


@pytest.fixture
def window(tmp_path):
    with desktop_window(tmp_path, window_manager=["openbox", "--sm-disable"],
                        reader_source=MARKING_READER) as state:
        window_id(state)
        focus_terminal(state)
        yield state


# The 编辑 menu is the bar's second; its first entry is 复制. The pointer
# opens it at its title (left of the bar, 28 px high) with no entry lit.
EDIT_MENU_BY_KEYS = ["F10", "Right", "Return"]
EDIT_MENU_BY_POINTER = [("click", 72, 14), "Down Return"]

TERMINAL_CASES = [
    ("key", ["ctrl+shift+a", "ctrl+shift+c"]),
    ("menu-keys", ["ctrl+shift+a", *EDIT_MENU_BY_KEYS]),
    ("menu-pointer", ["ctrl+shift+a", *EDIT_MENU_BY_POINTER]),
]


def test_a_terminals_selection_reaches_the_clipboard(window):
    for n, (how, keys) in enumerate(TERMINAL_CASES):
        text = mark(window, str(n + 1))
        got = copied(window, keys, text)
        assert got and text in got and "clipboard reader" in got, (how, got)


def test_a_text_fields_selection_reaches_the_clipboard_by_the_menu(window):
    # The palette's query field takes the keyboard as the palette opens.
    x(window, "xdotool", "key", "ctrl+shift+k")
    x(window, "xdotool", "type", "--delay", "60", "fieldtext")
    got = copied(window, ["ctrl+a", *EDIT_MENU_BY_KEYS], "fieldtext")
    assert got == "fieldtext", got
