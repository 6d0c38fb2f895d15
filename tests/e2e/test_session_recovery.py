"""Sessions outlive the service: twenty live terminals come back with the
same screens after a SIGKILL of the service, a holder killed meanwhile is
settled with the proof of its end, launches of an earlier boot and launches
that never got a holder settle without hanging, an ended session is opened
again from its recovery plan, and an agent session is restarted under one
receipt."""

import json
import os
import signal
import sqlite3
import time
import uuid

import pytest

from service_harness import Service, needs_core, run_cli, service, wait_until  # noqa: F401
from test_terminal_viewers import Viewer, open_link, pump, request

pytestmark = needs_core

SESSIONS = 20


def screen_program(i):
    # A distinct screen per session, with colour so the formatted copy
    # carries attributes too; `cat` keeps the program alive.
    return ("printf '\\033[1;3%dmscreen %02d\\033[0m\\n'; i=0; while [ $i -lt %d ]; do "
            "echo row-%02d-$i; i=$((i+1)); done; echo end-%02d; exec cat" % (1 + i % 7, i, 5 + i, i, i))


def open_session(link, request_id, args, executable="/bin/sh", **extra):
    params = dict({"caller_id": "e2e", "request_id": request_id, "cwd": "/tmp",
                   "executable": executable, "args": args}, **extra)
    opened = request(link, "session.open", params)
    assert opened.get("result", {}).get("operation_state") == "succeeded", opened
    return opened["result"]["session"]


def plain_screen(link, launch):
    reply = request(link, "terminal.read", {"launch_id": launch})
    assert "result" in reply, reply
    return reply["result"]["text"]


def formatted_screen(service, launch):
    """The rebuild a new viewer receives: the screen as the terminal's
    formatter writes it."""
    link = open_link(service)
    try:
        viewer = Viewer(link, launch, observe=True)
        assert viewer.error is None, viewer.error
        assert pump([link], lambda: len(viewer.output) >= viewer.rebuild_bytes)
        return bytes(viewer.output[:viewer.rebuild_bytes])
    finally:
        link.close()


def sessions_by_id(link):
    return {s["session_id"]: s for s in request(link, "session.list", {})["result"]["sessions"]}


def pid_gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    # A zombie has ended too.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def holder_of(service, launch):
    spec_key = uuid.UUID(launch).hex[:12]
    for pid in service.holder_pids():
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if ("h-%s" % spec_key).encode() in f.read():
                return pid
    raise AssertionError("no holder for %s" % launch)


def edit_session(service, session_id, edit):
    """Rewrites a stored session document while no service runs."""
    db = sqlite3.connect(os.path.join(service.data_dir, "sessions.sqlite3"), timeout=10)
    try:
        with db:
            (text,) = db.execute("SELECT document FROM sessions WHERE session_id=?", (session_id,)).fetchone()
            document = json.loads(text)
            edit(document)
            db.execute("UPDATE sessions SET launch_id=?, document=? WHERE session_id=?",
                       (document["launch_id"], json.dumps(document), session_id))
    finally:
        db.close()


def test_twenty_live_sessions_come_back_after_the_service_is_killed(service):
    link = open_link(service)
    opened = [open_session(link, "screen-%d" % i, ["-c", screen_program(i)]) for i in range(SESSIONS)]
    for i, s in enumerate(opened):
        assert wait_until(lambda: "end-%02d" % i in plain_screen(link, s["launch_id"]), 10), i
    plain = {s["launch_id"]: plain_screen(link, s["launch_id"]) for s in opened}
    formatted = {s["launch_id"]: formatted_screen(service, s["launch_id"]) for s in opened}
    assert len(set(plain.values())) == SESSIONS
    link.close()

    service.kill9()
    # One holder dies while no service watches it; its program goes with it.
    victim = opened[0]
    os.kill(holder_of(service, victim["launch_id"]), signal.SIGKILL)
    assert wait_until(lambda: pid_gone(victim["pid"]), 5)

    started = time.monotonic()
    service.start()
    link = open_link(service)

    def settled():
        now = sessions_by_id(link)
        alive = [now[s["session_id"]]["phase"] == "running" for s in opened[1:]]
        return all(alive) and now[victim["session_id"]]["phase"] == "exited"

    assert wait_until(settled, 5.0 - (time.monotonic() - started)), sessions_by_id(link)
    now = sessions_by_id(link)
    end = now[victim["session_id"]]["details"]["physical_end"]
    assert (end["launch_id"], end["reason"]) == (victim["launch_id"], "processes_absent")
    for s in opened[1:]:
        again = now[s["session_id"]]
        assert (again["launch_id"], again["pid"], again["details"].get("physical_end")) == (
            s["launch_id"], s["pid"], None)
        assert plain_screen(link, s["launch_id"]) == plain[s["launch_id"]]
        assert formatted_screen(service, s["launch_id"]) == formatted[s["launch_id"]]

    # The re-attached terminals are live: typing reaches the program.
    viewer = Viewer(link, opened[1]["launch_id"])
    assert pump([link], lambda: len(viewer.output) >= viewer.rebuild_bytes)
    viewer.type("typed-after-restart\r")
    assert pump([link], lambda: b"typed-after-restart" in viewer.output)
    link.close()


def test_the_first_list_after_a_kill_shows_live_holders_running(service):
    link = open_link(service)
    opened = [open_session(link, "alive-%d" % i, ["-c", "exec cat"]) for i in range(8)]
    link.close()
    service.kill9()

    # The list starts the new service itself and is its very first request:
    # the programs kept running meanwhile, and it says so.
    try:
        listed = run_cli("list", data_dir=service.data_dir)
        assert listed.returncode == 0, listed.stderr
        phases = {x["session_id"]: x["phase"] for x in json.loads(listed.stdout)["sessions"]}
        assert [phases[s["session_id"]] for s in opened] == ["running"] * len(opened), phases
        for s in opened:
            assert not pid_gone(s["pid"])
    finally:
        service.kill_started_services()


def test_launches_of_an_earlier_boot_or_without_a_holder_settle(service):
    link = open_link(service)
    rebooted = open_session(link, "boot", ["-c", "exec cat"])
    never = open_session(link, "never", ["-c", "exec cat"])
    link.close()
    service.kill9()
    service.kill_holders()
    assert wait_until(lambda: pid_gone(rebooted["pid"]) and pid_gone(never["pid"]), 5)

    # The first launch was made on another boot of the machine and its files
    # are gone with it.
    earlier_boot = str(uuid.uuid4())
    spec = os.path.join(service.data_dir, "h-%s.json" % uuid.UUID(rebooted["launch_id"]).hex[:12])
    os.remove(spec)
    edit_session(service, rebooted["session_id"],
                 lambda d: d["details"].__setitem__("physical_boot_id", earlier_boot))

    # The second one names a launch for which nothing was ever written.
    fresh_launch = str(uuid.uuid4())

    def never_started(d):
        d.update(launch_id=fresh_launch, phase="unknown", pid=None, exit_code=None)
        d["details"]["physical_start_key"] = None

    edit_session(service, never["session_id"], never_started)

    service.start()
    link = open_link(service)

    def reasons():
        now = sessions_by_id(link)
        return {k: (now[k]["phase"], (now[k]["details"].get("physical_end") or {}).get("reason"))
                for k in (rebooted["session_id"], never["session_id"])}

    expected = {rebooted["session_id"]: ("exited", "host_reboot"),
                never["session_id"]: ("exited", "start_failed")}
    assert wait_until(lambda: reasons() == expected, 5), reasons()

    # An ended shell session opens again from its recovery plan, under the
    # restore's own receipt; the same request again replays it.
    params = {"caller_id": "e2e", "request_id": "restore-1", "session_id": never["session_id"],
              "expected_launch_id": fresh_launch}
    restored = request(link, "session.restore", params)
    assert restored.get("result", {}).get("operation_state") == "succeeded", restored
    launch = restored["result"]["session"]["launch_id"]
    assert launch != fresh_launch
    assert restored["result"]["session"]["phase"] == "running"
    assert request(link, "session.restore", params)["result"] == restored["result"]
    stale = request(link, "session.restore", dict(params, request_id="restore-2"))
    assert stale["error"]["message"] == "stale_session_launch"
    assert stale["error"]["data"] == {"operation_state": "rejected"}
    link.close()


@pytest.fixture
def agent_service(tmp_path):
    home = tmp_path / "home"
    bin_dir = home / ".local" / "bin"
    bin_dir.mkdir(parents=True)
    # A stand-in agent: answers its version probe, otherwise shows its
    # arguments and waits for input.
    (bin_dir / "claude").write_text(
        "#!/bin/sh\n"
        "if [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; fi\n"
        "echo \"agent $*\"\n"
        "exec cat\n")
    os.chmod(bin_dir / "claude", 0o755)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_")}
    env.update({"HOME": str(home), "SHELL": "/bin/sh", "TARV_DATA_DIR": str(tmp_path / "data")})
    s = Service(data_dir=tmp_path / "data", env=env)
    s.start()
    s.agent = str(bin_dir / "claude")
    yield s
    s.close()


def test_restart_of_an_agent_session_under_one_receipt(agent_service):
    service = agent_service
    link = open_link(service)
    revision = next(l for l in request(link, "launcher.list", {})["result"]["launchers"]
                    if l["id"] == "claude-code")["integration_revision"]
    agent = open_session(link, "agent-1", [], executable=service.agent, launcher_id="claude-code",
                         provider_id="claude-code", integration_revision=revision)
    shell = open_session(link, "shell-1", ["-c", "exec cat"])

    refused = request(link, "session.restart", {"caller_id": "e2e", "request_id": "rs-0",
                                                "session_id": shell["session_id"], "mode": "fresh"})
    assert refused["error"]["message"] == "session_not_restartable"
    assert refused["error"]["data"] == {"operation_state": "rejected"}
    unverified = request(link, "session.restart", {"caller_id": "e2e", "request_id": "rs-1",
                                                   "session_id": agent["session_id"]})
    assert unverified["error"]["message"] == "resume_identity_not_verified"

    params = {"caller_id": "e2e", "request_id": "rs-2", "session_id": agent["session_id"],
              "expected_launch_id": agent["launch_id"], "mode": "fresh"}
    restarted = request(link, "session.restart", params)
    assert restarted.get("result", {}).get("operation_state") == "succeeded", restarted
    session = restarted["result"]["session"]
    assert session["session_id"] == agent["session_id"]
    assert session["launch_id"] != agent["launch_id"] and session["phase"] == "running"
    assert wait_until(lambda: pid_gone(agent["pid"]), 5)

    # The stop it made has its own receipt, and the restart answers again
    # from its receipt without touching the new launch.
    receipt = request(link, "operation.get", {"caller_id": "e2e", "request_id": "rs-2"})["result"]
    assert (receipt["method"], receipt["state"]) == ("session.restart", "succeeded")
    replay = request(link, "session.restart", params)
    assert replay["result"] == restarted["result"]
    now = sessions_by_id(link)[agent["session_id"]]
    assert (now["launch_id"], now["phase"]) == (session["launch_id"], "running")

    conflict = request(link, "session.restart", dict(params, mode="resume"))
    assert conflict["error"]["message"] == "request_conflict: request ID was used with different content"
    assert conflict["error"]["data"] == {"operation_state": "rejected",
                                         "original_operation_state": "succeeded"}
    stale = request(link, "session.restart", dict(params, request_id="rs-3"))
    assert stale["error"]["message"] == "stale_session_launch"
    link.close()


def test_text_handed_to_a_live_terminal_is_pasted_once(service):
    link = open_link(service)
    shell = open_session(link, "handoff-bash", ["--norc", "--noprofile", "-i"], executable="/bin/bash")
    viewer = Viewer(link, shell["launch_id"])
    assert pump([link], lambda: len(viewer.output) >= viewer.rebuild_bytes)
    # Interactive bash turns bracketed paste on at each prompt and off while
    # it runs a line: wait for the prompt after a command.
    viewer.type("echo ready-$((3*3))\r")
    assert pump([link], lambda: b"ready-9" in viewer.output and viewer.output.rfind(
        b"\x1b[?2004h") > viewer.output.find(b"ready-9"))

    target = {"session_id": shell["session_id"], "launch_id": shell["launch_id"],
              "viewer_channel": viewer.channel, "text": "echo handed-$((20+1))"}
    preview = request(link, "handoff.prepare", target)["result"]
    assert preview["preview"] == target["text"] and len(preview["preview_digest"]) == 64
    assert preview["delivery_semantics"] == "paste_only_no_submit_or_agent_execution_ack"

    commit = dict(target, caller_id="e2e", request_id="h-1", preview_digest=preview["preview_digest"])
    done = request(link, "handoff.commit", commit)["result"]
    assert (done["operation_state"], done["delivery"], done["submitted"]) == (
        "succeeded", "forwarded_to_holder", False)
    assert done["bytes_forwarded"] == len(target["text"]) + 12
    # Pasted, not submitted: only the user's Enter runs it.
    assert pump([link], lambda: b"echo handed-$((20+1))" in viewer.output)
    assert b"handed-21\r\n" not in viewer.output
    viewer.type("\r")
    assert pump([link], lambda: b"handed-21\r\n" in viewer.output and viewer.output.rfind(
        b"\x1b[?2004h") > viewer.output.find(b"handed-21\r\n"))

    # The same commit again answers from its receipt and pastes nothing.
    before = len(viewer.output)
    assert request(link, "handoff.commit", commit)["result"] == done
    changed = request(link, "handoff.commit", dict(commit, request_id="h-2", text="echo other"))
    assert changed["error"]["message"] == "handoff_preview_changed"
    assert changed["error"]["data"] == {"operation_state": "rejected"}
    unknown = request(link, "handoff.prepare", dict(target, viewer_channel=99))
    assert unknown["error"]["message"] == "handoff_viewer_unavailable"
    unsafe = request(link, "handoff.prepare", dict(target, text="a\rb"))
    assert unsafe["error"]["message"] == "handoff_unsafe_control_character"
    pump([link], lambda: False, limit=0.3)
    assert b"echo other" not in viewer.output[before:]
    link.close()


def test_a_finished_launch_still_shows_its_last_screen(service):
    link = open_link(service)
    ended = open_session(link, "last", ["-c", "echo last-words-$((6*7)); exit 3"])
    assert wait_until(lambda: sessions_by_id(link)[ended["session_id"]]["exit_code"] == 3, 5)
    link.close()
    service.kill9()
    service.start()

    link = open_link(service)
    viewer = Viewer(link, ended["launch_id"], observe=True)
    assert viewer.error is None, viewer.error
    assert pump([link], lambda: viewer.closed is not None)
    assert b"last-words-42" in viewer.output
    assert viewer.closed == {"exit_code": 3}
    control = Viewer(link, ended["launch_id"])
    assert control.error == "launch_exited"
    link.close()
