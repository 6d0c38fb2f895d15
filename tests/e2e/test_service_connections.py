"""The service's connections under pressure, through a real service: the
descriptor limit raised at start, connections beyond the bound refused with
a clear error, running out of descriptors survived, a mass close that
blocks nobody, idle connections that cost no threads, and unfinished or
refused frames that close their connection with one logged line."""

import os
import resource
import socket
import struct
import time

import pytest

from service_harness import (HEADER, KIND_DATA, Link, Service, frame, needs_core, run_cli,  # noqa: F401
                             sanitized_tree, service)

pytestmark = needs_core

HELLO = {"jsonrpc": "2.0", "id": 0, "method": "hello", "params": {"protocol_version": 1}}


def serve_log(svc):
    with open(os.path.join(os.path.dirname(svc.data_dir), "serve.log"), "rb") as f:
        return f.read().decode(errors="replace")


def threads_of(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def descriptors_of(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def soft_descriptor_limit(pid):
    for line in open("/proc/%d/limits" % pid):
        if line.startswith("Max open files"):
            return int(line.split()[3])
    raise AssertionError("no descriptor limit")


def sanitized(pid):
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    return "libasan" in maps or "libubsan" in maps


def wait_for(check, limit=10.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.02)
    return check()


def greeted(svc, count):
    links = []
    for _ in range(count):
        link = Link(svc.data_dir)
        link.hello()
        links.append(link)
    return links


def test_the_soft_descriptor_limit_is_raised_to_the_hard_one():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard == resource.RLIM_INFINITY or hard <= 256:
        pytest.skip("the hard descriptor limit leaves nothing to raise")
    # The service inherits a low soft limit from this test.
    resource.setrlimit(resource.RLIMIT_NOFILE, (256, hard))
    try:
        svc = Service()
        svc.start()
    finally:
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    try:
        assert soft_descriptor_limit(svc.proc.pid) == hard
    finally:
        svc.close()


def test_connections_beyond_the_bound_are_refused_and_the_others_served(service):
    # 200 descriptors: the service holds at most 100 connections.
    resource.prlimit(service.proc.pid, resource.RLIMIT_NOFILE, (200, 200))
    links = greeted(service, 100)
    try:
        extra = Link(service.data_dir, timeout=5)
        extra.send(HELLO)
        refusal = extra.read_json()
        assert refusal["id"] is None, refusal
        assert refusal["error"]["message"].startswith("connection_limit: "), refusal
        assert extra.closed_by_peer()
        extra.close()
        # The command-line client tells why.
        done = run_cli("list", data_dir=service.data_dir)
        assert done.returncode != 0
        assert b"connection_limit" in done.stderr, done.stderr
        # The connections already open are served as before.
        assert "result" in links[0].request("core.status", {})
        assert "result" in links[-1].request("core.status", {})
        # Once some close, new connections are taken again.
        for link in links[:10]:
            link.close()
        del links[:10]

        def admitted():
            probe = Link(service.data_dir, timeout=5)
            probe.send(HELLO)
            reply = probe.read_json()
            probe.close()
            return "result" in reply
        assert wait_for(admitted)
        assert "refusing connections" in serve_log(service)
    finally:
        for link in links:
            link.close()
    assert service.proc.poll() is None


def test_running_out_of_descriptors_pauses_accepting_and_the_service_goes_on(service):
    if sanitized(service.proc.pid):
        # The sanitizers check memory through pipes of their own: without
        # descriptors they report every virtual call as a fault.
        pytest.skip("a sanitized service cannot run out of descriptors")
    first = service.link()
    # A dozen descriptors to spare, fewer than the connection bound allows:
    # accepting runs out of descriptors before the bound is reached.
    spare = 12
    limit = descriptors_of(service.proc.pid) + spare
    resource.prlimit(service.proc.pid, resource.RLIMIT_NOFILE, (limit, limit))
    held = [Link(service.data_dir) for _ in range(spare + 6)]
    try:
        assert wait_for(lambda: "Too many open files" in serve_log(service))
        # The service still runs and answers the connection it had.
        assert service.proc.poll() is None
        assert first.request("hello", {"protocol_version": 1})["result"]
        # The connections that waited are taken once descriptors are free.
        for link in held[:spare]:
            link.close()
        for link in held[spare:]:
            link.sock.settimeout(10)
            link.hello()
    finally:
        for link in held:
            link.close()
        first.close()
    assert service.proc.poll() is None


def test_a_mass_close_does_not_hold_up_the_next_answer(service):
    other = service.link()
    links = greeted(service, 300)
    for link in links:
        link.close()
    started = time.monotonic()
    reply = other.request("core.status", {})
    took = time.monotonic() - started
    assert "result" in reply, reply
    # Each closed connection once made the blocking pool wait up to 100 ms.
    assert took < 1.0, took
    other.close()


def test_idle_connections_cost_no_threads(service):
    first = service.link()
    before = threads_of(service.proc.pid)
    links = greeted(service, 200)
    try:
        assert "result" in links[-1].request("core.status", {})
        # A thread per connection made 200 more; a few may start for
        # other work meanwhile.
        assert threads_of(service.proc.pid) <= before + 8
    finally:
        for link in links:
            link.close()
        first.close()


def test_a_frame_that_stops_halfway_closes_its_connection(service):
    link = service.link()
    other = service.link()
    payload = b'{"jsonrpc":"2.0","id":1,"method":"core.status","params":{}}'
    started = time.monotonic()
    link.send_raw(HEADER.pack(0, KIND_DATA, len(payload)) + payload[:10])
    link.sock.settimeout(15)
    assert link.closed_by_peer()
    assert time.monotonic() - started >= 4
    # The other connection was served all along.
    assert "result" in other.request("core.status", {})
    assert wait_for(lambda: "unfinished frame" in serve_log(service))
    link.close()
    other.close()


def test_a_frame_whose_bytes_keep_coming_is_read_however_slowly(service):
    link = service.link()
    payload = b'{"jsonrpc":"2.0","id":7,"method":"core.status","params":{}}'
    data = HEADER.pack(0, KIND_DATA, len(payload)) + payload
    # Three pieces, three seconds apart: longer than the limit in all, but
    # never that long without a byte.
    for at in (0, 20, 40):
        link.send_raw(data[at:at + 20])
        time.sleep(3)
    link.send_raw(data[60:])
    assert "result" in link.read_json()
    link.close()


CASES = {
    "over the size limit": (HEADER.pack(0, KIND_DATA, 8 * 1024 * 1024 + 1), "frame exceeds payload budget"),
    "unknown kind": (frame(1, 9, b"x"), "invalid frame kind, channel or length"),
    "credit on channel 0": (frame(0, 1, struct.pack("<I", 100)), "invalid frame kind, channel or length"),
    "size on channel 0": (frame(0, 3, struct.pack("<HH", 80, 24)), "invalid frame kind, channel or length"),
    "random bytes": (bytes([0x5A, 0xC3, 0x11, 0x07, 0xEE, 0x91, 0x42, 0x00, 0x13, 0x37]), "refused frame"),
}


@pytest.mark.parametrize("bad", sorted(CASES))
def test_a_protocol_violation_closes_the_connection_with_one_logged_line(service, bad):
    data, reason = CASES[bad]
    link = service.link()
    before = serve_log(service).count("refused frame")
    link.send_raw(data)
    link.sock.settimeout(10)
    assert link.closed_by_peer()
    assert wait_for(lambda: serve_log(service).count("refused frame") == before + 1)
    line = [ln for ln in serve_log(service).splitlines() if "refused frame" in ln][-1]
    assert line.startswith("desktop connection closed: refused frame"), line
    assert reason in line, line
    link.close()
    # The service goes on serving.
    again = service.link()
    assert "result" in again.request("core.status", {})
    again.close()


def resident_bytes(pid, field="VmRSS"):
    """The service's resident memory now, or (VmHWM) at its highest."""
    for line in open("/proc/%d/status" % pid):
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise AssertionError("no " + field)


def test_a_flood_of_connections_announcing_large_frames_before_hello_costs_no_memory(service):
    before = resident_bytes(service.proc.pid)
    flood = []
    try:
        for _ in range(60):
            link = Link(service.data_dir, timeout=10)
            # An 8 MiB frame announced, one byte of it sent, no hello.
            link.send_raw(HEADER.pack(0, KIND_DATA, 8 * 1024 * 1024) + b"{")
            flood.append(link)
        # Every one of them is closed at its header...
        assert all(link.closed_by_peer() for link in flood)
        grown = resident_bytes(service.proc.pid, "VmHWM") - before
        print("service grew by %d bytes" % grown)
        assert grown < 64 * 1024 * 1024, grown
        assert "bytes before hello" in serve_log(service)
        # ...and a new client is served.
        fresh = service.link()
        assert "result" in fresh.request("core.status", {})
        fresh.close()
    finally:
        for link in flood:
            link.close()


def test_a_connection_that_never_says_hello_is_closed(service):
    silent = Link(service.data_dir, timeout=30)
    greeted_link = service.link()
    try:
        # Silent from the start: ended by the service, not by this test.
        assert silent.closed_by_peer()
        assert wait_for(lambda: "no hello within" in serve_log(service))
        # A greeted connection may stay quiet as long as it likes.
        assert "result" in greeted_link.request("core.status", {})
    finally:
        silent.close()
        greeted_link.close()


def test_the_unfinished_frames_of_all_connections_are_bounded_together(service):
    before = resident_bytes(service.proc.pid)
    chunk = b"x" * (7 * 1024 * 1024)
    links = []
    closed = 0
    try:
        # 40 greeted clients each leave 7 MiB of an 8 MiB frame: 280 MiB in
        # all, more than the service holds for unfinished frames.
        for _ in range(40):
            link = service.link()
            link.sock.settimeout(10)
            try:
                link.send_raw(HEADER.pack(0, KIND_DATA, 8 * 1024 * 1024) + chunk)
            except (BrokenPipeError, ConnectionResetError):
                closed += 1
            links.append(link)
        fresh = service.link()
        assert "result" in fresh.request("core.status", {})
        fresh.close()
        assert wait_for(lambda: "unfinished frames hold" in serve_log(service), 60)
        grown = resident_bytes(service.proc.pid, "VmHWM") - before
        print("service grew by %d bytes, %d sends refused" % (grown, closed))
        # A sanitized service keeps freed memory in its allocator's
        # quarantine (256 MiB by default), which the peak counts too.
        quarantine = 256 * 1024 * 1024 if sanitized_tree() else 0
        assert grown < 300 * 1024 * 1024 + quarantine, grown
    finally:
        for link in links:
            link.close()
