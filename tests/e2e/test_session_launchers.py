"""Sessions started from launchers and arranged by hand, through a real
`tarv-core serve`: "session.open" completes a launcher request (canonical
folder, the agent's own program, a fresh conversation id, the agent's
integration put in place) and refuses what it must; a Pi launch carries the
installed extension; "session.reorder" pins and orders a folder's sessions
under one receipt."""

import json
import os

import pytest

from service_harness import CORE, Service, needs_core, wait_until

pytestmark = needs_core

# The resources that ship beside the service program.
PI_EXTENSION = os.path.join(os.path.dirname(CORE), "resources", "AgentPlugins", "pi",
                            "tarv-pi-extension.ts")


def stand_in(path, name):
    """An agent program that answers its version probe, otherwise prints
    its arguments and waits for input."""
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "if [ \"$1\" = --version ]; then echo '2.1.0 (%s)'; exit 0; fi\n"
                "echo \"%s $*\"\n"
                "exec cat\n" % (name, name))
    os.chmod(path, 0o755)


@pytest.fixture
def agents(tmp_path):
    """A service whose HOME holds stand-ins for claude and pi where the
    service looks for agents' programs; codex is not installed."""
    home = tmp_path / "home"
    bin_dir = home / ".local" / "bin"
    bin_dir.mkdir(parents=True)
    for name in ("claude", "pi"):
        stand_in(str(bin_dir / name), name)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_")}
    env.update({"HOME": str(home), "SHELL": "/bin/sh", "TARV_DATA_DIR": str(tmp_path / "data"),
                "PATH": "/usr/bin:/bin"})
    s = Service(data_dir=tmp_path / "data", env=env)
    s.start()
    s.home = str(home)
    s.bin_dir = str(bin_dir)
    yield s
    s.kill_holders()
    s.close()


def read_or_empty(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def test_the_hooks_are_written_at_the_first_start_and_the_old_file_kept(tmp_path):
    """An installed agent gets its hooks when the service first starts,
    beside the user's own settings; the file as it was is kept once, and
    the integration's record names the file and that copy."""
    home = tmp_path / "home"
    bin_dir = home / ".local" / "bin"
    bin_dir.mkdir(parents=True)
    stand_in(str(bin_dir / "claude"), "claude")
    claude_dir = home / ".claude"
    claude_dir.mkdir()
    settings = claude_dir / "settings.json"
    own = '{"theme": "dark", "hooks": {}}\n'
    settings.write_text(own)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_")}
    env.update({"HOME": str(home), "SHELL": "/bin/sh", "TARV_DATA_DIR": str(tmp_path / "data"),
                "PATH": "/usr/bin:/bin"})
    service = Service(data_dir=tmp_path / "data", env=env)
    service.start()
    try:
        assert wait_until(lambda: "TARVHookEmitter" in read_or_empty(settings), timeout=60), \
            read_or_empty(settings)
        written = json.loads(settings.read_text())
        assert written["theme"] == "dark" and "SessionStart" in written["hooks"], written
        backup = claude_dir / "settings.json.tarv-vezu.bak"
        assert backup.read_text() == own

        link = service.link()

        def recorded():
            listed = link.request("integration.list", {"provider_id": "claude-code"})
            return listed["result"]["integrations"][0]["diagnostic"] or {}

        assert wait_until(lambda: recorded().get("backups"), timeout=60), recorded()
        diagnostic = recorded()
        assert diagnostic["config_path"] == str(settings)
        assert diagnostic["backups"] == [str(backup)]
        assert diagnostic["installed"] is True
        link.close()
    finally:
        service.kill_holders()
        service.close()

    # A second start changes nothing the user would lose: the copy is the
    # file before the first rewrite.
    service = Service(data_dir=tmp_path / "data", env=env)
    service.start()
    try:
        link = service.link()
        link.request("integration.list", {})
        link.close()
        assert backup.read_text() == own
    finally:
        service.close()


def request(link, method, params):
    return link.request(method, params)


def opened(link, request_id, **params):
    reply = link.request("session.open", dict({"caller_id": "e2e", "request_id": request_id,
                                               "executable": "", "args": []}, **params))
    assert "result" in reply, reply
    return reply["result"]["session"]


def refused(link, request_id, **params):
    reply = link.request("session.open", dict({"caller_id": "e2e", "request_id": request_id,
                                               "executable": "", "args": []}, **params))
    assert "error" in reply, reply
    assert reply["error"]["data"]["operation_state"] == "rejected", reply
    return reply["error"]["message"]


def listed(link):
    return {s["session_id"]: s for s in link.request("session.list", {})["result"]["sessions"]}


def test_an_agent_launcher_is_completed_and_its_hooks_put_in_place(agents, tmp_path):
    link = agents.link()
    project = tmp_path / "project"
    project.mkdir()
    alias = tmp_path / "alias"
    alias.symlink_to(project)
    settings = os.path.join(agents.home, ".claude", "settings.json")
    # The service wrote the hooks at its start; without them, the launch
    # must write them again.
    assert wait_until(lambda: "TARVHookEmitter" in read_or_empty(settings), timeout=60)
    os.remove(settings)

    session = opened(link, "claude-1", cwd=str(alias), launcher_id="claude-code",
                     executable="/bin/false")
    assert session["cwd"] == str(project)
    assert session["executable"] == os.path.join(agents.bin_dir, "claude")
    assert session["args"][:1] == ["--session-id"] and len(session["args"]) == 2
    details = session["details"]
    assert (details["launcher_id"], details["provider_id"]) == ("claude-code", "claude-code")
    assert details["provider_session_id"] == session["args"][1]
    # The hooks were written before the agent started, so its first hook
    # finds them.
    with open(settings) as f:
        hooks = json.load(f)["hooks"]
    assert "SessionStart" in hooks and "TARVHookEmitter" in json.dumps(hooks["SessionStart"])

    # The request's own arguments are kept, and a chosen conversation id is
    # not replaced.
    own = opened(link, "claude-2", cwd=str(project), provider_id="claude-code",
                 args=["--session-id", "c-own", "--model", "opus"])
    assert own["args"] == ["--session-id", "c-own", "--model", "opus"]
    assert own["details"]["launcher_id"] == "claude-code"

    # The terminal launcher runs the user's shell and claims no agent.
    shell = opened(link, "shell-1", cwd=str(project), launcher_id="terminal", args=["-c", "exec cat"])
    assert os.path.realpath(shell["executable"]) == os.path.realpath("/bin/sh")
    assert shell["args"] == ["-c", "exec cat"]
    assert shell["details"]["launcher_id"] == "terminal" and shell["details"]["provider_id"] is None

    # A repeat is answered from its receipt, even where the folder has gone.
    alias.unlink()
    again = link.request("session.open", {"caller_id": "e2e", "request_id": "claude-1",
                                          "cwd": str(alias), "launcher_id": "claude-code",
                                          "executable": "/bin/false", "args": []})
    assert again["result"]["session"]["launch_id"] == session["launch_id"], again
    link.close()


def test_launch_refusals(agents, tmp_path):
    link = agents.link()
    a_file = tmp_path / "file.txt"
    a_file.write_text("x")
    cwd = str(tmp_path)
    cases = [
        ("unknown launcher", dict(cwd=cwd, launcher_id="nobody"), "unknown_launcher"),
        ("folder is a file", dict(cwd=str(a_file), launcher_id="claude-code"),
         "workspace_not_directory"),
        ("folder missing", dict(cwd=str(tmp_path / "gone"), launcher_id="claude-code"),
         "workspace_unavailable"),
        ("opaque claims a revision", dict(cwd=cwd, executable="/bin/sh", integration_revision="r"),
         "opaque_launcher_cannot_claim_provider"),
        ("opaque without a program", dict(cwd=cwd), "executable_required"),
        ("provider mismatch", dict(cwd=cwd, launcher_id="claude-code", provider_id="pi"),
         "launcher_provider_mismatch"),
        ("agent not installed", dict(cwd=cwd, launcher_id="codex"), "launcher_unavailable"),
        ("unsafe resume id", dict(cwd=cwd, launcher_id="claude-code", resume_id="a b",
                                  session_id="s1"), "exact_resume_unsupported"),
        ("resume without a session", dict(cwd=cwd, launcher_id="claude-code", resume_id="abc"),
         "resume_requires_existing_session"),
        ("no columns", dict(cwd=cwd, executable="/bin/sh", cols=0), "invalid_terminal_size"),
        ("too many rows", dict(cwd=cwd, executable="/bin/sh", rows=1001), "invalid_terminal_size"),
        ("oversized request", dict(cwd=cwd, executable="/bin/sh", args=["x" * 9000]),
         "launch_spec_limit"),
    ]
    for n, (name, params, expected) in enumerate(cases):
        message = refused(link, "refused-%d" % n, **params)
        assert message.startswith(expected), (name, message)
    # Nothing was started or recorded by any of them.
    assert listed(link) == {}
    assert request(link, "operation.get", {"caller_id": "e2e", "request_id": "refused-0"})["error"]
    link.close()


def test_a_pi_launch_carries_the_installed_extension(agents, tmp_path):
    link = agents.link()
    session = opened(link, "pi-1", cwd=str(tmp_path), launcher_id="pi")
    data = agents.data_dir
    extension = os.path.join(data, "integration-resources", "pi", "tarv-pi-extension.ts")
    emitter = os.path.join(data, "tools", "TARVHookEmitter")
    args = session["args"]
    assert args[0] == "--session-id" and len(args) == 6, args
    assert args[2:] == ["--extension", extension, "--tarv-hook-emitter", emitter]
    with open(extension, "rb") as installed, open(PI_EXTENSION, "rb") as source:
        assert installed.read() == source.read()
    assert os.access(emitter, os.X_OK)

    # A fresh restart starts a new conversation, again with the extension.
    restarted = link.request("session.restart", {"caller_id": "e2e", "request_id": "pi-restart",
                                                 "session_id": session["session_id"],
                                                 "expected_launch_id": session["launch_id"],
                                                 "mode": "fresh"})
    assert restarted.get("result", {}).get("operation_state") == "succeeded", restarted
    again = restarted["result"]["session"]["args"]
    assert again[0] == "--session-id" and again[1] != args[1], again
    assert again[2:] == ["--extension", extension, "--tarv-hook-emitter", emitter]

    # Without the user's consent Pi starts unobserved: only its own
    # conversation id is added.
    revision = next(l for l in link.request("launcher.list", {})["result"]["launchers"]
                    if l["id"] == "pi")["integration_revision"]
    withdrawn = link.request("integration.consent", {"caller_id": "e2e", "request_id": "pi-off",
                                                     "provider_id": "pi", "revision": revision,
                                                     "enabled": False})
    assert "result" in withdrawn, withdrawn
    plain = opened(link, "pi-2", cwd=str(tmp_path), launcher_id="pi")
    assert plain["args"][0] == "--session-id" and len(plain["args"]) == 2, plain["args"]
    link.close()


def test_reorder_pins_and_orders_one_folder_under_one_receipt(agents, tmp_path):
    link = agents.link()
    folder, other = tmp_path / "a", tmp_path / "b"
    folder.mkdir()
    other.mkdir()
    ids = {}
    for name, cwd in (("one", folder), ("two", folder), ("three", folder), ("elsewhere", other)):
        s = opened(link, "open-" + name, cwd=str(cwd), executable="/bin/sh", args=["-c", "exec cat"])
        ids[name] = s["session_id"]
    before = link.request("session.list", {})["result"]["revision"]

    params = {"caller_id": "e2e", "request_id": "order-1", "cwd": str(folder),
              "pinned": [ids["two"]], "unpinned": [ids["three"], ids["elsewhere"], ids["one"]]}
    applied = link.request("session.reorder", params)
    assert applied.get("result") == {"applied": True, "revision": before + 1}, applied
    sessions = listed(link)
    d = {name: sessions[ids[name]]["details"] for name in ids}
    assert (d["two"]["pinned"], d["two"]["pin_order"]) == (True, 0)
    assert (d["three"]["pinned"], d["three"]["manual_order"]) == (False, 0)
    assert d["one"]["manual_order"] == 2
    assert d["three"]["manual_at_ms"] == d["one"]["manual_at_ms"]
    assert "manual_order" not in d["elsewhere"] and "pin_order" not in d["elsewhere"]

    # The same request answers the same, without a new revision.
    assert link.request("session.reorder", params)["result"] == applied["result"]
    assert link.request("session.list", {})["result"]["revision"] == before + 1

    bad = link.request("session.reorder", dict(params, request_id="order-2",
                                               unpinned=[ids["two"]]))
    assert bad["error"]["message"] == "invalid_session_order"
    assert bad["error"]["data"]["operation_state"] == "rejected"
    blank = link.request("session.reorder", dict(params, request_id="order-3", cwd="  "))
    assert blank["error"]["message"] == "workspace_path_required"
    link.close()
