"""A stop of a holder whose bookkeeping files are damaged ends its program
and the holder by their processes; once they are gone the service records
that end itself, since no reader and no recovery can ever see it: the
stop succeeds and the session can be archived."""

import os
import uuid

import pytest

from service_harness import needs_core, service, wait_until  # noqa: F401
from test_damaged_holder_files import DAMAGE
from test_session_recovery import holder_of, open_session, pid_gone
from test_terminal_viewers import open_link, request

pytestmark = needs_core


@pytest.mark.parametrize("case", sorted(DAMAGE))
def test_the_stop_of_a_damaged_holder_records_its_end(service, case):
    link = open_link(service)
    session = open_session(link, "ended-" + case.replace(" ", "-"), ["-c", "exec sleep 600"])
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
    assert "result" in answer, answer
    assert answer["result"]["operation_state"] == "succeeded", answer
    assert pid_gone(session["pid"]) and pid_gone(holder), answer
    ended = answer["result"]["session"]
    assert ended["details"]["physical_end"]["launch_id"] == launch, answer
    assert ended["phase"] in ("exited", "stopped"), answer
    archived = request(link, "session.archive", {"caller_id": "e2e", "request_id": "archive-" + launch,
                                                 "session_id": session["session_id"]})
    assert "result" in archived, archived
    link.close()
