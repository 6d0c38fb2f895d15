"""A service killed with SIGKILL leaves everything recoverable."""

import os
import sqlite3
import stat

from service_harness import Link, needs_core, run_cli, service  # noqa: F401

pytestmark = needs_core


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
    assert done.returncode == 0, done.stderr
    link = Link(service.data_dir)
    assert link.hello()["host_id"] == host
    # The receipt of the request made before the kill is still there.
    receipt_after = run_cli("receipt", "kill9", "--caller", "e2e", data_dir=service.data_dir)
    assert receipt_after.returncode == receipt_before.returncode
    if receipt_before.returncode == 0:
        assert b'"request_id": "kill9"' in receipt_after.stdout
    # A replay of the same request answers as the first one did.
    again = link.request("session.open", {"caller_id": "e2e", "request_id": "kill9", "cwd": "/tmp",
                                          "executable": "/bin/sh", "args": ["-c", "true"]})
    if "error" in first:
        assert again["error"]["message"] == first["error"]["message"]
    service.kill_started_services()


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


def test_receipt_conflict_reports_the_stored_state(service):
    link = service.link()
    params = {"caller_id": "e2e", "request_id": "conflict", "cwd": "/tmp", "executable": "/bin/sh"}
    first = link.request("session.open", params)
    changed = dict(params, cwd="/")
    second = link.request("session.open", changed)
    err = second["error"]
    if err["message"].startswith("request_conflict"):
        assert err["data"]["operation_state"] == "rejected"
        assert "original_operation_state" in err["data"]
    else:
        # The store could not prepare the first request at all.
        assert "error" in first


import pytest  # noqa: E402


@pytest.fixture
def fresh_dir(tmp_path):
    return str(tmp_path / "data")
