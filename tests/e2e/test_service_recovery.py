"""A service killed with SIGKILL leaves everything recoverable."""

import json
import os
import select
import socket
import sqlite3
import stat
import threading

from service_harness import Link, fresh, needs_core, run_cli, service, wait_until  # noqa: F401

pytestmark = needs_core


def service_log(service):
    """What the services of `service`'s data directory have logged."""
    try:
        with open(os.path.join(service.data_dir, "core.log"), errors="replace") as f:
            return f.read()
    except OSError as e:
        return str(e)


def test_kill9_then_restart_replaces_the_socket_and_keeps_the_store(service):
    link = service.link()
    host = link.hello()["host_id"]
    first = link.request("session.open", {"caller_id": "e2e", "request_id": "kill9", "cwd": "/tmp",
                                          "executable": "/bin/sh", "args": ["-c", "true"]})
    link.close()
    receipt_before = run_cli("receipt", "kill9", "--caller", "e2e", data_dir=service.data_dir)
    service.kill9()
    sock = os.path.join(service.data_dir, "core.sock")
    assert stat.S_ISSOCK(os.lstat(sock).st_mode)  # left behind

    # A client finds nothing listening and starts a new service, which
    # replaces the stale socket and takes the lock.
    done = run_cli("rpc", "core.status", data_dir=service.data_dir)
    assert done.returncode == 0, (done.stderr, service_log(service))
    link = Link(service.data_dir)
    assert link.hello()["host_id"] == host
    # The receipt of the request made before the kill is still there.
    receipt_after = run_cli("receipt", "kill9", "--caller", "e2e", data_dir=service.data_dir)
    assert receipt_after.returncode == receipt_before.returncode
    assert receipt_after.stdout == receipt_before.stdout
    assert b'"request_id": "kill9"' in receipt_after.stdout
    # A replay of the same request answers as the first one did.
    again = link.request("session.open", {"caller_id": "e2e", "request_id": "kill9", "cwd": "/tmp",
                                          "executable": "/bin/sh", "args": ["-c", "true"]})
    assert (again.get("result"), again.get("error")) == (first.get("result"), first.get("error"))
    service.kill_started_services()


def test_a_listener_left_behind_for_a_moment_keeps_out_neither_clients_nor_services(fresh):
    """A child of a killed service may hold its listener until it replaces
    its own image, dropping what connects unanswered meanwhile."""
    os.makedirs(fresh.data_dir, mode=0o700)
    sock = os.path.join(fresh.data_dir, "core.sock")
    leftover = socket.socket(socket.AF_UNIX)
    leftover.bind(sock)
    leftover.listen(8)
    dropped = []

    def drop_one_then_go():
        leftover.settimeout(10)
        conn, _ = leftover.accept()
        # Closing with the hello unread resets the connection.
        select.select([conn], [], [], 10)
        conn.close()
        dropped.append(True)
        leftover.close()

    child = threading.Thread(target=drop_one_then_go)
    child.start()
    try:
        # The client tries again and starts a service, which takes the socket over.
        done = run_cli("rpc", "core.status", data_dir=fresh.data_dir)
        child.join(timeout=10)
        assert dropped == [True]
        assert done.returncode == 0, done.stderr
        assert "result" in fresh.link().request("core.status")
    finally:
        fresh.kill_started_services()

    # A service started while such a listener still answers replaces it.
    second = socket.socket(socket.AF_UNIX)
    try:
        os.unlink(sock)
        second.bind(sock)
        second.listen(8)
        fresh.start()
        assert "result" in fresh.link().request("core.status")
    finally:
        second.close()


def test_a_live_socket_is_not_replaced(service):
    done = run_cli("serve", data_dir=service.data_dir)
    assert done.returncode == 1
    assert done.stderr == b"Error: core_already_running\n"
    assert "result" in service.link().request("core.status")


def test_a_non_socket_at_the_socket_path_is_refused(fresh_dir):
    os.makedirs(fresh_dir, mode=0o700)
    open(os.path.join(fresh_dir, "core.sock"), "w").close()
    done = run_cli("serve", data_dir=fresh_dir)
    assert (done.returncode, done.stderr) == (1, b"Error: endpoint is not an owned socket\n")


def test_store_schema_is_current(service):
    db = sqlite3.connect(os.path.join(service.data_dir, "sessions.sqlite3"))
    try:
        assert db.execute("PRAGMA user_version").fetchone()[0] == 5
        assert db.execute("PRAGMA journal_mode").fetchone()[0] == "wal"
    finally:
        db.close()


def test_receipts_replays_and_conflicts(service, tmp_path):
    link = service.link()
    # An executable file that is no program: it passes the launch's checks,
    # and its exec fails in the holder.
    unrunnable = tmp_path / "not-a-program"
    unrunnable.write_bytes(b"\x00\x01\x02 neither a script nor a binary\n")
    unrunnable.chmod(0o755)
    # Started by the holder itself, not through the login shell.
    assert "result" in link.request("settings.update", {"patch": {"launch_in_login_shell": False}})
    params = {"caller_id": "e2e", "request_id": "r1", "cwd": "/tmp", "executable": str(unrunnable)}
    first = link.request("session.open", params)
    # A program that cannot be started: the holder records that and ends,
    # which proves the start failed, and the receipt says so.
    assert first["error"]["message"].startswith("holder_start_failed: "), first
    assert first["error"]["data"] == {"operation_state": "failed"}
    receipt = link.request("operation.get", {"caller_id": "e2e", "request_id": "r1"})["result"]
    assert (receipt["method"], receipt["state"], receipt["error"]) == (
        "session.open", "failed", first["error"]["message"])
    assert len(receipt["payload_hash"]) == 64
    # The same request again is answered from the receipt and starts nothing.
    again = link.request("session.open", params)
    assert again["error"] == first["error"]
    sessions = link.request("session.list", {})["result"]["sessions"]
    assert len(sessions) == 1
    launch = sessions[0]["launch_id"]
    assert sessions[0]["phase"] == "exited"
    assert sessions[0]["details"]["physical_end"]["reason"] == "start_failed"
    # Other content under the same ids is a conflict; nothing changed.
    changed = link.request("session.open", dict(params, cwd="/"))
    assert changed["error"]["message"] == "request_conflict: request ID was used with different content"
    assert changed["error"]["data"] == {"operation_state": "rejected", "original_operation_state": "failed"}
    # A stop of the ended launch succeeds and is replayed the same way.
    stop = {"caller_id": "e2e", "request_id": "s1", "launch_id": launch}
    stopped = link.request("session.stop", stop)["result"]
    assert stopped["operation_state"] == "succeeded"
    assert link.request("session.stop", stop)["result"] == stopped
    done = run_cli("receipt", "s1", "--caller", "e2e", data_dir=service.data_dir)
    assert done.returncode == 0 and b'"state": "succeeded"' in done.stdout
    # The command-line client names its requests itself.
    done = run_cli("stop", launch, "--request-id", "cli-stop", data_dir=service.data_dir)
    assert done.returncode == 0, done.stderr
    done = run_cli("receipt", "cli-stop", data_dir=service.data_dir)
    assert b'"caller_id": "tarv-cli"' in done.stdout
    status = link.request("core.status", {})["result"]
    assert status["live_sessions"] == 0


def test_kill9_keeps_every_receipt(service):
    link = service.link()
    for i in range(20):
        link.request("session.open", {"caller_id": "e2e", "request_id": "k%d" % i, "cwd": "/tmp",
                                      "executable": "/bin/true"})
    service.kill9()
    service.start()
    link = service.link()
    for i in range(20):
        receipt = link.request("operation.get", {"caller_id": "e2e", "request_id": "k%d" % i})
        assert receipt["result"]["state"] == "succeeded", i


def test_a_stopping_shutdown_without_a_service_stops_what_the_last_one_left(service):
    link = service.link()
    launches = []
    for i in range(2):
        opened = link.request("session.open", {"caller_id": "e2e", "request_id": "live-%d" % i, "cwd": "/tmp",
                                               "executable": "/bin/sh", "args": ["-c", "sleep 60"]})
        launches.append(opened["result"]["session"]["launch_id"])
    link.close()
    holders = wait_until(lambda: len(service.holder_pids()) == 2 and service.holder_pids(), timeout=10)
    assert holders
    service.kill9()

    # No service runs: the client starts one, which must find both holders
    # before it answers.
    done = run_cli("rpc", "core.shutdown", '{"stop_sessions":true}', data_dir=service.data_dir, timeout=40)
    assert done.returncode == 0, done.stderr
    answer = json.loads(done.stdout)
    assert answer == {"accepted": True, "stopped_sessions": 2, "remaining_live_sessions": 0}
    assert wait_until(lambda: not service.holder_pids(), timeout=10)


import pytest  # noqa: E402


@pytest.fixture
def fresh_dir(tmp_path):
    return str(tmp_path / "data")


def test_a_service_started_beside_a_kept_session_counts_it_as_running(service):
    # The holder of a session the last service kept reads as "unknown" until
    # the new service's first recovery scan: its status must count it all
    # the same, or a restart prompt would offer no way to stop it.
    link = service.link()
    link.request("session.open", {"caller_id": "e2e", "request_id": "kept", "cwd": "/tmp",
                                  "executable": "/bin/sh", "args": ["-c", "sleep 60"]})
    assert wait_until(lambda: len(service.holder_pids()) == 1, timeout=10)
    link.request("core.shutdown", {"stop_sessions": False})
    link.close()
    service.proc.wait(timeout=10)
    for _ in range(3):
        service.start()
        link = service.link()
        status = link.request("core.status", {})["result"]
        assert status["live_sessions"] == 1, status
        link.request("core.shutdown", {"stop_sessions": False})
        link.close()
        service.proc.wait(timeout=10)
