"""The hook emitter as agents run it: a hard link named TARVHookEmitter, or
tarv-core hook-emitter, with the hook's JSON on standard input."""

import json
import os
import stat
import subprocess

import pytest

CORE = os.environ.get("TARV_CORE")
pytestmark = pytest.mark.skipif(not CORE, reason="TARV_CORE not set")

REVISION = "2026-11-16.1"

# The small emitter program built beside tarv-core, which installation
# copies in place of tarv-core, behaves as tarv-core under the same name.
STANDALONE = os.path.join(os.path.dirname(CORE or "."), "TARVHookEmitter")
SOURCES = [CORE] + ([STANDALONE] if os.path.exists(STANDALONE) else [])


def emitter_link(tmp_path, source=None):
    tools = tmp_path / "tools"
    tools.mkdir()
    link = tools / "TARVHookEmitter"
    os.link(source or CORE, link)
    return link


def launch_env(data):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_VEZU_")}
    env.update({
        "TARV_VEZU_AGENT_EVENT_INBOX": str(data / "agent-events" / "inbox"),
        "TARV_VEZU_SESSION_ID": "s1",
        "TARV_VEZU_LAUNCH_ID": "l1",
    })
    return env


def run(program, args, payload, env):
    return subprocess.run([str(program), *args], input=payload, env=env, capture_output=True, timeout=30)


@pytest.mark.parametrize("source", SOURCES, ids=os.path.basename)
def test_hook_through_the_link_becomes_one_private_event_file(tmp_path, source):
    link = emitter_link(tmp_path, source)
    data = tmp_path / "data"
    hooks = [
        {"hook_event_name": "SessionStart", "session_id": "abc", "source": "startup"},
        {"hook_event_name": "UserPromptSubmit", "session_id": "abc", "prompt": "fix the build"},
        {"hook_event_name": "PreToolUse", "session_id": "abc", "tool_name": "Bash",
         "tool_input": {"command": "make"}, "tool_use_id": "t1"},
        {"hook_event_name": "Stop", "session_id": "abc", "last_assistant_message": "done"},
    ]
    for hook in hooks:
        done = run(link, ["--provider", "claude-code", "--integration-revision", REVISION],
                   json.dumps(hook).encode(), launch_env(data))
        assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    inbox = data / "agent-events" / "inbox"
    assert stat.S_IMODE(inbox.stat().st_mode) == 0o700
    events = [json.loads(p.read_text()) for p in inbox.iterdir()]
    assert sorted(e["kind"]["type"] for e in events) == sorted(
        ["sessionObserved", "turnStarted", "activityObserved", "turnFinished"])
    for p in inbox.iterdir():
        assert p.suffix == ".json" and stat.S_IMODE(p.stat().st_mode) == 0o600
    assert all(e["tarvSessionID"] == "s1" and e["launchID"] == "l1" for e in events)


@pytest.mark.parametrize("source", SOURCES, ids=os.path.basename)
def test_a_failing_hook_exits_zero_by_name_and_leaves_a_record(tmp_path, source):
    link = emitter_link(tmp_path, source)
    data = tmp_path / "data"
    done = run(link, ["--provider", "claude-code", "--integration-revision", "1999-01-01.1"],
               b'{"hook_event_name":"Stop"}', launch_env(data))
    assert (done.returncode, done.stdout) == (0, b"")
    record = json.loads((data / "agent-events" / "undelivered" / "claude-code.json").read_text())
    assert list(record) == ["schema", "provider", "reason", "at"]
    assert record["reason"] == "unsupported_integration_revision"


def test_the_subcommand_reports_its_error(tmp_path):
    done = run(CORE, ["hook-emitter", "--integration-revision", REVISION], b"{}", launch_env(tmp_path / "data"))
    assert done.returncode == 1
    assert b"missing_provider" in done.stderr


def test_outside_any_launch_nothing_is_written(tmp_path):
    link = emitter_link(tmp_path)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_VEZU_")}
    done = run(link, ["--provider", "claude-code", "--integration-revision", REVISION], b"not json", env)
    assert done.returncode == 0
    assert sorted(p.name for p in (tmp_path / "tools").iterdir()) == ["TARVHookEmitter"]
