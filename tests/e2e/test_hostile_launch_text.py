"""A NUL in a session's program, arguments or folder is refused up front:
the system would read only what comes before it and run something other
than what was asked ("/bin/bash\\u0000x" ran "/bin/bash")."""

import pytest

from service_harness import needs_core, service  # noqa: F401

pytestmark = needs_core

BASE = {"caller_id": "e2e", "cwd": "/tmp", "executable": "/bin/sh", "args": ["-c", "exec sleep 600"]}

CASES = {
    "executable": {"executable": "/bin/bash\u0000x"},
    "an argument": {"args": ["-c", "exec sleep 600\u0000; rm -rf /"]},
    "folder": {"cwd": "/tmp\u0000/elsewhere"},
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_a_nul_in_what_a_session_runs_is_refused(service, case):
    link = service.link()
    answer = link.request("session.open", dict(BASE, request_id="nul-" + case.replace(" ", "-"),
                                               **CASES[case]))
    assert "error" in answer, answer
    assert answer["error"]["message"].startswith("nul_character_not_allowed"), answer
    sessions = link.request("session.list", {})["result"]["sessions"]
    assert sessions == [], sessions
    assert service.holder_pids() == []
    link.close()
