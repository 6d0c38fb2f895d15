"""Viewers of a live bash session through a real service: the rebuilt
screen, typing and reading with credit, the size owner's resize, the
viewer limit of a launch, a viewer that never grants credit and one that
reads slowly but keeps granting."""

import json
import re
import select
import struct
import subprocess
import time

import pytest

from service_harness import HEADER, KIND_CLOSE, KIND_CREDIT, KIND_DATA, Link, frame, needs_core, service, wait_until  # noqa: F401

pytestmark = needs_core

KIND_SIZE, KIND_FOCUS, KIND_FACTS = 3, 4, 5
BASH = {"caller_id": "e2e", "cwd": "/tmp", "executable": "/bin/bash",
        "args": ["--norc", "--noprofile", "-i"]}


class Viewer:
    """One attached channel; reads its link's frames and grants credit for
    every data byte it reads (unless told not to)."""

    def __init__(self, link, launch, cols=80, rows=24, observe=False, grant=True):
        self.link, self.grant = link, grant
        self.output = bytearray()
        self.sizes, self.facts, self.closed = [], [], None
        self.owed = 0
        reply = request(link, "terminal.attach",
                        {"launch_id": launch, "cols": cols, "rows": rows, "observe": observe})
        self.error = reply.get("error", {}).get("message")
        result = reply.get("result") or {}
        self.channel = result.get("channel")
        self.rebuild_bytes = result.get("rebuild_bytes")
        link.viewers[self.channel] = self
        for early in link.early.pop(self.channel, []):
            self.take(early)
        self.settle()

    def take(self, channel_frame):
        _, kind, payload = channel_frame
        if kind == KIND_DATA:
            self.output += payload
            if self.grant:
                self.owed += len(payload)
        elif kind == KIND_SIZE:
            self.sizes.append(struct.unpack("<HH", payload))
        elif kind == KIND_FACTS:
            self.facts.append(json.loads(payload))
        elif kind == KIND_CLOSE:
            self.closed = json.loads(payload) if payload else {}

    def settle(self):
        """Grants the credit for what was read since the last grant."""
        while self.owed and self.closed is None:
            grant = min(self.owed, 262144)
            self.owed -= grant
            self.send(KIND_CREDIT, struct.pack("<I", grant))

    def send(self, kind, payload=b""):
        self.link.send_raw(frame(self.channel, kind, payload))

    def type(self, text):
        self.send(KIND_DATA, text.encode())


class StreamLink(Link):
    """A link that reads in large chunks, so a test keeps up with a fast
    program, and hands stream frames to its viewers."""

    def __init__(self, data_dir, read_size=1 << 20):
        super().__init__(data_dir)
        self.read_size = read_size
        self.buffer = bytearray()
        self.viewers = {}
        self.messages = []
        self.early = {}

    def read_available(self):
        chunk = self.sock.recv(self.read_size)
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
                self.messages.append(json.loads(payload))
            elif channel in self.viewers:
                self.viewers[channel].take((channel, kind, payload))
            else:  # a viewer whose attach answer is being read
                self.early.setdefault(channel, []).append((channel, kind, payload))
        del self.buffer[:at]
        for v in self.viewers.values():
            v.settle()

    def read_frame(self):
        raise AssertionError("StreamLink reads with read_available")


def request(link, method, params):
    """A request whose answer may arrive among stream frames."""
    link.next_id += 1
    rid = link.next_id
    link.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
    while True:
        for i, message in enumerate(link.messages):
            if message.get("id") == rid:
                return link.messages.pop(i)
        link.read_available()


def open_link(service, read_size=1 << 20):
    link = StreamLink(service.data_dir, read_size)
    link.messages = []
    reply = request(link, "hello", {"protocol_version": 1})
    assert "result" in reply, reply
    return link


def pump(links, until, limit=15.0):
    """Reads every link's frames until `until()` holds or time runs out."""
    deadline = time.monotonic() + limit
    while not until():
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([ln.sock for ln in links], [], [], min(left, 0.2))
        for ln in links:
            if ln.sock in ready:
                ln.read_available()
    return True


def open_bash(link):
    opened = request(link, "session.open", dict(BASH, request_id="open-%d" % time.monotonic_ns()))
    assert opened.get("result", {}).get("operation_state") == "succeeded", opened
    return opened["result"]["session"]["launch_id"]


def test_two_viewers_type_read_and_follow_the_size_owner(service):
    a_link, b_link = open_link(service), open_link(service)
    launch = open_bash(a_link)
    a = Viewer(a_link, launch)
    assert a.error is None and a.channel == 1
    assert pump([a_link], lambda: len(a.output) >= a.rebuild_bytes)
    a.type("echo first-$((40+2))\r")
    assert pump([a_link], lambda: b"first-42" in a.output)

    # The second viewer's rebuild already shows what the first one typed.
    b = Viewer(b_link, launch)
    assert b.error is None
    assert pump([b_link], lambda: len(b.output) >= b.rebuild_bytes)
    assert b"first-42" in b.output

    # The newest local viewer owns the size: it types, both read.
    b.type("echo second-$((50+5))\r")
    assert pump([a_link, b_link], lambda: b"second-55" in a.output and b"second-55" in b.output)

    # A size request of the owner reaches the program; both viewers learn it.
    b.send(KIND_SIZE, struct.pack("<HH", 100, 30))
    assert pump([a_link, b_link], lambda: (100, 30) in a.sizes and (100, 30) in b.sizes)
    b.type("stty size\r")
    assert pump([a_link, b_link], lambda: b"30 100" in a.output and b"30 100" in b.output)

    # A viewer that is not the owner may not resize (ignored) ...
    a.send(KIND_SIZE, struct.pack("<HH", 90, 20))
    # ... and gains the size with focus, after which it types.
    a.send(KIND_FOCUS, b"\x01")
    a.type("echo third-$((60+6))\r")
    assert pump([a_link, b_link], lambda: b"third-66" in a.output and b"third-66" in b.output)
    assert (90, 20) not in a.sizes and a.closed is None

    # The former owner typing now is refused and its channel closed.
    b.type("x")
    assert pump([b_link], lambda: b.closed is not None)
    assert b.closed == {"reason": "inactive_viewer"}

    # A viewer's close ends its channel; the other keeps streaming.
    a.send(KIND_CLOSE)
    a_link.close()
    c_link = open_link(service)
    c = Viewer(c_link, launch)
    assert pump([c_link], lambda: len(c.output) >= c.rebuild_bytes)
    c.type("echo fourth-$((70+7))\r")
    assert pump([c_link], lambda: b"fourth-77" in c.output)

    # The end of the program closes the viewer with its exit code.
    c.type("exit 5\r")
    assert pump([c_link], lambda: c.closed is not None)
    assert c.closed == {"exit_code": 5}


def test_the_seventeenth_viewer_is_refused(service):
    link = open_link(service)
    launch = open_bash(link)
    # The first viewer may type: it owns the size once its rebuild is read.
    typist = Viewer(link, launch)
    assert pump([link], lambda: len(typist.output) >= typist.rebuild_bytes)
    viewers = [typist] + [Viewer(link, launch, observe=True) for _ in range(15)]
    assert all(v.error is None for v in viewers)
    assert sorted(v.channel for v in viewers) == list(range(1, 17))
    extra = Viewer(link, launch, observe=True)
    assert extra.error == "viewer_limit"
    # Once one leaves, there is room again; the refused attach used up its
    # channel number. The typist's close comes behind keystrokes its lane
    # still has to pass on, and the attach follows at once: the connection
    # lets the close complete before it attaches again.
    for _ in range(30):
        typist.type(" ")
    typist.send(KIND_CLOSE)
    again = Viewer(link, launch)
    assert again.error is None and again.channel == 18


def test_an_attach_that_finds_no_launch_is_refused_and_takes_no_channel(service):
    link = open_link(service)
    launch = open_bash(link)
    # Refused for each reason a launch is not found: no such launch, none
    # the store could name; neither uses up a channel number.
    for missing in ("00000000-0000-4000-8000-000000000000", "not-a-launch"):
        refused = Viewer(link, missing)
        assert refused.error and refused.channel is None, refused.error
    viewer = Viewer(link, launch)
    assert viewer.error is None and viewer.channel == 1
    assert pump([link], lambda: len(viewer.output) >= viewer.rebuild_bytes)


def test_a_viewer_that_never_grants_credit_is_closed_while_another_streams(service):
    fast_link, slow_link = open_link(service), open_link(service)
    launch = open_bash(fast_link)
    slow = Viewer(slow_link, launch, observe=True, grant=False)
    fast = Viewer(fast_link, launch)
    assert pump([fast_link, slow_link], lambda: len(fast.output) >= fast.rebuild_bytes)
    # About 17.4 MB at a pace a test client keeps up with: more than the slow
    # viewer's credit window and byte budget together (16 MiB while it has
    # not acknowledged its rebuild, which it never does).
    fast.type("python3 -c \"import sys, time\n"
              "for i in range(265): sys.stdout.write('a' * 65536); sys.stdout.flush(); time.sleep(0.005)\"; "
              "echo; echo done-$((80+8))\r")
    assert pump([fast_link, slow_link], lambda: b"done-88" in fast.output, limit=60), (len(fast.output), fast.closed, slow.closed)
    assert pump([slow_link], lambda: slow.closed is not None, limit=5)
    assert slow.closed == {"reason": "resync_required: slow viewer exceeded byte budget"}
    # It received no more than its first credit window.
    assert len(slow.output) <= 262144
    assert fast.closed is None


def test_a_slow_viewer_that_keeps_granting_is_paced_and_sees_every_byte(service):
    link = open_link(service, read_size=65536)
    launch = open_bash(link)
    slow = Viewer(link, launch)
    assert pump([link], lambda: len(slow.output) >= slow.rebuild_bytes)
    start = len(slow.output)
    # About 22 MB written as fast as the program can, well over the
    # viewer's byte budget, read here at a few MB a second.
    lines = 300000
    slow.type("python3 -c \"import sys\nw = sys.stdout.write\n"
              "for i in range(%d): w('line-%%07d %%s\\n' %% (i, 'x' * 60))\"; "
              "echo done-$((90+9))\r" % lines)
    deadline = time.monotonic() + 120
    while b"done-99" not in slow.output[start:] and slow.closed is None:
        assert time.monotonic() < deadline, len(slow.output)
        ready, _, _ = select.select([link.sock], [], [], 0.2)
        if ready:
            link.read_available()
            time.sleep(0.01)  # a slow reader: at most 64 KiB per 10 ms
    assert slow.closed is None
    numbers = [int(n) for n in re.findall(rb"line-(\d{7}) x", bytes(slow.output[start:]))]
    assert numbers == list(range(lines))
    # Its screen is the session's: the same last rows.
    assert pump([link], lambda: b"bash-" in slow.output[slow.output.rfind(b"done-99"):])
    screen = request(link, "terminal.read", {"launch_id": launch})["result"]["text"]
    shown = [row.rstrip() for row in screen.splitlines() if row.startswith("line-")]
    assert len(shown) > 10 and "done-99" in screen
    received = bytes(slow.output[start:]).decode().replace("\r\n", "\n").split("\n")
    received = [row for row in received if row.startswith("line-")]
    assert received[-len(shown):] == shown


def rows_in(output):
    return {int(n) for n in re.findall(rb"row-(\d+)", bytes(output))}


@pytest.mark.parametrize("restart", [False, True], ids=["watched_again", "after_service_restart"])
def test_a_viewer_of_a_launch_nobody_watched_gets_its_whole_scrollback(service, tmp_path, restart):
    link = open_link(service)
    launch = open_bash(link)
    first = Viewer(link, launch)
    assert pump([link], lambda: len(first.output) >= first.rebuild_bytes)
    # The program writes 3000 rows once its only viewer has gone, then goes
    # on writing a little while viewers come.
    marker = tmp_path / "filled"
    first.type("sleep 1; seq -f 'row-%%g' 1 3000; touch %s; "
               "for i in $(seq 1 40); do sleep 0.05; echo tick-$i; done\r" % marker)
    first.send(KIND_CLOSE)
    assert pump([link], lambda: first.closed is not None or marker.exists(), limit=30)
    assert wait_until(marker.exists, timeout=30)
    if restart:
        # A new service attaches the holder again (for its recovery or for
        # the first viewer); the holder kept everything.
        service.kill9()
        service.start()
        link = open_link(service)

    # Read while nobody watches (once the new service's recovery attached
    # the holder): the text holds every row.
    read = {}

    def text_read():
        read.update(request(link, "terminal.read", {"launch_id": launch}))
        return "result" in read

    assert wait_until(text_read, timeout=15), read
    assert rows_in(read["result"]["text"].encode()) == set(range(1, 3001))

    # A viewer coming now sees every row, then types and reads through the
    # same launch, and hears of its end.
    later_link = open_link(service)
    later = Viewer(later_link, launch)
    assert later.error is None
    assert pump([later_link], lambda: 3000 in rows_in(later.output))
    assert rows_in(later.output) == set(range(1, 3001))
    assert pump([later_link], lambda: b"tick-40" in later.output)
    later.type("echo after-$((3+4))\r")
    assert pump([later_link], lambda: b"after-7" in later.output)
    later.type("exit 3\r")
    assert pump([later_link], lambda: later.closed is not None)
    assert later.closed == {"exit_code": 3}


@pytest.mark.parametrize("restart", [False, True], ids=["live", "after_service_restart"])
def test_a_viewer_attaching_inside_an_overlong_sequence_gets_the_screen(service, tmp_path, restart):
    link = open_link(service)
    launch = open_bash(link)
    first = Viewer(link, launch)
    assert pump([link], lambda: len(first.output) >= first.rebuild_bytes)
    # The program leaves a title sequence open, far longer than a parser
    # continuation holds, and waits. The waiting process writes the marker
    # itself: a marker written by a command of its own would leave a moment,
    # between that command's end and the next one's start, when the
    # terminal's foreground group is gone and an interrupt reaches nobody.
    marker = tmp_path / "pending"
    first.type("echo before-$((1+1)); printf '\\033]0;'; head -c 100000 /dev/zero | tr '\\0' a; "
               "sh -c 'touch %s; exec sleep 60'\r" % marker)
    assert pump([link], lambda: bytes(first.output).count(b"a" * 1000) >= 99, limit=30)
    assert wait_until(marker.exists, timeout=30)
    if restart:
        service.kill9()
        service.start()
        link = open_link(service)
        first = None

    later_link = open_link(service)
    later = Viewer(later_link, launch)
    assert later.error is None
    assert pump([later_link], lambda: len(later.output) >= later.rebuild_bytes)
    assert b"before-2" in later.output
    # The rest of the open sequence is swallowed on the viewer: what the
    # program writes until it ends shows nowhere, and what follows shows.
    later.type("\x03")
    # The interrupt flushes what the terminal had read and not yet given
    # the shell: a line that came in before the interrupt was taken is gone
    # (as in any terminal), and is typed again.
    for _ in range(3):
        later.type("printf '\\007'; echo after-$((3+4))\r")
        if pump([later_link], lambda: b"after-7\r\n" in later.output):
            break
    assert b"after-7\r\n" in later.output, (later.closed, bytes(later.output[-300:]))
    assert b"a" * 100 not in later.output
    read = request(later_link, "terminal.read", {"launch_id": launch})
    text = read["result"]["text"]
    assert "before-2" in text and "after-7" in text and "a" * 100 not in text


def test_a_session_whose_journal_filled_inside_long_strings_is_taken_over_after_a_restart(service, tmp_path):
    link = open_link(service)
    launch = open_bash(link)
    first = Viewer(link, launch)
    assert pump([link], lambda: len(first.output) >= first.rebuild_bytes)
    # About 12 MB of clipboard strings, each far longer than a parser
    # continuation holds, written while nobody watches: the holder's
    # journal fills inside one of them.
    marker = tmp_path / "filled"
    first.type("sleep 1; for i in $(seq 1 12); do printf '\\033]52;c;'; "
               "head -c 1048576 /dev/zero | tr '\\0' Q; printf '\\007'; done; "
               "echo filled-$((2*3)); touch %s\r" % marker)
    first.send(KIND_CLOSE)
    assert pump([link], lambda: first.closed is not None or marker.exists(), limit=30)
    assert wait_until(marker.exists, timeout=60)
    service.kill9()
    service.start()

    later_link = open_link(service)
    later = Viewer(later_link, launch)
    assert later.error is None
    assert pump([later_link], lambda: b"filled-6" in later.output)
    later.type("echo after-$((3+4))\r")
    assert pump([later_link], lambda: b"after-7" in later.output)


@pytest.fixture
def busy_cores():
    """Six busy loops for the test's length, ended by their pids: the
    service and the holder then run behind the program."""
    loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(6)]
    yield
    for loop in loops:
        loop.kill()
        loop.wait()


def test_a_viewer_of_a_launch_that_printed_unwatched_is_rebuilt_to_its_end_under_load(
        service, tmp_path, busy_cores):
    # 16 MiB of output, more than the model's journal holds: the holder's
    # snapshot is a saved screen with its whole history plus the output
    # after it, which the service replays over the saved pages.
    big = tmp_path / "big.txt"
    with open(big, "wb") as f:
        f.write((b"x" * 70 + b"\n") * (16 * 1024 * 1024 // 71))
    marker = tmp_path / "printed"
    link = open_link(service)
    launch = open_bash(link)
    first = Viewer(link, launch)
    assert pump([link], lambda: len(first.output) >= first.rebuild_bytes)
    first.type("sleep 1; cat %s; echo END-$((1+1)); touch %s\r" % (big, marker))
    first.send(KIND_CLOSE)
    assert pump([link], lambda: marker.exists(), limit=120)

    later_link = open_link(service)
    later = Viewer(later_link, launch)
    assert later.error is None
    assert pump([later_link], lambda: len(later.output) >= later.rebuild_bytes, limit=30)
    # The rebuild ends with the program's last rows, not older saved ones,
    # and the stream goes on after it.
    assert b"END-2" in later.output, bytes(later.output[-300:])
    later.type("echo after-$((5+6))\r")
    assert pump([later_link], lambda: b"after-11" in later.output, limit=30)
