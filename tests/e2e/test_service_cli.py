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
    done = run_cli("open", "--cwd", "/tmp", "--", "sh", "--data-dir", str(other), data_dir=None,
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
