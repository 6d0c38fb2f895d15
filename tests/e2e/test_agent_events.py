"""Agent hooks reach the store of a running service: the emitter writes an
event file into the service's inbox, the pulse drains it, and the
integration methods answer."""

import json
import os
import sqlite3
import subprocess

import pytest

from service_harness import CORE, Service, needs_core, wait_until

pytestmark = needs_core

REVISION = "2026-11-16.1"


@pytest.fixture
def agent_service(tmp_path):
    # The service edits agents' configuration under HOME: keep it in the test.
    home = tmp_path / "home"
    # A stand-in for the agent's CLI where the service looks for it.
    bin_dir = home / ".local" / "bin"
    bin_dir.mkdir(parents=True)
    (bin_dir / "claude").write_text("#!/bin/sh\necho '2.1.0 (Claude Code)'\n")
    os.chmod(bin_dir / "claude", 0o755)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_")}
    env.update({"HOME": str(home), "SHELL": "/bin/sh", "TARV_DATA_DIR": str(tmp_path / "data")})
    s = Service(data_dir=tmp_path / "data", env=env)
    s.start()
    yield s
    s.close()


def emitter(tmp_path, service):
    """The emitter as agents run it: a hard link named TARVHookEmitter."""
    tools = tmp_path / "tools"
    tools.mkdir(exist_ok=True)
    link = tools / "TARVHookEmitter"
    if not link.exists():
        os.link(CORE, link)
    return link


def session_env(service, session):
    """The variables a launch of `session` is given by the service."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_")}
    env.update({
        "TARV_VEZU_AGENT_EVENT_INBOX": os.path.join(service.data_dir, "agent-events", "inbox"),
        "TARV_VEZU_SESSION_ID": session["session_id"],
        "TARV_VEZU_LAUNCH_ID": session["launch_id"],
        "TARV_VEZU_CORE_EXECUTABLE": CORE,
    })
    return env


def hook(program, payload, env, argv0=None):
    args = [argv0 or str(program), "--provider", "claude-code", "--integration-revision", REVISION]
    done = subprocess.run(args, executable=str(program), input=json.dumps(payload).encode(), env=env,
                          capture_output=True, timeout=30)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")


def consent(service):
    db = sqlite3.connect(os.path.join(service.data_dir, "sessions.sqlite3"), timeout=10)
    try:
        with db:
            db.execute("INSERT OR REPLACE INTO integrations VALUES('claude-code',?1,1)", (REVISION,))
    finally:
        db.close()


def installed_hooks(service, link):
    """Consents, lets the service install its hooks, and answers the hook
    commands from the agent's own settings file by hook name."""
    consent(service)
    diagnosis = link.request("integration.diagnose", {"provider_id": "claude-code"})["result"]
    assert (diagnosis["installed"], diagnosis["ready"]) == (True, True), diagnosis
    with open(diagnosis["config_path"]) as f:
        settings = json.load(f)
    return {name: entries[0]["hooks"][0]["command"] for name, entries in settings["hooks"].items()}


def agent_runs(command, payload, env):
    """Runs a hook command the way the agent does: through the shell, with
    the hook's JSON on standard input."""
    done = subprocess.run(["/bin/sh", "-c", command], input=json.dumps(payload).encode(), env=env,
                          capture_output=True, timeout=30)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")


def claude_session(service, link, request_id="r1"):
    """An agent session whose program has ended. The hooks these tests run
    come from outside its process tree, which the emitter accepts only once
    the launch is no longer running."""
    link.request("session.open", {"caller_id": "e2e", "request_id": request_id, "cwd": "/tmp",
                                  "executable": "/bin/sh", "args": ["-c", "true"],
                                  "provider_id": "claude-code", "integration_revision": REVISION})

    def ended():
        sessions = link.request("session.list", {})["result"]["sessions"]
        session = next(s for s in sessions if s["details"].get("provider_id") == "claude-code")
        return session if session["phase"] not in ("starting", "running") else None

    session = wait_until(ended)
    assert session, "the agent's stand-in did not end"
    return session


def stored_events(service):
    db = sqlite3.connect(os.path.join(service.data_dir, "sessions.sqlite3"), timeout=10)
    try:
        return [row[0] for row in db.execute("SELECT event_id FROM official_events")]
    finally:
        db.close()


def folder(service, name):
    path = os.path.join(service.data_dir, "agent-events", name)
    return sorted(os.listdir(path)) if os.path.isdir(path) else []


def test_the_pulse_drains_emitted_events_into_the_store(agent_service, tmp_path):
    link = agent_service.link()
    commands = installed_hooks(agent_service, link)
    assert os.path.join(agent_service.data_dir, "tools", "TARVHookEmitter") in commands["SessionStart"]
    session = claude_session(agent_service, link)
    assert session["details"]["integration_enabled"] is True
    env = session_env(agent_service, session)
    agent_runs(commands["SessionStart"], {"hook_event_name": "SessionStart", "session_id": "abc",
                                          "source": "startup"}, env)
    agent_runs(commands["UserPromptSubmit"], {"hook_event_name": "UserPromptSubmit", "session_id": "abc",
                                              "prompt": "fix"}, env)
    # A link started under another name is still the emitter by its file name.
    hook(emitter(tmp_path, agent_service), {"hook_event_name": "Stop", "session_id": "abc"}, env,
         argv0="agent-hook")
    assert wait_until(lambda: folder(agent_service, "inbox") == [] and len(stored_events(agent_service)) == 3)
    assert folder(agent_service, "rejected") == []


def test_a_corrupt_event_file_is_set_aside_and_the_others_drained(agent_service, tmp_path):
    consent(agent_service)
    link = agent_service.link()
    session = claude_session(agent_service, link)
    program = emitter(tmp_path, agent_service)
    inbox = os.path.join(agent_service.data_dir, "agent-events", "inbox")
    hook(program, {"hook_event_name": "SessionStart", "session_id": "abc", "source": "startup"},
         session_env(agent_service, session))
    corrupt = b'{"schema": 1, "kind": '
    with open(os.path.join(inbox, "broken.json"), "wb") as f:
        f.write(corrupt)
    assert wait_until(lambda: folder(agent_service, "inbox") == [])
    assert folder(agent_service, "rejected") == ["broken.json"]
    with open(os.path.join(agent_service.data_dir, "agent-events", "rejected", "broken.json"), "rb") as f:
        assert f.read() == corrupt
    assert len(stored_events(agent_service)) == 1


def test_a_hook_outside_its_revision_becomes_the_integration_health(agent_service, tmp_path):
    program = emitter(tmp_path, agent_service)
    env = session_env(agent_service, {"session_id": "s1", "launch_id": "l1"})
    done = subprocess.run([str(program), "--provider", "claude-code", "--integration-revision", "1999-01-01.1"],
                          input=b'{"hook_event_name":"Stop"}', env=env, capture_output=True, timeout=30)
    assert done.returncode == 0
    assert wait_until(lambda: folder(agent_service, "undelivered") == [])
    db = sqlite3.connect(os.path.join(agent_service.data_dir, "sessions.sqlite3"), timeout=10)
    try:
        rows = db.execute("SELECT provider_id, document FROM integration_health").fetchall()
    finally:
        db.close()
    assert [r[0] for r in rows] == ["claude-code"]
    assert "unsupported_integration_revision" in rows[0][1]


def test_integration_methods_answer(agent_service, tmp_path):
    link = agent_service.link()
    granted = link.request("system.permissions", {"cwd": str(tmp_path)})["result"]
    assert granted == {"full_disk_access": "unknown", "cwd_access": "granted"}
    missing = link.request("system.permissions", {"cwd": str(tmp_path / "absent")})["result"]
    assert missing["cwd_access"] == "missing"
    assert "cwd_access" not in link.request("system.permissions", {"cwd": "  "})["result"]

    checks = link.request("agent.check", {"refresh_environment": False})["result"]["checks"]
    assert {c["provider_id"] for c in checks} >= {"claude-code", "codex"}

    diagnosis = link.request("integration.diagnose", {"provider_id": "claude-code"})
    assert "result" in diagnosis, diagnosis
    assert "executable" in diagnosis["result"] and "warnings" in diagnosis["result"]
    unknown = link.request("integration.diagnose", {"provider_id": "nobody"})
    assert "error" in unknown


def test_an_authorized_installation_runs_once_and_the_list_shows_it(agent_service):
    link = agent_service.link()
    params = {"caller_id": "e2e", "request_id": "install-1", "provider_id": "claude-code",
              "revision": REVISION}
    refused = link.request("integration.install", dict(params, authorized=False))
    assert "explicit_install_authorization_required" in json.dumps(refused["error"]), refused
    installed = link.request("integration.install", dict(params, authorized=True))["result"]
    assert (installed["operation_state"], installed["installed"]) == ("succeeded", True), installed
    again = link.request("integration.install", dict(params, authorized=True))["result"]
    assert again == installed
    listed = link.request("integration.list", {"provider_id": "claude-code"})["result"]["integrations"]
    assert [(i["provider_id"], i["installed"], i["setup"]) for i in listed] == [("claude-code", True, "hooks")]
