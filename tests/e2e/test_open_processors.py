"""A new session's holder and program start on the processor of the
service's thread that starts them, and still run on every processor the
service may use: the whole set, or the narrower one the service was
started with. Nothing of the hand-over reaches the program."""

import os

import pytest

from service_harness import Service, needs_core, wait_until
from test_session_recovery import holder_of, open_session, plain_screen
from test_terminal_viewers import open_link

pytestmark = needs_core

PROGRAM = ('echo "handed=[${TARV_HANDED_PROCESSORS-}]"; '
           "grep Cpus_allowed_list /proc/self/status; exec sleep 60")


def processors(listed):
    """The set a "0-3,8" list names."""
    found = set()
    for part in listed.strip().split(","):
        first, _, last = part.partition("-")
        found.update(range(int(first), int(last or first) + 1))
    return found


@pytest.mark.parametrize("narrowed", [False, True])
def test_holder_and_program_run_on_the_services_processors(narrowed):
    allowed = os.sched_getaffinity(0)
    if len(allowed) < 3:
        pytest.skip("too few processors to narrow the service's set")
    wanted = set(sorted(allowed)[:2]) if narrowed else allowed
    os.sched_setaffinity(0, wanted)
    try:
        service = Service().start()
    finally:
        os.sched_setaffinity(0, allowed)
    try:
        link = open_link(service)
        session = open_session(link, "processors-%s" % narrowed, ["-c", PROGRAM])
        launch = session["launch_id"]
        assert wait_until(lambda: "Cpus_allowed_list" in plain_screen(link, launch), 20), \
            plain_screen(link, launch)
        screen = plain_screen(link, launch)
        assert "handed=[]" in screen, screen
        line = next(l for l in screen.splitlines() if "Cpus_allowed_list" in l)
        assert processors(line.split(":", 1)[1]) == wanted, screen
        assert os.sched_getaffinity(holder_of(service, launch)) == wanted
        assert os.sched_getaffinity(session["pid"]) == wanted
        link.close()
    finally:
        service.close()
