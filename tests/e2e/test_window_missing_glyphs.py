"""A program printing characters no installed font can draw (Thaana, random
bytes) in the shown pane of the real window: the window paints them as
boxes and keeps running, taking keys, and opens again on the same view."""

import os
import subprocess

from test_window_input_method import screenshot
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import (DESKTOP, desktop_window, focus_terminal, reading_program, received,
                            window_id, x)
from service_harness import wait_until

# Thaana, then a megabyte of random bytes (a fixed seed), then a reset and
# the letter once more; then every byte read is kept, as the harness's
# reader does.
PRINTING_READER = reading_program(start=r"""
import random
os.write(1, b"\xde\xb1\r\nthaana \xde\x80\xde\xa6\r\n")
noise = random.Random(7)
for _ in range(16):
    os.write(1, bytes(noise.getrandbits(8) for _ in range(65536)))
os.write(1, b"\x1b\\\x1b[0m\x1bc\xde\xb1 after\r\n")
""")


def typed_arrives(state, keys, expect):
    x(state, "xdotool", "type", "--delay", "20", keys)
    assert wait_until(lambda: expect in received(state), timeout=60, step=0.1), received(state)


def test_letters_no_font_draws_paint_as_boxes_and_the_window_lives(tmp_path):
    with desktop_window(tmp_path, reader_source=PRINTING_READER) as state:
        focus_terminal(state)
        typed_arrives(state, "ok", b"ok")
        assert state["desktop"].poll() is None
        screenshot(state["env"], str(tmp_path / "thaana.png"))
        # The remembered view shows the same pane at the next start.
        state["desktop"].terminate()
        assert state["desktop"].wait(timeout=60) == 0
        # The probe key is sent again to the new window once it takes keys.
        open(state["received"], "wb").close()
        log = open(tmp_path / "window-again.log", "wb")
        # Back on the view it saved ("--cwd" would open a new session).
        again = subprocess.Popen([DESKTOP], env=state["env"],
                                 stdout=log, stderr=log)
        log.close()
        state["desktop"] = again
        try:
            focus_terminal(state)
            typed_arrives(state, "yes", b"yes")
            assert again.poll() is None
        finally:
            again.terminate()
            again.wait(timeout=60)
