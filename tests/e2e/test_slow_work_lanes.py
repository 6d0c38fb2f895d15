"""Slow work of one kind does not hold up the service's other work: git runs
of the change and worktree methods that hang leave the store, attaches,
typing and resizes of other sessions answering, and an attach that has to
re-attach a holder that does not answer leaves the other viewers of the
same connection typing.

"Promptly" is judged by events, not by time: the other work must be
answered while the slow work is still under way (its git runs still
waiting at their gate, the frozen holder still stopped)."""

import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import time

from service_harness import (HEADER, KIND_CREDIT, KIND_DATA, Project, Service, frame, json_frame,
                             needs_core, wait_for)

pytestmark = needs_core

KIND_SIZE = 3
PROMPT = re.compile(rb"bash-[0-9.]+[#$] ")
BASH = {"caller_id": "e2e", "cwd": "/tmp", "executable": "/bin/bash",
        "args": ["--norc", "--noprofile", "-i"]}

# A git that, while the gate file exists, waits at it before running the
# real git in the slow project; every waiting run leaves its pid in RUNS.
GIT_WRAPPER = """#!/bin/sh
if [ -z "$GIT_DIR" ] && [ -e "$TARV_TEST_GATE" ] && [ "$(pwd -P)" = "$TARV_TEST_SLOW_DIR" ]; then
  : > "$TARV_TEST_RUNS/$$"
  while [ -e "$TARV_TEST_GATE" ]; do sleep 0.05; done
fi
exec "$TARV_TEST_REAL_GIT" "$@"
"""


class Link:
    """One connection that sorts what it reads: answers by id, and the
    stream frames of each channel."""

    def __init__(self, data_dir):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(30)
        self.sock.connect(os.path.join(data_dir, "core.sock"))
        self.buffer = bytearray()
        self.answers = {}
        self.output = {}
        self.sizes = {}
        self.next_id = 100
        assert "result" in self.wait_answer(self.send_request("hello", {"protocol_version": 1}))

    def close(self):
        self.sock.close()

    def send_request(self, method, params):
        self.next_id += 1
        self.sock.sendall(json_frame({"jsonrpc": "2.0", "id": self.next_id, "method": method,
                                      "params": params}))
        return self.next_id

    def read_some(self, wait):
        ready, _, _ = select.select([self.sock], [], [], wait)
        if not ready:
            return
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise EOFError("connection closed")
        self.buffer += chunk
        at = 0
        while len(self.buffer) - at >= HEADER.size:
            channel, kind, length = HEADER.unpack_from(self.buffer, at)
            if len(self.buffer) - at - HEADER.size < length:
                break
            payload = bytes(self.buffer[at + HEADER.size:at + HEADER.size + length])
            at += HEADER.size + length
            if channel == 0 and kind == KIND_DATA:
                message = json.loads(payload)
                if "id" in message:
                    self.answers[message["id"]] = message
            elif kind == KIND_DATA:
                self.output[channel] = self.output.get(channel, b"") + payload
                self.sock.sendall(frame(channel, KIND_CREDIT, struct.pack("<I", len(payload))))
            elif kind == KIND_SIZE:
                self.sizes.setdefault(channel, []).append(struct.unpack("<HH", payload))
        del self.buffer[:at]

    def pump(self, until, limit=30.0):
        deadline = time.monotonic() + limit
        while not until():
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("condition not met: %r" % (until,))
            self.read_some(min(left, 0.1))

    def wait_answer(self, rid, limit=30.0):
        self.pump(lambda: rid in self.answers, limit)
        return self.answers.pop(rid)

    def request(self, method, params):
        return self.wait_answer(self.send_request(method, params))

    def attach(self, launch):
        reply = self.request("terminal.attach", {"launch_id": launch, "cols": 80, "rows": 24})
        assert "result" in reply, reply
        channel = reply["result"]["channel"]
        # Keys typed before the shell's first prompt may be dropped by it.
        self.pump(lambda: PROMPT.search(self.output.get(channel, b"")))
        return channel

    def type(self, channel, text):
        self.sock.sendall(frame(channel, KIND_DATA, text.encode()))

    def typed_back(self, channel, text, limit=30.0):
        """Types an echo of `text` and waits for what the shell printed."""
        self.type(channel, "echo %s-$((40+2))\r" % text)
        try:
            self.pump(lambda: ("%s-42" % text).encode() in self.output.get(channel, b""), limit)
        except TimeoutError:
            raise AssertionError("no echo of %s on channel %d: %r" % (text, channel, self.output.get(channel, b"")[-300:]))


def open_bash(link, name):
    opened = link.request("session.open", dict(BASH, request_id="open-" + name))
    assert opened.get("result", {}).get("operation_state") == "succeeded", opened
    return opened["result"]["session"]["launch_id"]


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def test_hanging_git_runs_leave_the_store_attaches_typing_and_resizes_answering(tmp_path):
    project = Project(tmp_path)
    bin_dir = tmp_path / "git-bin"
    bin_dir.mkdir()
    wrapper = bin_dir / "git"
    wrapper.write_text(GIT_WRAPPER)
    wrapper.chmod(0o755)
    gate, runs = tmp_path / "gate", tmp_path / "runs"
    runs.mkdir()
    env = dict(project.env, PATH="%s:%s" % (bin_dir, os.environ.get("PATH", "")),
               TARV_TEST_GATE=str(gate), TARV_TEST_RUNS=str(runs),
               TARV_TEST_SLOW_DIR=os.path.realpath(project.path),
               TARV_TEST_REAL_GIT=shutil.which("git"))
    with Service(data_dir=str(tmp_path / "data"), env=env) as service:
        service.start()
        slow, quick = Link(service.data_dir), Link(service.data_dir)
        saved = quick.request("workspace.upsert", {"caller_id": "e2e", "request_id": "ws-1",
                                                   "cwd": project.path})
        workspace = saved["result"]["workspace"]["id"]
        launch = open_bash(quick, "one")
        first = quick.attach(launch)
        quick.typed_back(first, "before")

        # Four slow runs: as many as the service has threads for its
        # store, attaches and stops.
        gate.write_text("")
        slow_ids = [slow.send_request("changes.list", {"cwd": project.path}) for _ in range(2)]
        slow_ids += [slow.send_request("worktree.foreign", {"id": workspace}) for _ in range(2)]
        wait_for(lambda: len(os.listdir(runs)) == 4)
        waiting = [int(name) for name in os.listdir(runs)]

        def slow_work_under_way():
            slow.read_some(0)
            return all(running(pid) for pid in waiting) and not any(
                rid in slow.answers for rid in slow_ids)

        # A store call, an attach, typing and a resize by the newest viewer,
        # which owns the size, all answer while the git runs wait.
        listed = quick.request("session.list", None)
        assert "result" in listed, listed
        assert slow_work_under_way()
        second = quick.attach(launch)
        assert slow_work_under_way()
        quick.typed_back(second, "during")
        assert slow_work_under_way()
        quick.sock.sendall(frame(second, KIND_SIZE, struct.pack("<HH", 100, 30)))
        quick.pump(lambda: (100, 30) in quick.sizes.get(second, []))
        assert slow_work_under_way()

        # Let go, the slow runs answer too.
        gate.unlink()
        for rid in slow_ids:
            assert "result" in slow.wait_answer(rid), rid
        slow.close()
        quick.close()


def test_an_attach_that_reattaches_a_stopped_holder_leaves_the_connections_other_viewers_typing(
        tmp_path):
    with Service(data_dir=str(tmp_path / "data")) as service:
        service.start()
        link = Link(service.data_dir)
        healthy = open_bash(link, "healthy")
        frozen = open_bash(link, "frozen")
        holders_before = set(service.holder_pids())
        assert len(holders_before) == 2
        link.close()

        # The service goes away; one holder is stopped, so a new service's
        # re-attachment to it waits for an answer that does not come.
        service.kill9()
        stopped_holder = None
        for pid in holders_before:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if frozen.encode() in f.read().replace(b"-", b""):
                    stopped_holder = pid
        if stopped_holder is None:
            stopped_holder = frozen_holder_by_spec(service, frozen, holders_before)
        os.kill(stopped_holder, signal.SIGSTOP)
        try:
            service.start()
            link = Link(service.data_dir)
            channel = link.attach(healthy)
            link.typed_back(channel, "first")
            pending = link.send_request("terminal.attach",
                                        {"launch_id": frozen, "cols": 80, "rows": 24})
            # The other viewer of the same connection types and reads while
            # that attach waits on the stopped holder.
            link.typed_back(channel, "meanwhile")
            assert pending not in link.answers
            assert stopped(stopped_holder)
        finally:
            os.kill(stopped_holder, signal.SIGCONT)
        link.wait_answer(pending)
        link.close()


def stopped(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


def frozen_holder_by_spec(service, launch, pids):
    """The holder whose arguments name the spec file of `launch`."""
    for pid in pids:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")
        for arg in argv:
            if arg.startswith(service.data_dir.encode()):
                try:
                    with open(arg, "rb") as spec:
                        if launch.encode() in spec.read():
                            return pid
                except OSError:
                    pass
    raise AssertionError("no holder found for %s" % launch)


def test_attaches_of_one_launch_on_one_connection_keep_their_order(tmp_path):
    with Service(data_dir=str(tmp_path / "data")) as service:
        service.start()
        link = Link(service.data_dir)
        launch = open_bash(link, "ordered")
        link.attach(launch)
        params = {"launch_id": launch, "cols": 80, "rows": 24}
        earlier = link.send_request("terminal.attach", params)
        later = link.send_request("terminal.attach", params)
        first = link.wait_answer(earlier)["result"]["channel"]
        second = link.wait_answer(later)["result"]["channel"]
        assert first < second
        # Both rebuilt screens are read (and their credit granted) first.
        link.pump(lambda: all(PROMPT.search(link.output.get(c, b"")) for c in (first, second)))
        # The later attach is the newest viewer, so it owns the size: the
        # earlier one's resize is ignored, the later one's reaches the program.
        link.sock.sendall(frame(first, KIND_SIZE, struct.pack("<HH", 90, 20)))
        link.sock.sendall(frame(second, KIND_SIZE, struct.pack("<HH", 100, 30)))
        link.pump(lambda: (100, 30) in link.sizes.get(second, []))
        assert (90, 20) not in link.sizes.get(second, [])
        link.close()


def unsettled_shutdown_stops(data_dir):
    """How many stops of a shutdown have begun (their receipt is written)
    and not yet ended, as the store holds them now."""
    import sqlite3
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(data_dir, "sessions.sqlite3"), uri=True,
                         timeout=10)
    try:
        (count,) = db.execute(
            "SELECT count(*) FROM operations WHERE caller = 'tarv-core-shutdown' AND "
            "json_extract(document, '$.state') = 'accepted'").fetchone()
        return count
    finally:
        db.close()


def test_a_stopping_shutdown_has_eight_stops_under_way_at_once(tmp_path):
    with Service(data_dir=str(tmp_path / "data")) as service:
        service.start()
        link = Link(service.data_dir)
        for n in range(8):
            open_bash(link, "s%d" % n)
        holders = service.holder_pids()
        assert len(holders) == 8
        # Stopped holders take no stop: each stop waits out its own limit,
        # so all eight are under way together, or some wait their turn.
        for pid in holders:
            os.kill(pid, signal.SIGSTOP)
        try:
            shutdown = link.send_request("core.shutdown", {"stop_sessions": True})
            most = 0
            while True:
                most = max(most, unsettled_shutdown_stops(service.data_dir))
                link.read_some(0.02)
                if most == 8 or shutdown in link.answers:
                    break
            assert most == 8
            answer = link.wait_answer(shutdown)
            assert answer["result"]["accepted"] is True, answer
        finally:
            for pid in holders:
                os.kill(pid, signal.SIGCONT)
        link.close()
