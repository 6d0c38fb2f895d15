"""A data directory on a small tmpfs filled to its last byte: a stop that
cannot be recorded says "disk full" (in the service's log and in its
answer, which the window words as such) and still ends the program (which
may be what fills the disk), nothing stored before is lost, no temporary
file is left behind, and once space returns the stop goes through and the
store shows the program as ended."""

import os
import subprocess

import pytest

from service_harness import CORE, Link, Service, needs_core, wait_until
from test_session_recovery import pid_gone

pytestmark = needs_core

SLEEPER = {"caller_id": "e2e", "cwd": "/tmp", "executable": "/bin/sleep", "args": ["600"]}


@pytest.fixture
def small_disk(tmp_path):
    """A 24 MiB tmpfs of the test's own; skipped where mounting is not
    allowed."""
    mount = tmp_path / "disk"
    mount.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=24m,mode=0700", "tmpfs", str(mount)],
                          capture_output=True)
    if done.returncode != 0:
        pytest.skip("cannot mount a tmpfs here: %s" % done.stderr.decode().strip())
    try:
        yield mount
    finally:
        subprocess.run(["umount", "-l", str(mount)], capture_output=True)


def fill(folder):
    """Fills the file system to its last byte; the filler's path."""
    path = os.path.join(folder, "filler")
    with open(path, "wb", buffering=0) as f:
        chunk = 1 << 20
        while chunk:
            try:
                f.write(b"\0" * chunk)
            except OSError:
                chunk //= 2
    return path


def session_of(data_dir, launch):
    link = Link(data_dir, timeout=5)
    link.hello()
    listed = link.request("session.list", {})
    link.close()
    for s in listed.get("result", {}).get("sessions", []):
        if s.get("launch_id") == launch:
            return s
    return None


def stop(service, launch, request_id):
    link = service.link()
    answer = link.request("session.stop", {"caller_id": "e2e", "request_id": request_id,
                                           "launch_id": launch})
    link.close()
    return answer


def test_a_full_disk_is_said_logged_and_settled_once_space_returns(small_disk, tmp_path):
    data = small_disk / "data"
    service = Service(str(data))
    # The log lies on another disk, where the line can be written.
    log_path = tmp_path / "serve.log"
    with open(log_path, "wb") as log:
        service.proc = subprocess.Popen([CORE, "serve", "--data-dir", str(data)],
                                        stdout=subprocess.DEVNULL, stderr=log)
    service.wait_ready()
    try:
        link = service.link()
        opened = link.request("session.open", dict(SLEEPER, request_id="sleeper"))
        assert opened.get("result", {}).get("operation_state") == "succeeded", opened
        launch = opened["result"]["session"]["launch_id"]
        kept = link.request("session.open", dict(SLEEPER, request_id="kept"))
        kept_launch = kept["result"]["session"]["launch_id"]
        link.close()

        filler = fill(str(small_disk))
        full = stop(service, launch, "stop-full")
        print("stop on a full disk answered: %s" % full)
        error = full.get("error", {})
        # The service says what it knows, and its log keeps it.
        assert "database or disk is full" in error.get("message", ""), full
        assert "session.stop failed, the disk is full" in log_path.read_text(errors="replace")
        # The program is ended all the same.
        assert "the program was stopped" in error.get("message", ""), full
        assert wait_until(lambda: pid_gone(opened["result"]["session"]["pid"]), timeout=10)
        # No temporary file of a failed write is left.
        leftovers = [n for n in os.listdir(data) if ".tmp-" in n or n.startswith("tmp-")]
        assert leftovers == [], leftovers

        os.unlink(filler)
        if error.get("data", {}).get("operation_state") == "rejected":
            # Not recorded: the same stop goes through once space returns.
            again = stop(service, launch, "stop-again")
            assert "result" in again, again
        settled = wait_until(
            lambda: (session_of(str(data), launch) or {}).get("phase") not in
            (None, "running", "starting"), timeout=30)
        assert settled, session_of(str(data), launch)
        # Nothing stored before is lost.
        assert session_of(str(data), kept_launch)["phase"] == "running"
    finally:
        service.kill_holders()
        service.close()


def test_a_service_started_on_a_full_disk_says_why_and_starts_once_space_returns(small_disk):
    data = small_disk / "data"
    service = Service(str(data))
    service.start()
    service.stop()

    filler = fill(str(small_disk))
    # The desktop's bridge starts the service; the service cannot write its
    # log on the full disk, and its reason still reaches the bridge, which
    # gives it to the window on its standard error.
    bridge = subprocess.run([CORE, "connect", "--data-dir", str(data)], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    said = bridge.stderr.decode(errors="replace")
    print("the bridge said: %s" % said)
    assert bridge.returncode != 0
    assert "No space left on device" in said, said
    # A store the full disk kept from being checked is not called damaged.
    assert "database_damaged" not in said, said

    os.unlink(filler)
    service.start()
    link = Link(str(data), timeout=5)
    link.hello()
    assert "result" in link.request("core.status", {})
    link.close()
    service.stop()
