"""An agent's turn in a real git project: the service snapshots the folder
when the agent starts working and when it stops, and `changes.list` and
`changes.diff` for that turn show what the turn changed, and nothing the
folder held before it."""

import json
import os
import shlex

import pytest

from service_harness import Project, Service, needs_core, wait_until
from test_agent_events import REVISION, installed_hooks
from test_service_workspace_files import result_of

pytestmark = needs_core


@pytest.fixture
def agent_project(tmp_path):
    project = Project(tmp_path)
    bin_dir = os.path.join(project.home, ".local", "bin")
    os.makedirs(bin_dir)
    claude = os.path.join(bin_dir, "claude")
    with open(claude, "w") as f:
        f.write("#!/bin/sh\necho '2.1.0 (Claude Code)'\n")
    os.chmod(claude, 0o755)
    env = {k: v for k, v in project.env.items() if not k.startswith("TARV_")}
    env.update({"SHELL": "/bin/sh", "TARV_DATA_DIR": str(tmp_path / "data")})
    service = Service(data_dir=tmp_path / "data", env=env)
    service.start()
    yield service, project
    service.kill_holders()
    service.close()


def fake_agent(path, commands, go_file, project):
    """A program standing in for the agent: it runs its hooks the way the
    agent does (so the service can tell they come from inside the session),
    and edits the project between the prompt and the stop once the test
    says go."""

    def run_hook(name, payload):
        return "printf '%%s' %s | /bin/sh -c %s\n" % (shlex.quote(json.dumps(payload)),
                                                    shlex.quote(commands[name]))

    script = "#!/bin/sh\nset -e\n"
    script += run_hook("SessionStart", {"hook_event_name": "SessionStart", "session_id": "t1",
                                        "source": "startup"})
    script += run_hook("UserPromptSubmit", {"hook_event_name": "UserPromptSubmit", "session_id": "t1",
                                            "prompt": "edit the files"})
    script += "while [ ! -e %s ]; do sleep 0.05; done\n" % shlex.quote(go_file)
    script += "cd %s\n" % shlex.quote(project.path)
    script += "printf 'one\\nbefore the turn\\nduring the turn\\n' > a.txt\n"
    script += "printf 'new in the turn\\n' > b.txt\n"
    script += "rm src/lib.txt\n"
    script += run_hook("Stop", {"hook_event_name": "Stop", "session_id": "t1"})
    script += "exec sleep 120\n"
    with open(path, "w") as f:
        f.write(script)
    os.chmod(path, 0o755)


def test_a_turn_lists_and_diffs_only_what_it_changed(agent_project, tmp_path):
    service, project = agent_project
    link = service.link()
    commands = installed_hooks(service, link)
    # Changed before the turn: part of the work tree, not of the turn.
    project.write("a.txt", "one\nbefore the turn\n")
    go = str(tmp_path / "go")
    # The stand-in takes the place of the agent's program where the claude
    # launcher finds it.
    agent = os.path.join(project.home, ".local", "bin", "claude")
    fake_agent(agent, commands, go, project)

    opened = result_of(link.request("session.open", {
        "caller_id": "e2e", "request_id": "turn-1", "cwd": project.path, "executable": agent,
        "args": ["--session-id", "t1"], "provider_id": "claude-code",
        "integration_revision": REVISION}))
    launch = opened["session"]["launch_id"]
    turn = {"cwd": project.path, "turn": launch}

    # The turn's base is taken once the agent is seen working.
    assert wait_until(lambda: result_of(link.request("changes.list", turn)).get("state") != "no_turn")
    assert result_of(link.request("changes.list", turn))["files"] == []
    open(go, "w").close()

    def listed():
        files = result_of(link.request("changes.list", turn))["files"]
        return {f["path"]: f["kind"] for f in files}

    expected = {"a.txt": "modified", "b.txt": "added", "src/lib.txt": "deleted"}
    assert wait_until(lambda: listed() == expected), listed()

    def turn_finished():
        for s in link.request("session.list", {})["result"]["sessions"]:
            attention = s["details"].get("attention") or {}
            if s["launch_id"] == launch and attention.get("reason", {}).get("type") == "turnFinished":
                return True
        return False

    # The stop reached the session as the end of its first turn.
    assert wait_until(turn_finished)
    diff = result_of(link.request("changes.diff", dict(turn, path="a.txt")))
    body = [(line["kind"], line["text"]) for line in diff["lines"] if line["kind"] != "hunk"]
    assert body == [("context", "one"), ("context", "before the turn"), ("added", "during the turn")]
    # The work tree against HEAD still shows the change made before the turn.
    work_tree = result_of(link.request("changes.list", {"cwd": project.path}))
    assert {f["path"] for f in work_tree["files"]} == {"a.txt", "b.txt", "src/lib.txt"}

    # Another launch id has no turn here.
    other = dict(turn, turn="0" * 8 + "-0000-0000-0000-" + "0" * 12)
    assert result_of(link.request("changes.list", other))["state"] == "no_turn"
