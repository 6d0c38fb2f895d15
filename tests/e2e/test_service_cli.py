"""The command line of tarv-core: texts, exit statuses, connect-or-start."""

import hashlib
import json
import os
import shutil
import signal
import sqlite3
import stat
import subprocess
import tempfile

import pytest

from service_harness import CORE, fresh, needs_core, run_cli, service, wait_until  # noqa: F401

pytestmark = needs_core

USAGE = (
    b"TARV core\n"
    b"  serve [--data-dir DIR]\n"
    b"  connect [--data-dir DIR]  (stdio framed bridge)\n"
    b"  list [--data-dir DIR]\n"
    b"  open [--data-dir DIR] --cwd DIR -- EXECUTABLE [ARGS...]\n"
    b"  read LAUNCH_ID [--data-dir DIR]\n"
    b"  stop LAUNCH_ID [--data-dir DIR]\n"
    b"  receipt REQUEST_ID [--caller ID] [--data-dir DIR]\n"
    b"  rpc METHOD [JSON] [--data-dir DIR]\n"
)


def test_usage_text_for_every_help_form():
    assert len(USAGE) == 324
    for args in ([], ["help"], ["-h"], ["--help"], ["-psn_0_1234"]):
        done = run_cli(*args)
        assert (done.returncode, done.stdout, done.stderr) == (0, USAGE, b""), args


def test_errors_before_any_connection(tmp_path):
    cases = [
        (["bogus"], "unknown command bogus; use --help"),
        (["--data-dir", str(tmp_path), "list"], "unknown command --data-dir; use --help"),
        (["open", "--cwd", "/tmp"], "open --cwd DIR -- EXECUTABLE [ARGS...]"),
        (["open", "--cwd", "/tmp", "--"], "missing executable after --"),
        (["read"], "read LAUNCH_ID"),
        (["stop"], "stop LAUNCH_ID"),
        (["receipt"], "receipt REQUEST_ID [--caller ID]"),
        (["rpc"], "rpc METHOD [JSON] --data-dir DIR"),
    ]
    for args, text in cases:
        done = run_cli(*args)
        assert done.returncode == 1, args
        assert done.stdout == b"", args
        assert done.stderr.decode() == "Error: %s\n" % text, args
    # Nothing was started anywhere for these.
    assert not os.listdir(tmp_path)


def test_open_refuses_text_that_is_not_utf8_before_connecting(tmp_path):
    data = tmp_path / "data"
    cases = [
        (["open", "--cwd", b"/tmp/\xff", "--", "sh"], "the working directory is not valid UTF-8"),
        (["open", "--cwd", "/tmp", "--", b"/bin/\xc3("], "the executable path is not valid UTF-8"),
        (["open", "--cwd", "/tmp", "--", "sh", "-c", b"\xfe"],
         "an argument of the executable is not valid UTF-8"),
        (["open", "--cwd", "/tmp", "--title", b"t\x80", "--", "sh"],
         "an option of open is not valid UTF-8"),
    ]
    for args, text in cases:
        # Refused at once: far below the reply wait a sent request would take.
        done = run_cli(*args, data_dir=data, timeout=5)
        assert done.returncode == 1, args
        assert done.stderr.decode() == "Error: %s\n" % text, args
    assert not data.exists()


def test_rpc_with_bad_json_reports_the_reader(fresh):
    done = run_cli("rpc", "core.status", "{oops", data_dir=fresh.data_dir)
    assert done.returncode == 1
    assert done.stderr.startswith(b"Error: ") and b"line 1" in done.stderr


def test_list_starts_the_service_with_private_files(fresh):
    done = run_cli("list", data_dir=fresh.data_dir)
    assert done.returncode == 0, done.stderr
    assert b'"revision"' in done.stdout and done.stdout.startswith(b"{\n  ")
    d = fresh.data_dir
    assert stat.S_IMODE(os.stat(d).st_mode) == 0o700
    sock = os.lstat(os.path.join(d, "core.sock"))
    assert stat.S_ISSOCK(sock.st_mode) and stat.S_IMODE(sock.st_mode) == 0o600
    for name in ("core.lock", "core.log"):
        assert stat.S_IMODE(os.stat(os.path.join(d, name)).st_mode) == 0o600, name
    assert stat.S_IMODE(os.stat(os.path.join(d, "remote")).st_mode) == 0o700
    key = open(os.path.join(d, "remote", "host.key")).read()
    assert len(key) == 45 and key.endswith("\n")
    assert stat.S_IMODE(os.stat(os.path.join(d, "remote", "host.key")).st_mode) == 0o600


def test_a_shared_data_directory_is_refused_not_repaired(fresh):
    os.makedirs(fresh.data_dir, mode=0o755)
    os.chmod(fresh.data_dir, 0o755)
    done = run_cli("list", data_dir=fresh.data_dir)
    assert done.returncode == 1
    assert done.stderr == b"Error: data directory must be private (mode 0700)\n"
    assert stat.S_IMODE(os.stat(fresh.data_dir).st_mode) == 0o755


def test_data_dir_after_the_separator_belongs_to_the_program(fresh, tmp_path):
    other = tmp_path / "other"
    done = run_cli("open", "--cwd", "/tmp", "--", "/bin/sh", "--data-dir", str(other),
                   env=dict(os.environ, TARV_DATA_DIR=fresh.data_dir))
    assert not other.exists()
    assert os.path.exists(os.path.join(fresh.data_dir, "core.sock")), done.stderr


def test_rpc_prints_the_result_and_the_service_error(service):
    done = run_cli("rpc", "core.status", data_dir=service.data_dir)
    assert done.returncode == 0, done.stderr
    assert b'"runtime_mode": "development"' in done.stdout
    done = run_cli("rpc", "no.such.method", data_dir=service.data_dir)
    assert (done.returncode, done.stderr) == (1, b"Error: method_not_found: no.such.method\n")
    done = run_cli("rpc", "notification.settle", "{}", data_dir=service.data_dir)
    assert done.stderr == b"Error: method_not_public\n"


def test_receipt_of_an_unknown_request(service):
    done = run_cli("receipt", "nothing-here", data_dir=service.data_dir)
    assert done.returncode == 1
    assert done.stderr.startswith(b"Error: unknown_request")


def test_log_is_appended_not_overwritten(fresh):
    os.makedirs(fresh.data_dir, mode=0o700)
    log = os.path.join(fresh.data_dir, "core.log")
    old = b"x" * 5000 + b"\n"
    fd = os.open(log, os.O_WRONLY | os.O_CREAT, 0o600)
    os.write(fd, old)
    os.close(fd)
    assert run_cli("list", data_dir=fresh.data_dir).returncode == 0
    # A second service that fails to start writes its line after the old text.
    done = run_cli("serve", "--log", log, data_dir=fresh.data_dir)
    assert done.returncode == 1
    text = open(log, "rb").read()
    assert text.startswith(old)
    assert text.endswith(b"Error: core_already_running\n")


def test_bridge_copies_frames_both_ways(service):
    import subprocess
    from service_harness import HEADER, CORE, json_frame
    import json as _json
    bridge = subprocess.Popen([CORE, "connect", "--data-dir", service.data_dir], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        bridge.stdin.write(json_frame({"jsonrpc": "2.0", "id": 0, "method": "hello",
                                       "params": {"protocol_version": 1}}))
        bridge.stdin.write(json_frame({"jsonrpc": "2.0", "id": 1, "method": "core.status"}))
        bridge.stdin.flush()
        replies = []
        for _ in range(2):
            channel, kind, length = HEADER.unpack(bridge.stdout.read(HEADER.size))
            replies.append(_json.loads(bridge.stdout.read(length)))
        assert [r["id"] for r in replies] == [0, 1]
        assert replies[1]["result"]["runtime_mode"] == "development"
        bridge.stdin.close()
        assert bridge.wait(timeout=5) == 0
    finally:
        if bridge.poll() is None:
            bridge.kill()
            bridge.wait()


def test_service_that_dies_at_start_is_reported(fresh):
    os.makedirs(fresh.data_dir, mode=0o700)
    open(os.path.join(fresh.data_dir, "core.sock"), "w").close()
    done = run_cli("list", data_dir=fresh.data_dir)
    assert done.returncode == 1
    log = os.path.join(fresh.data_dir, "core.log")
    assert done.stderr.decode() == (
        "Error: core exited during startup (exit status: 1): endpoint is not an owned socket; see %s\n" % log)
    assert open(log).read().endswith("Error: endpoint is not an owned socket\n")


def test_an_older_build_is_retired_and_a_newer_one_kept(fresh, tmp_path):
    import shutil
    import subprocess
    from service_harness import CORE, Link
    old = tmp_path / "tarv-core-old"
    shutil.copy2(CORE, old)
    # Older and newer than the build under test, however long ago it was made.
    built = os.stat(CORE).st_mtime
    os.utime(old, (built - 3600, built - 3600))
    started = subprocess.Popen([str(old), "serve", "--data-dir", fresh.data_dir], stderr=subprocess.DEVNULL)
    # Reap it as soon as it ends, as the starter of a detached service does;
    # a zombie would still count as the running process.
    import threading
    threading.Thread(target=started.wait, daemon=True).start()
    try:
        fresh.wait_ready()
        assert Link(fresh.data_dir).hello()["core_build"]["executable"] == str(old)
        done = run_cli("rpc", "core.status", data_dir=fresh.data_dir)
        assert done.returncode == 0, done.stderr
        assert done.stderr == ("retiring out-of-date core %d (%s)\n" % (started.pid, old)).encode()
        assert started.returncode == 0  # it accepted the graceful shutdown and ended
        assert Link(fresh.data_dir).hello()["core_build"]["executable"] == os.path.realpath(CORE)
    finally:
        if started.poll() is None:
            started.kill()
            started.wait()
        os.unlink(old)  # a sanitized build is large: its copies go as soon as they are done
    fresh.stop()
    newer = tmp_path / "tarv-core-newer"
    shutil.copy2(CORE, newer)
    os.utime(newer, (built + 3600, built + 3600))
    kept = subprocess.Popen([str(newer), "serve", "--data-dir", fresh.data_dir], stderr=subprocess.DEVNULL)
    try:
        fresh.wait_ready()
        done = run_cli("rpc", "core.status", data_dir=fresh.data_dir)
        assert done.returncode == 0 and done.stderr == b""
        assert kept.poll() is None
    finally:
        kept.kill()
        kept.wait()
        os.unlink(newer)


def test_open_sends_the_program_and_its_arguments(service):
    import json as _json
    done = run_cli("open", "--cwd", "/tmp", "--title", "mine", "--request-id", "o1", "--",
                   "/bin/sh", "-c", "true", "--title", "theirs", data_dir=service.data_dir)
    assert (done.returncode, done.stderr) == (0, b"")
    assert _json.loads(done.stdout)["operation_state"] == "succeeded"
    listed = run_cli("list", data_dir=service.data_dir)
    session = _json.loads(listed.stdout)["sessions"][0]
    assert (session["cwd"], session["executable"], session["args"]) == ("/tmp", "/bin/sh", ["-c", "true", "--title", "theirs"])
    assert session["title"] == "mine"
    receipt = run_cli("receipt", "o1", data_dir=service.data_dir)
    assert b'"caller_id": "tarv-cli"' in receipt.stdout and b'"state": "succeeded"' in receipt.stdout


USAGE_OF = {
    "serve": "serve [--data-dir DIR] [--log FILE]",
    "list": "list [--data-dir DIR]",
    "read": "read LAUNCH_ID [--data-dir DIR]",
    "stop": "stop LAUNCH_ID [--caller ID] [--request-id ID] [--data-dir DIR]",
    "receipt": "receipt REQUEST_ID [--caller ID] [--data-dir DIR]",
    "rpc": "rpc METHOD [JSON] [--data-dir DIR]",
}


@pytest.mark.parametrize("args, reason", [
    (["stop", "L1", "--bogus"], "unknown option --bogus"),
    (["stop", "L1", "--bogus", "x"], "unknown option --bogus"),
    (["stop", "L1", "L2"], "unexpected argument L2"),
    (["list", "--all"], "unknown option --all"),
    (["read", "L1", "--caller", "c"], "unknown option --caller"),
    (["receipt", "R1", "--request-id", "x"], "unknown option --request-id"),
    (["rpc", "core.status", "{}", "extra"], "unexpected argument extra"),
    (["serve", "--daemon"], "unknown option --daemon"),
])
def test_unknown_options_are_refused_before_anything_runs(tmp_path, args, reason):
    data = tmp_path / "data"
    done = run_cli(*args, data_dir=data)
    usage = "Usage: tarv-core %s\n" % USAGE_OF[args[0]]
    assert (done.returncode, done.stdout) == (1, b""), done.stderr
    assert done.stderr.decode() == "Error: %s\n%s" % (reason, usage)
    # Nothing was started and nothing was made.
    assert not data.exists()


def test_open_refuses_unknown_options_before_the_separator_only(tmp_path):
    data = tmp_path / "data"
    done = run_cli("open", "--cwd", "/tmp", "--bogus", "1", "--", "sh", data_dir=data)
    assert done.returncode == 1
    assert done.stderr.startswith(b"Error: unknown option --bogus\nUsage: tarv-core open ")
    assert not data.exists()


@pytest.mark.parametrize("command", sorted(USAGE_OF))
def test_help_of_a_subcommand_prints_its_usage_and_does_nothing(tmp_path, command):
    data = tmp_path / "data"
    for args in ([command, "--help"], [command, "-h"], [command, "L1", "--help"]):
        done = run_cli(*args, data_dir=data)
        assert (done.returncode, done.stderr) == (0, b""), args
        assert done.stdout.decode() == "Usage: tarv-core %s\n" % USAGE_OF[command], args
    assert not data.exists()


def test_stop_with_a_stray_option_stops_nothing(service):
    opened = run_cli("open", "--cwd", "/tmp", "--", "/bin/sh", "-c", "sleep 60", data_dir=service.data_dir)
    assert opened.returncode == 0, opened.stderr
    launch = json.loads(opened.stdout)["session"]["launch_id"]
    done = run_cli("stop", launch, "--bogus", data_dir=service.data_dir)
    assert (done.returncode, done.stdout) == (1, b"")
    session = json.loads(run_cli("list", data_dir=service.data_dir).stdout)["sessions"][0]
    assert session["phase"] == "running"


@pytest.mark.parametrize("program, cwd, reason", [
    ("{tmp}/no-such-program", "/tmp", "executable must be an existing absolute file"),
    ("sh", "/tmp", "executable must be an existing absolute file"),
    ("{tmp}", "/tmp", "executable must be an existing absolute file"),
    ("{tmp}/not-executable", "/tmp", "executable_permission_denied"),
    # The project's folder is the store's to refuse first.
    ("/bin/sh", "relative/folder", "workspace_unavailable: No such file or directory"),
    ("/bin/sh", "{tmp}/no-such-folder", "workspace_unavailable: No such file or directory"),
])
def test_open_of_a_program_that_cannot_start_is_refused_with_why(service, tmp_path, program,
                                                                  cwd, reason):
    (tmp_path / "not-executable").write_text("#!/bin/sh\n")
    done = run_cli("open", "--cwd", cwd.format(tmp=tmp_path), "--",
                   program.format(tmp=tmp_path), data_dir=service.data_dir)
    assert (done.returncode, done.stderr.decode()) == (1, "Error: %s\n" % reason)
    # Refused before anything was stored.
    assert json.loads(run_cli("list", data_dir=service.data_dir).stdout)["sessions"] == []


def test_open_of_a_program_whose_exec_fails_after_the_holder_listens_says_why(service, tmp_path):
    # The holder has recorded its owner and the service may already be
    # connected when the exec fails: still a failed start, with its reason.
    unrunnable = tmp_path / "not-a-program"
    unrunnable.write_bytes(b"\x00\x01\x02 neither a script nor a binary\n")
    unrunnable.chmod(0o755)
    # The holder's own exec of the program (through the login shell it is
    # the shell's exec that fails, and the program ends with 126).
    direct = run_cli("rpc", "settings.update", '{"patch":{"launch_in_login_shell":false}}',
                     data_dir=service.data_dir)
    assert direct.returncode == 0, direct.stderr
    for _ in range(3):
        done = run_cli("open", "--cwd", "/tmp", "--", str(unrunnable), data_dir=service.data_dir)
        assert done.returncode == 1
        text = done.stderr.decode()
        assert text.startswith("Error: holder_start_failed: exit status: 1: "), text
        assert "Exec format error" in text, text
    sessions = json.loads(run_cli("list", data_dir=service.data_dir).stdout)["sessions"]
    assert [s["phase"] for s in sessions if s["executable"] == str(unrunnable)] != []
    assert all(s["phase"] != "unknown" for s in sessions), sessions


def test_stop_whose_outcome_is_unknown_fails_and_settles_later(service):
    opened = run_cli("open", "--cwd", "/tmp", "--", "/bin/sh", "-c", "sleep 60", data_dir=service.data_dir)
    assert opened.returncode == 0, opened.stderr
    launch = json.loads(opened.stdout)["session"]["launch_id"]
    holders = wait_until(service.holder_pids, timeout=10)
    assert len(holders) == 1
    os.kill(holders[0], signal.SIGSTOP)
    try:
        done = run_cli("stop", launch, "--request-id", "st1", data_dir=service.data_dir, timeout=30)
    finally:
        os.kill(holders[0], signal.SIGCONT)
    assert done.returncode == 1
    assert done.stdout == b""
    text = done.stderr.decode()
    assert text.startswith("Error: stop_result_unknown; the session may still run"), text
    assert "tarv-core receipt st1 --caller tarv-cli" in text

    def receipt_state():
        receipt = run_cli("receipt", "st1", data_dir=service.data_dir)
        return json.loads(receipt.stdout)["state"] if receipt.returncode == 0 else None

    # The holder, running again, carries the stop out; once the end of the
    # launch is proven the receipt says so.
    assert wait_until(lambda: receipt_state() == "succeeded", timeout=15), receipt_state()
    receipt = json.loads(run_cli("receipt", "st1", data_dir=service.data_dir).stdout)
    assert receipt["error"] is None
    assert receipt["result"]["session"]["phase"] in ("stopped", "exited")


def test_a_read_only_data_directory_reports_the_real_error(tmp_path):
    # As root every directory is writable: the service runs as another user
    # then, in a directory that user owns but may not write, under /tmp
    # (the test's own folders are closed to other users).
    root = tempfile.mkdtemp(prefix="tarv-e2e-ro-") if os.geteuid() == 0 else str(tmp_path)
    try:
        data = os.path.join(root, "data")
        os.mkdir(data, 0o700)
        preexec = None
        if os.geteuid() == 0:
            nobody = 65534
            os.chmod(root, 0o755)
            os.chown(data, nobody, nobody)
            preexec = lambda: (os.setgid(nobody), os.setuid(nobody))  # noqa: E731
        os.chmod(data, 0o500)
        env = dict(os.environ, HOME=root, TARV_DATA_DIR=data)
        done = subprocess.run([CORE, "serve", "--data-dir", data], capture_output=True, timeout=20,
                              env=env, preexec_fn=preexec, cwd="/")
        assert done.returncode == 1
        text = done.stderr.decode()
        assert "core_already_running" not in text
        assert text == "Error: core_lock_failed: %s/core.lock: Permission denied\n" % data
        # A client that would start the service says which file it could not write.
        done = subprocess.run([CORE, "list", "--data-dir", data], capture_output=True, timeout=20,
                              env=env, preexec_fn=preexec, cwd="/")
        assert (done.returncode, done.stderr.decode()) == (1, "Error: %s/core.log: Permission denied\n" % data)
    finally:
        if root != str(tmp_path):
            shutil.rmtree(root, ignore_errors=True)


def corrupt_first_index(database):
    db = sqlite3.connect(database)
    try:
        page = db.execute("SELECT rootpage FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
                          "ORDER BY name LIMIT 1").fetchone()[0]
        size = db.execute("PRAGMA page_size").fetchone()[0]
    finally:
        db.close()
    with open(database, "r+b") as f:
        f.seek((page - 1) * size)
        f.write(b"\xff" * size)


def digest(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def test_a_damaged_database_is_refused_and_the_client_says_why(fresh):
    fresh.start()
    assert fresh.link().request("session.list", {})["result"]["revision"] == 0
    fresh.stop()
    database = os.path.join(fresh.data_dir, "sessions.sqlite3")
    assert not os.path.exists(database + "-wal") or os.path.getsize(database + "-wal") == 0
    corrupt_first_index(database)
    before = digest(database)
    done = run_cli("list", data_dir=fresh.data_dir)
    assert done.returncode == 1
    text = done.stderr.decode()
    log = os.path.join(fresh.data_dir, "core.log")
    assert text.startswith("Error: core exited during startup (exit status: 1): database_damaged: %s: "
                           % database), text
    assert text.endswith("; see %s\n" % log), text
    assert "Connection reset" not in text
    # Nothing was recreated or written over.
    assert digest(database) == before
    assert not os.path.exists(os.path.join(fresh.data_dir, "core.sock")) or \
        run_cli("list", data_dir=fresh.data_dir).returncode == 1
