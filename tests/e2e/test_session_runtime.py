"""Sessions run in holders: opened through a real service, listed live,
stopped with a receipt, and still running after the service is killed."""

import json
import os
import stat

from service_harness import needs_core, run_cli, service, wait_until  # noqa: F401

pytestmark = needs_core

BASH = {"caller_id": "e2e", "cwd": "/tmp", "executable": "/bin/bash", "args": ["--norc", "--noprofile", "-i"]}


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def listed(link, launch_id):
    for s in link.request("session.list", {})["result"]["sessions"]:
        if s["launch_id"] == launch_id:
            return s
    return None


def test_open_list_stop_and_replay(service):
    link = service.link()
    opened = link.request("session.open", dict(BASH, request_id="open-1"))
    assert opened.get("result", {}).get("operation_state") == "succeeded", opened
    session = opened["result"]["session"]
    launch = session["launch_id"]
    assert session["phase"] == "running" and session["pid"] > 0
    assert alive(session["pid"])

    current = listed(link, launch)
    assert current["phase"] == "running"
    assert link.request("core.status", {})["result"]["live_sessions"] == 1
    (holder,) = service.holder_pids()

    # The spec file holds the launch's token: owner-only, like the log.
    key = "h-" + launch.replace("-", "")[:12]
    for ending in ("json", "log"):
        mode = os.stat(os.path.join(service.data_dir, key + "." + ending)).st_mode
        assert stat.S_IMODE(mode) == 0o600, ending
    spec = json.load(open(os.path.join(service.data_dir, key + ".json")))
    assert spec["env"] == {}
    log = open(os.path.join(service.data_dir, key + ".log"), "rb").read()
    assert spec["auth_token"].encode() not in log

    stop = {"caller_id": "e2e", "request_id": "stop-1", "launch_id": launch}
    stopped = link.request("session.stop", stop)
    assert stopped["result"]["operation_state"] == "succeeded", stopped
    ended = stopped["result"]["session"]
    assert ended["phase"] == "stopped"
    assert ended["details"]["physical_end"]["reason"] == "holder_exit"
    assert wait_until(lambda: not alive(holder))
    assert wait_until(lambda: not alive(session["pid"]))
    # The same stop again is answered from its receipt.
    assert link.request("session.stop", stop)["result"] == stopped["result"]
    receipt = run_cli("receipt", "stop-1", "--caller", "e2e", data_dir=service.data_dir)
    assert receipt.returncode == 0 and b'"state": "succeeded"' in receipt.stdout
    # So is the open: nothing new starts.
    again = link.request("session.open", dict(BASH, request_id="open-1"))
    assert again["result"] == opened["result"]
    assert service.holder_pids() == []


def test_a_program_that_ends_by_itself_is_recorded_exited(service):
    link = service.link()
    opened = link.request("session.open", {"caller_id": "e2e", "request_id": "short", "cwd": "/tmp",
                                           "executable": "/bin/sh", "args": ["-c", "exit 3"]})
    launch = opened["result"]["session"]["launch_id"]
    ended = wait_until(lambda: (s := listed(link, launch)) and s["phase"] == "exited" and s)
    assert ended, listed(link, launch)
    assert ended["exit_code"] == 3
    assert ended["details"]["physical_end"]["reason"] == "holder_exit"


def test_refused_program_status_sequences_are_logged_under_their_launch_within_a_bound(service, tmp_path):
    # A program that sends the same refused report without end, once the
    # service is attached (what comes before reaches it in the holder's
    # snapshot, not as a sequence).
    link = service.link()
    go = tmp_path / "go"
    program = ("while [ ! -e %s ]; do sleep 0.05; done; i=0; while [ $i -lt 40 ]; do "
               "printf '\\033]7501;state=Working\\007'; i=$((i+1)); done; exec sleep 600" % go)
    opened = link.request("session.open", {"caller_id": "e2e", "request_id": "refused", "cwd": "/tmp",
                                           "executable": "/bin/sh", "args": ["-c", program]})
    assert opened.get("result", {}).get("operation_state") == "succeeded", opened
    launch = opened["result"]["session"]["launch_id"]
    go.touch()
    name = "terminal of %s: " % launch
    log = os.path.join(os.path.dirname(service.data_dir), "serve.log")

    def lines():
        with open(log, "rb") as f:
            return [line.decode("utf-8", "replace") for line in f.read().splitlines()
                    if line.startswith(name.encode())]

    last = name + "further terminal warnings are not logged"
    assert wait_until(lambda: last in lines(), timeout=60), service.log_tail()
    warning = name + "osc_program_status: invalid OSC 7501 report err=error.InvalidState"
    assert lines() == [warning] * 16 + [last]


def test_cli_open_then_kill9_keeps_the_holder_and_reattaches(service):
    done = run_cli("open", "--cwd", "/tmp", "--request-id", "cli-open", "--", "/bin/bash", "--norc", "--noprofile", "-i",
                   data_dir=service.data_dir)
    assert done.returncode == 0, done.stderr
    session = json.loads(done.stdout)["session"]
    launch, program = session["launch_id"], session["pid"]
    (holder,) = service.holder_pids()

    service.kill9()
    assert alive(holder) and alive(program)
    service.start()
    link = service.link()
    # The restarted service finds the holder again: the launch is live and
    # a stop reaches the very same program.
    assert wait_until(lambda: listed(link, launch)["phase"] == "running"), listed(link, launch)
    assert listed(link, launch)["pid"] == program
    assert alive(holder)
    stopped = run_cli("stop", launch, "--request-id", "cli-stop", data_dir=service.data_dir)
    assert stopped.returncode == 0, stopped.stderr
    assert json.loads(stopped.stdout)["operation_state"] == "succeeded"
    assert wait_until(lambda: not alive(holder))


def test_a_holder_killed_while_the_service_was_down_settles_as_absent(service):
    link = service.link()
    opened = link.request("session.open", dict(BASH, request_id="doomed"))
    session = opened["result"]["session"]
    launch, program = session["launch_id"], session["pid"]
    (holder,) = service.holder_pids()
    service.kill9()
    os.kill(holder, 9)
    # The program loses its terminal with its holder.
    assert wait_until(lambda: not alive(holder) and not alive(program))
    service.start()
    link = service.link()
    settled = wait_until(lambda: (s := listed(link, launch))["details"]["physical_end"] and s)
    assert settled, listed(link, launch)
    assert settled["details"]["physical_end"]["reason"] == "processes_absent"
    assert settled["phase"] != "running"


def test_programs_and_holders_inherit_no_service_descriptors(service):
    # The service's connections must not leak into what it starts: a holder
    # or program holding one would keep a killed service's peers from ever
    # seeing the end of their connection.
    link = service.link()
    opened = link.request("session.open", {"caller_id": "e2e", "request_id": "fds", "cwd": "/tmp",
                                           "executable": "/bin/sleep", "args": ["60"]})
    program = opened["result"]["session"]["pid"]
    (holder,) = service.holder_pids()

    def sockets(pid):
        found = set()
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("socket:"):
                found.add(target)
        return found

    # The program starts through the user's login shell, which has files
    # of its own open while it reads its profile: look once it is sleep.
    def program_is_sleep():
        try:
            return os.path.basename(os.readlink("/proc/%d/exe" % program)) == "sleep"
        except OSError:
            return False
    assert wait_until(program_is_sleep, timeout=30)
    service_sockets = sockets(service.proc.pid)
    assert service_sockets, "the test's own connection is one"
    def described(pid):
        found = {}
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                found[int(fd)] = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                pass
        return found
    assert sorted(described(program)) == [0, 1, 2], described(program)
    assert not (sockets(holder) & service_sockets)


def test_stop_lets_an_interactive_shell_save_its_history_and_run_its_exit_trap(service, tmp_path):
    home = os.environ["HOME"]
    rc = tmp_path / "rc"
    rc.write_text("HISTFILE=%s/history\n"
                  "history -s 'echo remembered'\n"
                  "trap 'echo trapped > %s/trap' EXIT\n"
                  "echo ready > %s/ready\n" % (home, home, home))
    done = run_cli("open", "--cwd", "/tmp", "--", "/bin/bash", "--noprofile", "--rcfile", str(rc), "-i",
                   data_dir=service.data_dir)
    assert done.returncode == 0, done.stderr
    launch = json.loads(done.stdout)["session"]["launch_id"]
    assert wait_until(lambda: os.path.exists(os.path.join(home, "ready")), timeout=10)
    stopped = run_cli("stop", launch, data_dir=service.data_dir)
    assert stopped.returncode == 0, stopped.stderr
    assert json.loads(stopped.stdout)["operation_state"] == "succeeded"
    # Bash ignores SIGTERM; the hang-up that comes with it lets it end as
    # a closed terminal would, before the kill that follows 300 ms later.
    assert open(os.path.join(home, "trap")).read() == "trapped\n"
    assert "echo remembered" in open(os.path.join(home, "history")).read()
