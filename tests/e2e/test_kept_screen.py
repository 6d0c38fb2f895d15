"""A holder killed with SIGKILL leaves the screen its viewer last saw: a
program prints a time stamp every 100 ms into a session a viewer watches,
the holder is killed a couple of seconds in (long before its own first
periodic checkpoint), and the screen the service keeps for the ended
session, read again after the service itself restarted, is at most 200 ms
behind the last stamp the viewer had read."""

import os
import re
import signal
import time

from service_harness import needs_core, service, wait_until  # noqa: F401
from test_session_recovery import holder_of, open_session, pid_gone, plain_screen, sessions_by_id
from test_terminal_viewers import Viewer, open_link, pump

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
