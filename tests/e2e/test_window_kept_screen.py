"""The real window shows a session that prints a time stamp every 100 ms;
the window is closed and started again, and then the session's holder is
killed with SIGKILL while every core is busy. The screen the service keeps
for the ended session, read by an observing attach, is the one the program
had printed up to the kill, for a young session and an old one alike."""

import json
import os
import signal
import subprocess
import types

import pytest

from service_harness import Service, wait_until
from test_kept_screen import STAMP, every_core_busy, last_stamp  # noqa: F401
from test_session_recovery import pid_gone, sessions_by_id
from test_terminal_viewers import Viewer, open_link, pump
from test_window_input_method import screenshot
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import DESKTOP, desktop_window, window_id

# Prints a stamp (milliseconds since the epoch) every 100 ms, and writes it
# down once printed: what reached the terminal, for the test to compare.
STAMPER = r"""
import os, sys, time
with open(sys.argv[1], "ab", buffering=0) as out:
    while True:
        line = b"stamp-%d\r\n" % int(time.time() * 1000)
        os.write(1, line)
        out.write(line)
        time.sleep(0.1)
"""

# Seconds the session runs before its holder is killed.
AGES = {"young": 3, "old": 28}


def printed(state):
    with open(state["received"], "rb") as f:
        return f.read()


def holder_pid(data_dir):
    pids = Service(data_dir).holder_pids()
    return pids[0] if len(pids) == 1 else None


def window_attaches(state):
    """The attaches the restarted window's views made, as its performance
    log tells them."""
    try:
        with open(os.path.join(state["root"], "window-again.log")) as f:
            return sum(1 for line in f if '"event":"attach"' in line)
    except OSError:
        return 0


def restart_window(state):
    state["desktop"].terminate()
    state["desktop"].wait(timeout=60)
    log = open(os.path.join(state["root"], "window-again.log"), "wb")
    # With its performance log: it tells each attach of a view. It comes
    # back on the project and run its view state names ("--cwd" would open
    # a new session there).
    state["desktop"] = subprocess.Popen([DESKTOP],
                                        env=dict(state["env"], TARV_PERF_LOG="1"), stdout=log, stderr=log)
    log.close()


@pytest.mark.parametrize("age", sorted(AGES))
def test_a_killed_holder_shown_in_a_restarted_window_keeps_its_last_screen(tmp_path,
                                                                          every_core_busy, age):
    with desktop_window(tmp_path, reader_source=STAMPER) as state:
        data_dir = state["env"]["TARV_DATA_DIR"]
        window_id(state)
        assert wait_until(lambda: last_stamp(printed(state)) is not None, 120)
        first = last_stamp(printed(state))
        restart_window(state)
        window_id(state)
        started = STAMP.search(printed(state))
        assert wait_until(lambda: last_stamp(printed(state)) - int(started.group(1)) >= AGES[age] * 1000,
                          AGES[age] + 60)
        attaches = window_attaches(state)
        holder = holder_pid(data_dir)
        assert holder, "no holder found"
        os.kill(holder, signal.SIGKILL)
        assert wait_until(lambda: pid_gone(holder), 10)
        # The program's last stamp that reached the terminal before the kill.
        shown = last_stamp(printed(state))
        assert shown > first

        link = open_link(types.SimpleNamespace(data_dir=data_dir))
        assert wait_until(lambda: [s["phase"] for s in sessions_by_id(link).values()] == ["exited"],
                          30), sessions_by_id(link)
        observer = Viewer(link, _launch(data_dir), observe=True)
        assert observer.error is None, observer.error
        assert pump([link], lambda: observer.closed is not None, limit=30)
        kept = last_stamp(bytes(observer.output))
        link.close()
        assert kept is not None, "no screen kept"
        # For a person to look at: the pane once it followed the lost relay.
        wait_until(lambda: window_attaches(state) > attaches, 30)
        screenshot(state["env"], os.path.join(str(tmp_path), "after-kill.png"))
        behind = shown - kept
        print("kept screen %d ms behind the program's last stamp" % behind)
        assert behind <= 500, (shown, kept)


def _launch(data_dir):
    with open(os.path.join(data_dir, "desktop-view.json")) as f:
        return json.load(f)["launch_id"]
