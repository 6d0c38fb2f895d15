"""The command line of tarv-core: texts, exit statuses, connect-or-start."""

import os
import stat

from service_harness import fresh, needs_core, run_cli, service  # noqa: F401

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
    done = run_cli("open", "--cwd", "/tmp", "--", "sh", "--data-dir", str(other),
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
    assert done.stderr.decode() == "Error: core exited during startup (exit status: 1); see %s\n" % log
    assert open(log).read().endswith("Error: endpoint is not an owned socket\n")


def test_an_older_build_is_retired_and_a_newer_one_kept(fresh, tmp_path):
    import shutil
    import subprocess
    import time
    from service_harness import CORE, Link
    old = tmp_path / "tarv-core-old"
    shutil.copy2(CORE, old)
    os.utime(old, (time.time() - 3600, time.time() - 3600))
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
    fresh.stop()
    newer = tmp_path / "tarv-core-newer"
    shutil.copy2(CORE, newer)
    os.utime(newer, (time.time() + 3600, time.time() + 3600))
    kept = subprocess.Popen([str(newer), "serve", "--data-dir", fresh.data_dir], stderr=subprocess.DEVNULL)
    try:
        fresh.wait_ready()
        done = run_cli("rpc", "core.status", data_dir=fresh.data_dir)
        assert done.returncode == 0 and done.stderr == b""
        assert kept.poll() is None
    finally:
        kept.kill()
        kept.wait()


def test_open_sends_the_program_and_its_arguments(service):
    import json as _json
    done = run_cli("open", "--cwd", "/tmp", "--title", "mine", "--request-id", "o1", "--",
                   "sh", "-c", "true", "--title", "theirs", data_dir=service.data_dir)
    assert (done.returncode, done.stderr) == (0, b"")
    assert _json.loads(done.stdout)["operation_state"] == "succeeded"
    listed = run_cli("list", data_dir=service.data_dir)
    session = _json.loads(listed.stdout)["sessions"][0]
    assert (session["cwd"], session["executable"], session["args"]) == ("/tmp", "sh", ["-c", "true", "--title", "theirs"])
    assert session["title"] == "mine"
    receipt = run_cli("receipt", "o1", data_dir=service.data_dir)
    assert b'"caller_id": "tarv-cli"' in receipt.stdout and b'"state": "succeeded"' in receipt.stdout
