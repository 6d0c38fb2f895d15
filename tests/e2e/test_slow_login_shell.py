"""A login shell whose start-up files hang (a version manager's hooks on a
developer's machine) never holds the service up: a refused start, a
shutdown and the probe's own shell all end promptly."""

import os
import sqlite3
import time

import pytest

from service_harness import Link, Service, needs_core, run_cli, wait_until

pytestmark = needs_core


@pytest.fixture
def slow_bash(private_environment):
    """The private HOME's bash start-up files sleep 30 s in a child whose
    pid they write down first."""
    home = os.environ["HOME"]
    assert os.path.basename(os.environ["SHELL"]) == "bash"
    sleeper = os.path.join(home, "sleeper.pid")
    with open(os.path.join(home, ".bashrc"), "w") as f:
        f.write("sleep 30 &\necho $! > %s.tmp\nmv %s.tmp %s\nwait\n" % (sleeper, sleeper, sleeper))
    with open(os.path.join(home, ".bash_profile"), "w") as f:
        f.write(". ~/.bashrc\n")
    return sleeper


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def sleeper_pid(path):
    if not os.path.exists(path):
        return None
    return int(open(path).read())


def test_a_refused_start_does_not_wait_for_the_login_shell(slow_bash):
    with Service() as service:
        os.makedirs(service.data_dir, mode=0o700)
        db = sqlite3.connect(os.path.join(service.data_dir, "sessions.sqlite3"))
        db.execute("PRAGMA user_version=99")
        db.commit()
        db.close()
        started = time.monotonic()
        done = run_cli("serve", data_dir=service.data_dir, timeout=25)
        assert done.returncode == 1
        assert b"database_from_newer_version" in done.stderr
        assert time.monotonic() - started < 5
        pid = sleeper_pid(slow_bash)
        if pid is not None:
            assert wait_until(lambda: not running(pid), timeout=5)


def test_shutdown_ends_the_probe_and_its_shell(slow_bash):
    with Service() as service:
        service.start()
        pid = wait_until(lambda: sleeper_pid(slow_bash), timeout=10)
        assert pid and running(pid)
        link = Link(service.data_dir)
        link.hello()
        started = time.monotonic()
        reply = link.request("core.shutdown", {"stop_sessions": False})
        assert reply["result"]["accepted"] is True
        service.proc.wait(timeout=10)
        assert time.monotonic() - started < 3
        assert service.proc.returncode == 0
        # The shell's whole process group went with the probe.
        assert wait_until(lambda: not running(pid), timeout=5)

