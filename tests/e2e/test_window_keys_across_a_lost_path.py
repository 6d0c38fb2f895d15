"""Keys typed at the real window while it is stopped (SIGSTOP) behind a
program's output, long enough for the holder to let its direct path go:
once the window runs again they reach the program through the stream it
attaches again. Keys that meet the stream's end before the window hears of
it wait for the new stream rather than being dropped."""

import os
import signal
import time

import pytest

from service_harness import sanitized_tree, wait_until
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import desktop_window, focus_terminal, reading_program, received, x

# Keeps every byte read; from a "!" on, prints 4 MiB, or less if a key comes
# first: the holder has output waiting for a viewer that stopped (it holds
# the program once the viewer is 1 MiB behind), and the output ends, so that
# a loaded machine catches up with it and the stream is attached again.
PRINTING_READER = reading_program(start=r"""
import select
lines = b"\x1b[31mred \x1b[32mgreen\x1b[0m and a line of plain text\r\n" * 512
""", each_read=r"""
if data.endswith(b"!"):
    printed = 0
    while printed < 4 << 20 and not select.select([0], [], [], 0)[0]:
        printed += os.write(1, lines)
""")


def test_keys_typed_while_the_direct_path_is_let_go_reach_the_program(tmp_path):
    if sanitized_tree():
        # Held keys wait at most 10 s for the stream. A sanitized service on a
        # loaded machine falls 2 s behind the holder, which lets it go, and
        # rebuilds the screen in up to 14 s: the time measures the checker.
        pytest.skip("a sanitized service attaches a busy stream again slower than held keys wait")
    with desktop_window(tmp_path, reader_source=PRINTING_READER) as state:
        window = state["desktop"]
        focus_terminal(state)
        x(state, "xdotool", "key", "exclam")
        assert wait_until(lambda: b"!" in received(state), timeout=60, step=0.01), received(state)
        # A viewer that takes nothing for 2 s while output waits for it is
        # let go; the keys are typed into the stopped window's queue.
        os.kill(window.pid, signal.SIGSTOP)
        try:
            time.sleep(3)
            x(state, "xdotool", "type", "--delay", "20", "ok")
        finally:
            os.kill(window.pid, signal.SIGCONT)
        assert wait_until(lambda: received(state).endswith(b"!ok"), timeout=60, step=0.1), \
            received(state)
        assert window.poll() is None
        with open(tmp_path / "window.log", "rb") as f:
            assert b"terminal input unavailable" not in f.read()
