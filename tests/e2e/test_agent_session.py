"""A session started with a stand-in `claude` that runs the installed hook
commands from inside its terminal, the way the agent does: the session
moves through the agent's turn states, seen in `session.list` and in the
`session.changed` notifications of a watch. A killed emitter and a full
inbox lose nothing that was delivered."""

import json
import os
import shlex
import signal
import sqlite3
import time

import pytest

from service_harness import KIND_DATA, Service, needs_core, wait_until
from test_agent_events import REVISION, emitter, folder, installed_hooks

pytestmark = needs_core


@pytest.fixture
def claude_service(tmp_path):
    home = tmp_path / "home"
    bin_dir = home / ".local" / "bin"
    bin_dir.mkdir(parents=True)
    (bin_dir / "claude").write_text("#!/bin/sh\necho '2.1.0 (Claude Code)'\n")
    os.chmod(bin_dir / "claude", 0o755)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_")}
    env.update({"HOME": str(home), "SHELL": "/bin/sh", "TARV_DATA_DIR": str(tmp_path / "data")})
    s = Service(data_dir=tmp_path / "data", env=env)
    s.start()
    yield s
    s.kill_holders()
    s.close()


def hook_line(command, payload):
    return "printf '%%s' %s | /bin/sh -c %s\n" % (shlex.quote(json.dumps(payload)), shlex.quote(command))


def stand_in_claude(path, commands, gates):
    """Runs SessionStart, UserPromptSubmit and PreToolUse, waits for the
    test, then Stop; each hook through the agent's own hook command."""
    script = "#!/bin/sh\nset -e\n"
    script += hook_line(commands["SessionStart"], {"hook_event_name": "SessionStart", "session_id": "c1",
                                                   "source": "startup"})
    script += "while [ ! -e %s ]; do sleep 0.05; done\n" % shlex.quote(gates[0])
    script += hook_line(commands["UserPromptSubmit"], {"hook_event_name": "UserPromptSubmit",
                                                       "session_id": "c1", "prompt": "list the files"})
    script += hook_line(commands["PreToolUse"], {"hook_event_name": "PreToolUse", "session_id": "c1",
                                                 "tool_name": "Bash", "tool_input": {"command": "ls"},
                                                 "tool_use_id": "t1"})
    script += "while [ ! -e %s ]; do sleep 0.05; done\n" % shlex.quote(gates[1])
    script += hook_line(commands["Stop"], {"hook_event_name": "Stop", "session_id": "c1"})
    script += "exec sleep 120\n"
    with open(path, "w") as f:
        f.write(script)
    os.chmod(path, 0o755)


def agent_state(link, launch):
    for s in link.request("session.list", {})["result"]["sessions"]:
        if s["launch_id"] == launch:
            return s.get("agent_state", "unknown")
    return None


def watched_states(watcher, launch, until, limit=200):
    """Agent states of the launch in the order the watch reported them."""
    states = []
    for _ in range(limit):
        channel, kind, payload = watcher.read_frame()
        if channel != 0 or kind != KIND_DATA:
            continue
        message = json.loads(payload)
        if message.get("method") != "session.changed":
            continue
        for s in message["params"].get("upsert", []):
            if s["launch_id"] == launch:
                states.append(s.get("agent_state", "unknown"))
        if until(states):
            break
    return states


def test_hooks_from_inside_the_session_move_it_through_its_turn(claude_service, tmp_path):
    link, watcher = claude_service.link(), claude_service.link()
    commands = installed_hooks(claude_service, link)
    gates = [str(tmp_path / "prompt"), str(tmp_path / "stop")]
    # The stand-in takes the place of the agent's program where the claude
    # launcher finds it.
    agent = str(tmp_path / "home" / ".local" / "bin" / "claude")
    stand_in_claude(agent, commands, gates)
    watcher.request("session.watch", {})

    opened = link.request("session.open", {
        "caller_id": "e2e", "request_id": "agent-1", "cwd": str(tmp_path), "executable": agent,
        "args": ["--session-id", "c1"], "provider_id": "claude-code", "integration_revision": REVISION})
    assert "result" in opened, opened
    launch = opened["result"]["session"]["launch_id"]
    assert opened["result"]["session"]["details"]["integration_enabled"] is True

    def identified():
        for s in link.request("session.list", {})["result"]["sessions"]:
            if s["launch_id"] == launch and s["details"].get("provider_session_id") == "c1":
                return True
        return False

    # SessionStart names the agent's own session.
    assert wait_until(identified)
    open(gates[0], "w").close()
    assert wait_until(lambda: agent_state(link, launch) == "running"), agent_state(link, launch)
    open(gates[1], "w").close()

    def turn_finished():
        for s in link.request("session.list", {})["result"]["sessions"]:
            attention = s["details"].get("attention") or {}
            if s["launch_id"] == launch and attention.get("reason", {}).get("type") == "turnFinished":
                return s.get("agent_state", "unknown")
        return None

    # Stop ends the turn: the agent no longer works and asks for attention.
    after = wait_until(turn_finished)
    assert after and after != "running", after

    def ended(seen):
        return "running" in seen and seen[-1] != "running"

    states = watched_states(watcher, launch, ended)
    assert ended(states), states
    # The last event's file leaves the inbox once the service has read it.
    assert wait_until(lambda: folder(claude_service, "inbox") == []), folder(claude_service, "inbox")
    assert folder(claude_service, "rejected") == []


def stored_events(service, session_id):
    db = sqlite3.connect(os.path.join(service.data_dir, "sessions.sqlite3"), timeout=10)
    try:
        return db.execute("SELECT count(*) FROM official_events WHERE session_id=?1",
                          (session_id,)).fetchone()[0]
    finally:
        db.close()


def test_a_killed_emitter_and_a_full_inbox_lose_nothing_delivered(claude_service, tmp_path):
    link = claude_service.link()
    commands = installed_hooks(claude_service, link)
    program = str(emitter(tmp_path, claude_service))
    gate, pid_file, done_file = (str(tmp_path / n) for n in ("go", "emitter.pid", "done"))
    total = 300
    start = json.dumps({"hook_event_name": "SessionStart", "session_id": "k1", "source": "startup"})
    tool = ('{"hook_event_name":"PreToolUse","session_id":"k1","tool_name":"Bash",'
            '"tool_input":{"command":"echo %d"},"tool_use_id":"t%d"}')
    script = "#!/bin/sh\nset -e\n"
    script += "printf '%%s' %s | /bin/sh -c %s\n" % (shlex.quote(start), shlex.quote(commands["SessionStart"]))
    # An emitter that has half a hook on its input when it is killed.
    script += ("{ printf '%%s' '{\"hook_event_name\":\"PreToolUse\",'; sleep 30; } | "
               "%s --provider claude-code --integration-revision %s &\n") % (shlex.quote(program), REVISION)
    script += "echo $! > %s\n" % shlex.quote(pid_file)
    script += "while [ ! -e %s ]; do sleep 0.05; done\n" % shlex.quote(gate)
    # More hooks than one drain pass takes.
    script += "i=0\nwhile [ $i -lt %d ]; do\n" % total
    script += "  printf %s $i $i | /bin/sh -c %s\n" % (shlex.quote(tool), shlex.quote(commands["PreToolUse"]))
    script += "  i=$((i+1))\ndone\n"
    script += "touch %s\nexec sleep 120\n" % shlex.quote(done_file)
    agent = str(tmp_path / "home" / ".local" / "bin" / "claude")
    with open(agent, "w") as f:
        f.write(script)
    os.chmod(agent, 0o755)

    opened = link.request("session.open", {
        "caller_id": "e2e", "request_id": "agent-2", "cwd": str(tmp_path), "executable": agent,
        "args": ["--session-id", "k1"], "provider_id": "claude-code", "integration_revision": REVISION})
    session = opened["result"]["session"]
    assert wait_until(lambda: os.path.exists(pid_file) and open(pid_file).read().strip())
    os.kill(int(open(pid_file).read()), signal.SIGKILL)
    # The killed emitter leaves nothing behind: no event, no half-written
    # file, no undelivered record.
    assert wait_until(lambda: stored_events(claude_service, session["session_id"]) == 1)
    time.sleep(0.5)
    assert folder(claude_service, "inbox") == [] and folder(claude_service, "undelivered") == []

    open(gate, "w").close()
    # Each hook starts the emitter program afresh: a sanitized build takes
    # about half a second per start, so 300 of them need minutes there.
    assert wait_until(lambda: os.path.exists(done_file), timeout=420)
    assert wait_until(lambda: folder(claude_service, "inbox") == [], timeout=60)
    assert folder(claude_service, "rejected") == [] and folder(claude_service, "stale") == []
    assert stored_events(claude_service, session["session_id"]) == total + 1
