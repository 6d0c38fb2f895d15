"""The connection handler: handshake, admission order, limits, bad input."""

import fcntl
import json
import os
import struct
import time

from service_harness import (KIND_CLOSE, KIND_CREDIT, KIND_DATA, Link, frame, json_frame, needs_core,  # noqa: F401
                             service)

pytestmark = needs_core


def error_of(reply):
    assert "error" in reply, reply
    return reply["error"]


def test_hello_reports_the_service(service):
    link = Link(service.data_dir)
    result = link.hello()
    assert result["protocol_version"] == 1
    assert len(result["host_id"]) == 36 and len(result["core_instance_id"]) == 36
    build = result["core_build"]
    assert build["executable"] == os.path.realpath(os.environ["TARV_CORE"])
    assert len(build["identity"].split(":")) == 4
    again = link.hello()
    assert again == result
    # The host id outlives the service; the instance id does not.
    service.stop()
    service.start()
    third = service.link().hello()
    assert third["host_id"] == result["host_id"]
    assert third["core_instance_id"] != result["core_instance_id"]


def test_admission_refusals_in_order(service):
    link = Link(service.data_dir)
    cases = [
        # (raw payload, expected id, expected message)
        (b"not json", None, None),
        (b'{"jsonrpc":"2.0","id":{"a":1},"method":"hello"}', None, "invalid or over-budget RPC identity"),
        (json.dumps({"jsonrpc": "2.0", "id": "x" * 129, "method": "hello"}).encode(), None,
         "invalid or over-budget RPC identity"),
        (json.dumps({"jsonrpc": "2.0", "id": 1, "method": "m" * 129}).encode(), None,
         "invalid or over-budget RPC identity"),
        (b'{"jsonrpc":"2.0","id":1,"method":""}', None, "invalid or over-budget RPC identity"),
        (b'{"jsonrpc":"1.0","id":7,"method":"hello","params":{"protocol_version":1}}', 7, "invalid JSON-RPC version"),
        (b'{"jsonrpc":"2.0","id":8,"method":"hello","params":{"protocol_version":1.0}}', 8,
         "unsupported_protocol_version"),
        (b'{"jsonrpc":"2.0","id":9,"method":"hello","params":{"protocol_version":"1"}}', 9,
         "unsupported_protocol_version"),
        (b'{"jsonrpc":"2.0","id":"s","method":"core.status"}', "s", "handshake_required"),
        (json.dumps({"jsonrpc": "2.0", "id": "y" * 128, "method": "core.status"}).encode(), "y" * 128,
         "handshake_required"),
    ]
    for payload, rid, message in cases:
        link.send_raw(frame(0, KIND_DATA, payload))
        reply = link.read_json()
        err = error_of(reply)
        assert reply["jsonrpc"] == "2.0"
        assert reply["id"] == rid, payload
        assert err["code"] == -32000
        assert "data" not in err
        if message is not None:
            assert err["message"] == message, payload
        else:
            assert err["message"], payload
    # Still usable, and still not greeted.
    link.hello()
    assert "result" in link.request("core.status")


def test_method_routing_answers(service):
    link = service.link()
    assert link.request("desktop.watch")["result"] == {"registered": True}
    assert error_of(link.request("workspace.list", None))["message"] == "rpc_parameters_must_be_an_object"
    assert "result" in link.request("session.list", None)
    reply = link.request("nothing.here", {})
    assert error_of(reply) == {"code": -32000, "message": "method_not_found: nothing.here",
                               "data": {"operation_state": "unknown"}}
    for method in ("notification.claim", "notification.retry", "notification.settle"):
        assert error_of(link.request(method, {}))["message"] == "method_not_public"
    reply = link.request("session.open", {"caller_id": "c", "request_id": "r"})
    assert error_of(reply)["message"] == "cwd_required"
    assert error_of(reply)["data"] == {"operation_state": "rejected"}
    reply = link.request("session.stop", {"caller_id": "c", "request_id": "r2"})
    assert "launch_id" in error_of(reply)["message"]
    assert error_of(link.request("terminal.read", {}))["message"] == "launch_id required"
    reply = link.request("operation.get", {"caller_id": "c"})
    assert error_of(reply)["message"] == "request_id_required"
    reply = link.request("handoff.commit", {"caller_id": "c", "request_id": "h", "viewer_channel": 1})
    assert error_of(reply) == {"code": -32000, "message": "handoff_viewer_unavailable",
                               "data": {"operation_state": "rejected"}}


def test_channel_frames_get_unknown_channel(service):
    link = service.link()
    link.send_raw(frame(7, KIND_CREDIT, struct.pack("<I", 100)))
    assert link.read_frame() == (7, KIND_CLOSE, b'{"reason":"unknown_channel"}')
    link.send_raw(frame(5, KIND_DATA, b"abc"))
    assert link.read_frame() == (5, KIND_CLOSE, b'{"reason":"unknown_channel"}')
    assert "result" in link.request("core.status")


def test_bad_frames_end_only_their_connection(service):
    other = service.link()
    cases = [
        struct.pack("<IBI", 0, 0, 8_388_609),  # over the payload budget
        struct.pack("<IBI", 0, 99, 0),         # no such kind
        struct.pack("<IBI", 3, 1, 3) + b"abc",  # a credit of three bytes
        struct.pack("<IBI", 0, 1, 4) + struct.pack("<I", 100),  # a credit on channel 0
    ]
    for raw in cases:
        bad = service.link()
        bad.send_raw(raw)
        assert bad.closed_by_peer(), raw
        bad.close()
    assert "result" in other.request("core.status")


def test_deep_nesting_is_refused_and_the_connection_stays(service):
    link = service.link()
    deep = '{"jsonrpc":"2.0","id":5,"method":"rpc.x","params":' + "[" * 5000 + "]" * 5000 + "}"
    link.send_raw(frame(0, KIND_DATA, deep.encode()))
    reply = link.read_json()
    assert reply["id"] is None and "recursion" in error_of(reply)["message"]
    assert "result" in link.request("core.status")


def test_33rd_concurrent_request_is_refused(service):
    busy = service.link()
    other = service.link()
    # Hold every reader slot of the database's shared-memory index, so that
    # store reads wait out their busy timeout and the requests stay in flight.
    shm = os.open(os.path.join(service.data_dir, "sessions.sqlite3-shm"), os.O_RDWR)
    fcntl.lockf(shm, fcntl.LOCK_EX, 8, 120)
    try:
        burst = b"".join(json_frame({"jsonrpc": "2.0", "id": i, "method": "session.list"}) for i in range(33))
        busy.send_raw(burst)
        first = busy.read_json()
        assert first["id"] == 32
        assert error_of(first) == {"code": -32000, "message": "connection_rpc_limit"}
        # Methods without a permit still work on the same connection, and
        # other connections are served.
        assert busy.request("desktop.watch", request_id="w")["result"] == {"registered": True}
        assert other.request("desktop.watch", request_id="w2")["result"] == {"registered": True}
    finally:
        fcntl.lockf(shm, fcntl.LOCK_UN, 8, 120)
        os.close(shm)
    seen = set()
    deadline = time.monotonic() + 30
    while len(seen) < 32 and time.monotonic() < deadline:
        seen.add(busy.read_json()["id"])
    assert seen == set(range(32))


def test_core_shutdown_answers_then_stops(service):
    link = service.link()
    reply = link.request("core.shutdown", {"stop_sessions": False})
    assert reply["result"] == {"accepted": True, "stopped_sessions": 0, "remaining_live_sessions": 0}
    assert json.dumps(reply["result"]) == '{"accepted": true, "stopped_sessions": 0, "remaining_live_sessions": 0}'
    assert service.proc.wait(timeout=5) == 0
    assert not os.path.exists(os.path.join(service.data_dir, "core.sock"))
    # The lock is free again: a new service starts.
    service.start()


def test_second_shutdown_answers_too(service):
    a = service.link()
    b = service.link()
    a.send({"jsonrpc": "2.0", "id": 1, "method": "core.shutdown", "params": {"stop_sessions": False}})
    b.send({"jsonrpc": "2.0", "id": 2, "method": "core.shutdown", "params": {"stop_sessions": False}})
    assert a.read_json()["result"]["accepted"] is True
    assert b.read_json()["result"]["accepted"] is True
    assert service.proc.wait(timeout=5) == 0


def test_a_client_that_stops_reading_is_closed_after_two_seconds(service):
    import socket as _socket
    stalled = service.link()
    hello = json_frame({"jsonrpc": "2.0", "id": 1, "method": "hello", "params": {"protocol_version": 1}})
    stalled.sock.settimeout(0.5)
    sent = 0
    deadline = time.monotonic() + 10
    # Send until the service's replies fill the socket buffers, then stop.
    while time.monotonic() < deadline:
        try:
            stalled.sock.sendall(hello * 500)
            sent += 500
        except (_socket.timeout, BlockingIOError, BrokenPipeError, ConnectionResetError):
            break
    log = os.path.join(os.path.dirname(service.data_dir), "serve.log")
    line = b"desktop connection closed: a frame took over 2s to write\n"
    wait_until = time.monotonic() + 8
    while time.monotonic() < wait_until and line not in open(log, "rb").read():
        time.sleep(0.1)
    assert line in open(log, "rb").read()
    assert "result" in service.link().request("core.status")
