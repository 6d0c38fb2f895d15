"""A holder killed with SIGKILL leaves the screen its viewer last saw: a
program prints a time stamp every 100 ms into a session a viewer watches,
the holder is killed a couple of seconds in (long before its own first
periodic checkpoint), and the screen the service keeps for the ended
session, read again after the service itself restarted, is at most 200 ms
behind the last stamp the viewer had read."""

import json
import os
import re
import signal
import subprocess
import time

import pytest

from service_harness import needs_core, service, wait_until  # noqa: F401
from test_session_recovery import holder_of, open_session, pid_gone, plain_screen, sessions_by_id
from test_terminal_viewers import KIND_FACTS, Viewer, open_link, pump

pytestmark = needs_core

# Milliseconds since the epoch, one line every 100 ms.
STAMPS = "while :; do echo stamp-$(date +%s%3N); sleep 0.1; done"
STAMP = re.compile(rb"stamp-(\d{13})")


def last_stamp(data):
    stamps = [int(m.group(1)) for m in STAMP.finditer(data)]
    return stamps[-1] if stamps else None


def test_a_killed_holder_keeps_the_screen_its_viewer_last_saw(service):
    link = open_link(service)
    session = open_session(link, "stamps", ["-c", STAMPS])
    launch = session["launch_id"]
    viewer = Viewer(link, launch)
    assert viewer.error is None, viewer.error
    # About two seconds of stamps, read as they come.
    assert pump([link], lambda: len(STAMP.findall(bytes(viewer.output))) >= 20)
    holder = holder_of(service, launch)
    # Whatever reached the socket by now is what the viewer shows: read it
    # without waiting, then end the holder.
    pump([link], lambda: False, limit=0.05)
    shown = last_stamp(bytes(viewer.output))
    os.kill(holder, signal.SIGKILL)
    assert wait_until(lambda: pid_gone(session["pid"]), 5)
    assert wait_until(lambda: sessions_by_id(link)[session["session_id"]]["phase"] == "exited", 10), \
        sessions_by_id(link)[session["session_id"]]
    link.close()

    # What is kept outlives the service: read it from a fresh one.
    service.kill9()
    service.start()
    link = open_link(service)
    observer = Viewer(link, launch, observe=True)
    assert observer.error is None, observer.error
    assert pump([link], lambda: observer.closed is not None)
    kept = last_stamp(bytes(observer.output))
    link.close()
    assert kept is not None, "no screen kept"
    behind = shown - kept
    print("kept screen %d ms behind the viewer's last stamp" % behind)
    assert behind <= 200, (shown, kept)


def test_a_young_session_nobody_watched_keeps_what_it_printed(service):
    # Killed long before the holder's first checkpoint, and never watched:
    # the service's own model of its output is all there is, and it is kept.
    link = open_link(service)
    session = open_session(link, "young", ["-c", "echo young-words-$((6*7)); exec sleep 600"])
    launch = session["launch_id"]
    holder = holder_of(service, launch)
    # The service's model has the line: the session's screen as read there.
    assert wait_until(lambda: "young-words-42" in plain_screen(link, launch), 10)
    os.kill(holder, signal.SIGKILL)
    assert wait_until(lambda: pid_gone(session["pid"]), 5)
    assert wait_until(lambda: sessions_by_id(link)[session["session_id"]]["phase"] == "exited", 10), \
        sessions_by_id(link)[session["session_id"]]
    link.close()

    service.kill9()
    service.start()
    assert b"young-words-42" in peek(service, launch)


def peek(service, launch):
    link = open_link(service)
    try:
        observer = Viewer(link, launch, observe=True)
        if observer.error is not None:
            return b""
        pump([link], lambda: observer.closed is not None, limit=5)
        return bytes(observer.output)
    finally:
        link.close()


@pytest.fixture
def every_core_busy():
    """A busy loop for every core for the test's length, each ended by its
    pid: the service, the holder and the program all run behind."""
    loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"])
             for _ in range(os.cpu_count() or 4)]
    yield
    for loop in loops:
        loop.kill()
        loop.wait()


# The cell size a desktop window reports for its font, unlike the one a
# holder starts with: the holder's answer to it makes the service's model
# lay its screen out again at the holder's size.
WINDOW_FACTS = json.dumps({"cell_width": 9, "cell_height": 19, "scale": 1.0,
                           "foreground": [230, 230, 230], "background": [30, 30, 30]}).encode()


def window_viewer(link, launch):
    """A viewer that behaves as a window's pane: it attaches, then tells its
    display facts."""
    viewer = Viewer(link, launch)
    assert viewer.error is None, viewer.error
    # As a window's pane, once its rebuild is in and granted: facts from a
    # viewer still receiving its rebuild are refused ("terminal_rebuilding").
    assert pump([link], lambda: len(viewer.output) >= viewer.rebuild_bytes), viewer_state(viewer, 0)
    viewer.settle()
    viewer.send(KIND_FACTS, WINDOW_FACTS)
    return viewer


def first_stamp(viewer):
    found = STAMP.search(bytes(viewer.output))
    return int(found.group(1)) if found else None


def ran_for(viewer, since, ms):
    """Whether the viewer has read a stamp `ms` after the stamp `since`,
    granting credit for what it read."""
    def check():
        viewer.settle()
        last = last_stamp(bytes(viewer.output))
        return last is not None and last - since >= ms
    return check


def viewer_state(viewer, since):
    """What a viewer that stopped short had: for the failure's message."""
    last = last_stamp(bytes(viewer.output))
    return {"closed": viewer.closed, "bytes": len(viewer.output), "owed": viewer.owed,
            "last_stamp_after_ms": None if last is None else last - since,
            "now_after_ms": int(time.time() * 1000) - since, "tail": bytes(viewer.output[-200:])}


# Seconds the session runs before its holder is killed.
AGES = {"young": 3, "old": 28}


@pytest.mark.parametrize("read_back", ["observer", "service restart"])
@pytest.mark.parametrize("age", sorted(AGES))
def test_a_killed_holder_of_a_window_keeps_its_last_screen_under_load(service, every_core_busy,
                                                                      age, read_back):
    link = open_link(service)
    session = open_session(link, "stamps-" + age, ["-c", STAMPS])
    launch = session["launch_id"]
    # The window that opened the session closes and a new one shows it.
    first = window_viewer(link, launch)
    assert pump([link], lambda: first_stamp(first) is not None, limit=60)
    started = first_stamp(first)
    first.send(2)  # close
    pump([link], lambda: False, limit=0.3)
    viewer = window_viewer(link, launch)
    assert pump([link], ran_for(viewer, started, AGES[age] * 1000), limit=AGES[age] + 60), \
        viewer_state(viewer, started)
    holder = holder_of(service, launch)
    pump([link], lambda: False, limit=0.05)
    shown = last_stamp(bytes(viewer.output))
    os.kill(holder, signal.SIGKILL)
    assert wait_until(lambda: pid_gone(session["pid"]), 10)
    assert wait_until(lambda: sessions_by_id(link)[session["session_id"]]["phase"] == "exited", 20), \
        sessions_by_id(link)[session["session_id"]]
    link.close()

    if read_back == "service restart":
        service.kill9()
        service.start()
    kept = last_stamp(peek(service, launch))
    assert kept is not None, "no screen kept"
    behind = shown - kept
    print("kept screen %d ms behind the viewer's last stamp" % behind)
    assert behind <= 300, (shown, kept)
