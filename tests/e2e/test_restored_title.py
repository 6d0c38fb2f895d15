"""A title an agent sets while no service reads its terminal is not lost:
the service that attaches again finds it on the holder's restored screen
and reports it like one read from the stream, so the session is named by
it."""

import os

from service_harness import needs_core, wait_until
from test_agent_events import REVISION, installed_hooks
from test_agent_session import claude_service  # noqa: F401

pytestmark = needs_core


def title_of(link, launch):
    for s in link.request("session.list", {})["result"]["sessions"]:
        if s["launch_id"] == launch:
            return s.get("title")
    return None


def titling_agent(path, gate, printed, title):
    """Waits for `gate`, sets the terminal title, then says so."""
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "while [ ! -e %s ]; do sleep 0.05; done\n"
                "printf '\\033]0;%s\\007'\n"
                ": > %s\n"
                "exec sleep 120\n" % (gate, title, printed))
    os.chmod(path, 0o755)


def test_a_title_set_while_the_service_was_down_names_the_session(claude_service, tmp_path):  # noqa: F811
    link = claude_service.link()
    installed_hooks(claude_service, link)
    agent = str(tmp_path / "home" / ".local" / "bin" / "claude")
    gate, printed = str(tmp_path / "gate"), str(tmp_path / "printed")
    titling_agent(agent, gate, printed, "Fix the parser")
    opened = link.request("session.open", {
        "caller_id": "e2e", "request_id": "titled", "cwd": str(tmp_path), "executable": agent,
        "args": [], "provider_id": "claude-code", "integration_revision": REVISION})
    assert "result" in opened, opened
    launch = opened["result"]["session"]["launch_id"]
    assert title_of(link, launch) != "Fix the parser"

    claude_service.kill9()
    open(gate, "w").close()
    assert wait_until(lambda: os.path.exists(printed), 20)
    claude_service.start()
    link = claude_service.link()
    assert wait_until(lambda: title_of(link, launch) == "Fix the parser", 20), title_of(link, launch)
