"""A holder whose bookkeeping files were damaged while no service ran (its
spec truncated, its ready file gone, its owner file truncated) cannot be
attached again, but it and its program still run: a stop finds the holder
by its process and spec argument, ends the program and the holder, and
says so with the holder's process id."""

import os
import uuid

import pytest

from service_harness import needs_core, service, wait_until  # noqa: F401
from test_session_recovery import holder_of, open_session, pid_gone
from test_terminal_viewers import open_link, request

pytestmark = needs_core


def truncate(path):
    with open(path, "r+b") as f:
        f.truncate(max(1, os.path.getsize(path) // 2))


DAMAGE = {
    "truncated spec": lambda base: truncate(base + ".json"),
    "missing ready": lambda base: os.unlink(base + ".ready"),
    "truncated owner": lambda base: truncate(base + ".owner"),
}


@pytest.mark.parametrize("case", sorted(DAMAGE))
def test_a_holder_with_damaged_files_is_still_stopped(service, case):
    link = open_link(service)
    session = open_session(link, "damaged-" + case.replace(" ", "-"), ["-c", "exec sleep 600"])
    launch = session["launch_id"]
    holder = holder_of(service, launch)
    link.close()
    service.stop()
    base = os.path.join(service.data_dir, "h-" + uuid.UUID(launch).hex[:12])
    if not os.path.exists(base + ".owner") and case == "truncated owner":
        pytest.skip("this holder keeps no owner file")
    DAMAGE[case](base)

    service.start()
    link = open_link(service)
    answer = request(link, "session.stop", {"caller_id": "e2e", "request_id": "stop-" + launch,
                                            "launch_id": launch})
    # The stop ends the program and the holder by their processes and,
    # once they are gone, records that end itself: no reader or recovery
    # could ever see it. The stop succeeds and the session can be archived.
    assert "result" in answer, answer
    assert answer["result"]["operation_state"] == "succeeded", answer
    assert pid_gone(session["pid"]), answer
    # A holder that could still be attached reports its program's end and
    # then exits; a sanitized one checks its heap first, so its process can
    # outlast the answer by a moment.
    assert wait_until(lambda: pid_gone(holder), timeout=30), answer
    ended = answer["result"]["session"]
    assert ended["details"]["physical_end"]["launch_id"] == launch, answer
    assert ended["phase"] in ("exited", "stopped"), answer
    archived = request(link, "session.archive", {"caller_id": "e2e", "request_id": "archive-" + launch,
                                                 "session_id": session["session_id"]})
    assert "result" in archived, archived
    link.close()


@pytest.mark.parametrize("case", sorted(DAMAGE) + ["missing started"])
def test_a_stopping_shutdown_ends_holders_with_damaged_files_and_names_them(service, case):
    link = open_link(service)
    session = open_session(link, "shutdown-" + case.replace(" ", "-"), ["-c", "exec sleep 600"])
    launch = session["launch_id"]
    holder = holder_of(service, launch)
    link.close()
    service.stop()
    base = os.path.join(service.data_dir, "h-" + uuid.UUID(launch).hex[:12])
    if case == "missing started":
        if not os.path.exists(base + ".started"):
            pytest.skip("this holder keeps no started file")
        os.unlink(base + ".started")
    else:
        if not os.path.exists(base + ".owner") and case == "truncated owner":
            pytest.skip("this holder keeps no owner file")
        DAMAGE[case](base)

    service.start()
    link = open_link(service)
    answer = request(link, "core.shutdown", {"stop_sessions": True})
    print("shutdown answered: %s" % answer)
    assert "result" in answer, answer
    assert wait_until(lambda: pid_gone(session["pid"]), 10), answer
    assert wait_until(lambda: pid_gone(holder), 10), answer
    # A holder the service could attach again is stopped and counted; one
    # nobody could read is named by its process id.
    named = holder in answer["result"].get("ended_unreadable_holders", [])
    assert named or answer["result"]["stopped_sessions"] == 1, answer
    link.close()
