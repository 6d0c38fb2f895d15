"""The real desktop window under Xvfb and a window manager (openbox): with
the activity board in the sidebar's place, a press on the board's title
region hands the window to the manager's move, as a press on a title bar
does, so the window follows the pointer; a press on the buttons beside the
title stays theirs and leaves the window where it is."""

import shutil

import pytest

from service_harness import wait_until
from test_window_full_screen import told
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import desktop_window, focus_terminal, window_id, x

SCREEN = (1920, 1200)
# Well inside the screen, so the manager's edge resistance never holds the
# window while it moves.
PLACE = {"state": "windowed", "bounds": [400, 300, 1000, 640], "display": None}
# Where things stand in the window (its own coordinates): the menu bar
# along the top (28 px), the rail of area buttons at the left (52 px; the
# activity board's is the second), and the board in the sidebar's column
# beside it (256 px wide by default) with its 44 px header on top: the
# title region from 14 px in up to "下一条" and the wall button at the
# header's right end.
RAIL_ACTIVITY = (26, 130)
HEADER_MIDDLE = 28 + 22
TITLE_AT = (52 + 60, HEADER_MIDDLE)
BUTTONS_AT = {"activity-open-wall": (286, HEADER_MIDDLE),
              "activity-vezu-urgent": (232, HEADER_MIDDLE)}
# How far a drag goes, and how far the window may land from where the
# pointer took it (the manager's move starts where the pointer was when
# the window asked for it).
TITLE_DRAG = (180, 120)
BUTTON_DRAG = (-150, 140)
SLACK = 8


def column_pixels(state, window):
    """The pixels of the column's top, where the board replaces the
    sidebar's own header and search."""
    from Xlib import X, display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        w = d.create_resource_object("window", int(window))
        return bytes(w.get_image(52, 28, 256, 120, X.ZPixmap, 0xffffffff).data)
    finally:
        d.close()


def origin(state, window):
    """Where the window's own area starts on the screen (the manager's
    frame around it not counted)."""
    from Xlib import display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        w = d.create_resource_object("window", int(window))
        at = w.translate_coords(d.screen().root, 0, 0)
        return -at.x, -at.y
    finally:
        d.close()


def pointer_to(state, at):
    x(state, "xdotool", "mousemove", str(at[0]), str(at[1]))


def plus(a, b):
    return a[0] + b[0], a[1] + b[1]


def minus(a, b):
    return a[0] - b[0], a[1] - b[1]


def near(got, want):
    return all(abs(g - w) <= SLACK for g, w in zip(got, want))


def press_and_drag(state, window, spot, delta):
    """Presses the left button on `spot` (window coordinates), takes the
    pointer `delta` away in steps and lets go there."""
    at = plus(origin(state, window), spot)
    pointer_to(state, at)
    x(state, "xdotool", "mousedown", "1")
    for i in range(1, 7):
        pointer_to(state, plus(at, (delta[0] * i // 6, delta[1] * i // 6)))
    x(state, "xdotool", "mouseup", "1")


def drag_by_title(state, window, delta):
    """Presses on the board's title and, once the window follows the
    pointer, takes it `delta` from the press and lets go; returns how far
    the window went."""
    before = origin(state, window)
    at = plus(before, TITLE_AT)
    pointer_to(state, at)
    x(state, "xdotool", "mousedown", "1")
    # The manager takes the move over a moment after the press: the
    # pointer edges away until the window follows it, so the button is
    # never let go before the move began.
    nudge = [0]

    def following():
        nudge[0] += 1
        pointer_to(state, plus(at, (nudge[0], nudge[0])))
        return wait_until(lambda: origin(state, window) != before, timeout=0.5)

    assert wait_until(following, timeout=60), ("the window never followed", told(state, window))
    # Where the manager's move started: the window keeps that far from the
    # pointer.
    moved_from = minus(plus(at, (nudge[0], nudge[0])), minus(origin(state, window), before))
    target = plus(at, delta)
    for i in range(1, 7):
        pointer_to(state, plus(at, (delta[0] * i // 6, delta[1] * i // 6)))
    want = plus(before, minus(target, moved_from))
    assert wait_until(lambda: origin(state, window) == want, timeout=30), \
        (before, want, told(state, window))
    x(state, "xdotool", "mouseup", "1")
    return minus(origin(state, window), before)


@pytest.fixture
def board(tmp_path):
    if shutil.which("openbox") is None:
        pytest.skip("openbox is not installed")
    pytest.importorskip("Xlib")
    with desktop_window(tmp_path, screen="%dx%dx24" % SCREEN, place=PLACE,
                        window_manager=["openbox", "--sm-disable"]) as state:
        shown = window_id(state)
        focus_terminal(state)
        sidebar = column_pixels(state, shown)
        x(state, "xdotool", "mousemove", "--window", shown, *map(str, RAIL_ACTIVITY))
        x(state, "xdotool", "click", "1")
        assert wait_until(lambda: column_pixels(state, shown) != sidebar, timeout=30), \
            told(state, shown)
        state["window"] = shown
        yield state


def test_a_press_on_the_board_title_moves_the_window(board):
    shown = board["window"]
    start = origin(board, shown)
    went = drag_by_title(board, shown, TITLE_DRAG)
    assert near(went, TITLE_DRAG), (start, went, told(board, shown))


@pytest.mark.parametrize("button", sorted(BUTTONS_AT))
def test_a_press_on_a_title_button_leaves_the_window_in_place(board, button):
    shown = board["window"]
    start = origin(board, shown)
    press_and_drag(board, shown, BUTTONS_AT[button], BUTTON_DRAG)
    # The title's drag after it takes the window only as far as that drag
    # goes: the button's press moved nothing before it.
    went = drag_by_title(board, shown, TITLE_DRAG)
    assert origin(board, shown) == plus(start, went), (button, start, told(board, shown))
    assert near(went, TITLE_DRAG), (button, went, told(board, shown))
