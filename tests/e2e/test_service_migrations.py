"""A data directory left by an older schema is migrated by the service at start."""

import json
import os
import sqlite3

import pytest

from service_harness import Service, needs_core, run_cli

pytestmark = needs_core

SCHEMAS = os.path.join(os.path.dirname(__file__), "..", "..", "core", "repository", "tests", "schemas")


def older_database(path, version):
    db = sqlite3.connect(path)
    try:
        db.executescript(open(os.path.join(SCHEMAS, "v1.sql")).read())
        if version >= 4:
            db.executescript(open(os.path.join(SCHEMAS, "v4_worktrees.sql")).read())
        receipt = {"caller_id": "e2e", "request_id": "old-request", "method": "session.stop",
                   "payload_hash": "0" * 64, "state": "succeeded", "result": {"kept": True}, "error": None}
        db.execute("INSERT INTO operations VALUES(?,?,?)", ("e2e", "old-request", json.dumps(receipt)))
        db.execute("PRAGMA user_version=%d" % version)
        db.commit()
    finally:
        db.close()


@pytest.mark.parametrize("version", [1, 2, 3, 4])
def test_older_schema_is_migrated_and_keeps_receipts(version):
    with Service() as service:
        os.makedirs(service.data_dir, mode=0o700)
        older_database(os.path.join(service.data_dir, "sessions.sqlite3"), version)
        service.start()
        link = service.link()
        assert link.request("session.list", {})["result"]["revision"] == 7
        receipt = link.request("operation.get", {"caller_id": "e2e", "request_id": "old-request"})["result"]
        assert (receipt["state"], receipt["result"]) == ("succeeded", {"kept": True})
        service.stop()
        db = sqlite3.connect(os.path.join(service.data_dir, "sessions.sqlite3"))
        try:
            assert db.execute("PRAGMA user_version").fetchone()[0] == 5
            assert db.execute("SELECT count(*) FROM sqlite_master WHERE name='worktrees'").fetchone()[0] == 1
        finally:
            db.close()


def test_a_newer_schema_is_refused():
    with Service() as service:
        os.makedirs(service.data_dir, mode=0o700)
        db = sqlite3.connect(os.path.join(service.data_dir, "sessions.sqlite3"))
        db.execute("PRAGMA user_version=6")
        db.commit()
        db.close()
        done = run_cli("serve", data_dir=service.data_dir)
        assert done.returncode == 1
        assert done.stderr.startswith(b"Error: ")
        # Nothing was left listening.
        assert not os.path.exists(os.path.join(service.data_dir, "core.sock")) or \
            run_cli("serve", data_dir=service.data_dir).stderr != b"Error: core_already_running\n"
