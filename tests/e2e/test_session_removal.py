"""Removing sessions deletes their launches' runtime files only once the
launches provably ended; a stop whose holder does not answer keeps to its
3 s limit, even when it has to recover the holder first."""

import os
import signal
import time
import uuid

from service_harness import Project, Service, needs_core, service, wait_until  # noqa: F401
from test_session_recovery import edit_session, holder_of, open_session, sessions_by_id
from test_terminal_viewers import open_link, request

pytestmark = needs_core


def ids(request_id, **params):
    return dict({"caller_id": "e2e", "request_id": request_id}, **params)


def launch_files(service, launch):
    key = "h-%s." % uuid.UUID(launch).hex[:12]
    return sorted(name for name in os.listdir(service.data_dir) if name.startswith(key))


def result_of(reply):
    assert "result" in reply, reply
    return reply["result"]


def test_removing_an_ended_session_deletes_its_launch_files(service):
    link = open_link(service)
    session = open_session(link, "ended", ["-c", "echo bye; exit 4"])
    sid, launch = session["session_id"], session["launch_id"]
    assert wait_until(lambda: sessions_by_id(link)[sid]["exit_code"] == 4, 5)
    # The ended holder left its records: the exit evidence among them.
    assert any(name.endswith(".exit.json") for name in launch_files(service, launch))
    result_of(request(link, "session.archive", ids("archive", session_id=sid)))

    removal = ids("remove", session_id=sid)
    removed = result_of(request(link, "session.remove", removal))
    assert removed["removed"] == [sid] and removed["removed_launches"] == [launch]
    assert removed["cache_cleanup_pending"] == []
    assert launch_files(service, launch) == []
    # The same request answers the same, purging again (nothing left).
    assert result_of(request(link, "session.remove", removal)) == removed
    link.close()


def test_a_session_whose_holder_still_runs_is_not_removed(service):
    link = open_link(service)
    session = open_session(link, "live", ["-c", "exec cat"])
    sid, launch = session["session_id"], session["launch_id"]
    before = launch_files(service, launch)
    link.close()
    # The store is told the session was archived while the service was down;
    # its holder and program still run.
    service.kill9()
    edit_session(service, sid, lambda d: d["details"].__setitem__("archived", True))
    service.start()
    link = open_link(service)
    refused = request(link, "session.remove", ids("remove-live", session_id=sid))
    assert refused["error"]["message"] == "physical_execution_not_confirmed_exited", refused
    assert "result" in request(link, "session.get", {"session_id": sid})
    assert launch_files(service, launch) == before
    os.kill(holder_of(service, launch), 0)
    link.close()


def recovery_gave_up(service, launch):
    log = os.path.join(os.path.dirname(service.data_dir), "serve.log")
    try:
        with open(log, "rb") as f:
            return ("runtime recovery %s remains unknown" % launch).encode() in f.read()
    except OSError:
        return False


def test_a_stop_that_must_recover_a_silent_holder_keeps_its_deadline(service):
    link = open_link(service)
    session = open_session(link, "silent", ["-c", "exec cat"])
    launch = session["launch_id"]
    link.close()
    service.kill9()
    holder = holder_of(service, launch)
    os.kill(holder, signal.SIGSTOP)
    try:
        service.start()
        # The service's own recovery tries the silent holder first and gives up.
        assert wait_until(lambda: recovery_gave_up(service, launch), 10)
        link = open_link(service)
        began = time.monotonic()
        stopped = request(link, "session.stop", ids("stop-silent", launch_id=launch))
        took = time.monotonic() - began
        # 3 s for the recovery and the stop, plus the store's own writes,
        # which a loaded machine (or a sanitized build) can slow down.
        assert took < 5.0, took
        assert result_of(stopped)["operation_state"] == "unknown", stopped
        receipt = result_of(request(link, "operation.get", {"caller_id": "e2e", "request_id": "stop-silent"}))
        assert receipt["state"] == "unknown" and receipt["error"] == "stop_exact_recovery_deadline"
    finally:
        os.kill(holder, signal.SIGCONT)
    # Awake again, the holder is recovered and stopped by a new request. It
    # first drops the connections the service gave up on, so an attach made
    # meanwhile may be refused: a few requests are allowed.
    states = []
    for attempt in range(5):
        again = request(link, "session.stop", ids("stop-again-%d" % attempt, launch_id=launch))
        states.append(result_of(again)["operation_state"])
        if states[-1] == "succeeded":
            break
        time.sleep(0.5)
    assert states[-1] == "succeeded", states
    link.close()


def test_a_stop_sent_to_a_silent_attached_holder_ends_unknown_within_its_deadline(service):
    link = open_link(service)
    session = open_session(link, "frozen", ["-c", "exec cat"])
    sid, launch = session["session_id"], session["launch_id"]
    holder = holder_of(service, launch)
    os.kill(holder, signal.SIGSTOP)
    try:
        began = time.monotonic()
        stopped = request(link, "session.stop", ids("stop-frozen", launch_id=launch))
        took = time.monotonic() - began
        assert 2.5 < took < 5.0, took
        assert result_of(stopped)["operation_state"] == "unknown", stopped
        receipt = result_of(request(link, "operation.get", {"caller_id": "e2e", "request_id": "stop-frozen"}))
        assert receipt["state"] == "unknown" and receipt["error"] == "stop_result_unknown"
    finally:
        os.kill(holder, signal.SIGCONT)
    # The stop frame waited in the socket: once awake, the holder ends.
    assert wait_until(lambda: sessions_by_id(link)[sid]["phase"] == "stopped", 5), sessions_by_id(link)[sid]
    link.close()


def test_a_purge_that_fails_is_reported_and_retried_by_the_same_request(service):
    link = open_link(service)
    session = open_session(link, "blocked", ["-c", "exit 0"])
    sid, launch = session["session_id"], session["launch_id"]
    assert wait_until(lambda: sessions_by_id(link)[sid]["exit_code"] == 0, 5)
    result_of(request(link, "session.archive", ids("archive", session_id=sid)))
    # A folder where the log was cannot be unlinked: the purge stops there.
    log = os.path.join(service.data_dir, "h-%s.log" % uuid.UUID(launch).hex[:12])
    os.remove(log)
    os.mkdir(log)
    open(os.path.join(log, "inside"), "w").close()

    removal = ids("remove", session_ids=[sid])
    removed = result_of(request(link, "session.remove", removal))
    assert removed["removed"] == [sid] and removed["cache_cleanup_pending"] == [launch]
    left = launch_files(service, launch)
    assert any(name.endswith(".json") and not name.endswith(".exit.json") for name in left), left

    os.remove(os.path.join(log, "inside"))
    os.rmdir(log)
    again = result_of(request(link, "session.remove", removal))
    assert again == dict(removed, cache_cleanup_pending=[])
    assert launch_files(service, launch) == []
    link.close()


def test_removal_batches_are_checked_before_anything_is_read(service):
    link = open_link(service)
    too_many = request(link, "session.remove", ids("many", session_ids=[str(uuid.uuid4()) for _ in range(65)]))
    assert too_many["error"]["message"] == "invalid_session_removal_batch"
    empty = request(link, "session.remove", ids("none", session_ids=[]))
    assert empty["error"]["message"] == "invalid_session_removal_batch"
    text = request(link, "session.remove", ids("text", session_ids="A"))
    assert text["error"]["message"] not in ("session_ids_required", "unknown_session"), text
    missing = request(link, "session.remove", ids("missing"))
    assert missing["error"]["message"] == "session_ids_required"
    link.close()


def test_removing_a_folder_with_its_sessions_stops_them_and_purges_their_files(service, tmp_path):
    folder = str(tmp_path / "folder")
    os.makedirs(folder)
    link = open_link(service)
    workspace = result_of(request(link, "workspace.upsert", ids("ws", cwd=folder)))["workspace"]["id"]
    live = open_session(link, "live", ["-c", "exec cat"], cwd=folder)
    ended = open_session(link, "ended", ["-c", "exit 2"], cwd=folder)
    assert wait_until(lambda: sessions_by_id(link)[ended["session_id"]]["exit_code"] == 2, 5)
    holder = holder_of(service, live["launch_id"])

    removed = result_of(request(link, "workspace.remove", ids("rm-ws", id=workspace, with_sessions=True)))
    assert removed["cache_cleanup_pending"] == []
    assert sorted(removed["removed_launches"]) == sorted([live["launch_id"], ended["launch_id"]])
    for s in (live, ended):
        assert launch_files(service, s["launch_id"]) == []
    assert wait_until(lambda: holder not in service.holder_pids(), 5)
    link.close()


def test_removing_a_worktree_stops_its_sessions_and_purges_their_files(tmp_path):
    project = Project(tmp_path)
    served = Service(data_dir=os.path.join(str(tmp_path), "data"), env=project.env)
    served.start()
    try:
        link = open_link(served)
        workspace = result_of(request(link, "workspace.upsert", ids("ws", cwd=project.path)))["workspace"]["id"]
        created = result_of(request(link, "worktree.create", ids("wt", workspace_id=workspace, purpose="try")))
        path = created["worktree"]["path"]
        live = open_session(link, "in-tree", ["-c", "exec cat"], cwd=path)
        holder = holder_of(served, live["launch_id"])

        removed = result_of(request(link, "worktree.remove", ids("wt-rm", path=path, delete_branch=True)))
        assert removed["removed_launches"] == [live["launch_id"]]
        assert not os.path.exists(path)
        assert launch_files(served, live["launch_id"]) == []
        assert wait_until(lambda: holder not in served.holder_pids(), 5)
        link.close()
    finally:
        served.close()
