"""`tarv-core holder`: start-up refusals, and the files a holder leaves."""

import json
import os
import socket
import struct
import subprocess
import time
import uuid

from service_harness import needs_core, run_cli

pytestmark = needs_core


def make_spec(tmp_path, **changes):
    launch = str(uuid.uuid4())
    key = launch.replace("-", "")[:12]
    base = tmp_path / f"h-{key}"
    spec = {
        "host_id": "host", "session_id": "session", "launch_id": launch,
        "auth_token": uuid.uuid4().hex, "endpoint": f"{base}.sock", "ready": f"{base}.ready",
        "cwd": str(tmp_path), "executable": "/bin/sh", "args": ["-c", "echo hello; exit 4"],
        "cols": 80, "rows": 24,
    }
    spec.update(changes)
    path = tmp_path / f"h-{key}.json"
    path.write_text(json.dumps(spec))
    os.chmod(path, 0o600)
    return spec, str(path), str(base)


def test_refusals_before_anything_starts(tmp_path):
    os.chmod(tmp_path, 0o700)
    done = run_cli("holder")
    assert (done.returncode, done.stderr) == (1, b"Error: holder requires --spec\n")
    done = run_cli("holder", "--spec", str(tmp_path / "missing.json"))
    assert done.returncode == 1
    assert done.stderr.startswith(b"Error: read private holder specification")
    spec, path, base = make_spec(tmp_path, auth_token="x" * 31)
    done = run_cli("holder", "--spec", path)
    assert (done.returncode, done.stderr) == (1, b"Error: invalid holder identity\n")
    assert not os.path.exists(base + ".started")


def frame(channel, kind, payload):
    return struct.pack("<IBI", channel, kind, len(payload)) + payload


def read_frame(sock):
    header = b""
    while len(header) < 9:
        chunk = sock.recv(9 - len(header))
        if not chunk:
            return None
        header += chunk
    channel, kind, length = struct.unpack("<IBI", header)
    payload = b""
    while len(payload) < length:
        payload += sock.recv(length - len(payload))
    return channel, kind, payload


def test_program_ending_before_attach_still_reaches_its_controller(tmp_path):
    os.chmod(tmp_path, 0o700)
    spec, path, base = make_spec(tmp_path)
    log = open(base + ".log", "ab")
    holder = subprocess.Popen([os.environ["TARV_CORE"], "holder", "--spec", path],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                              start_new_session=True)
    try:
        deadline = time.time() + 10
        while not os.path.exists(spec["ready"]) and time.time() < deadline:
            time.sleep(0.01)
        for ext in ("started", "owner"):
            assert os.stat(f"{base}.{ext}").st_mode & 0o777 == 0o600
        time.sleep(0.5)  # the program has ended; nobody attached yet
        sock = socket.socket(socket.AF_UNIX)
        sock.settimeout(10)
        sock.connect(spec["endpoint"])
        hello = {"version": 2, "host_id": "host", "session_id": "session",
                 "launch_id": spec["launch_id"], "auth_token": spec["auth_token"]}
        sock.sendall(frame(0, 0, json.dumps(hello).encode()))
        welcome = json.loads(read_frame(sock)[2])
        assert welcome["exited"] is True and welcome["exit_code"] == 4
        notice = None
        while True:
            f = read_frame(sock)
            if f is None:
                break
            if f[:2] == (1, 2):
                notice = json.loads(f[2])
        assert notice == {"exit_code": 4}
        assert holder.wait(timeout=10) == 0
        record = json.loads(open(base + ".exit.json").read())
        assert record["exit_code"] == 4 and record["exited"] is True
        assert os.path.getsize(base + ".vt") == record["snapshot_bytes"]
        assert not os.path.exists(spec["endpoint"]) and not os.path.exists(spec["ready"])
        assert spec["auth_token"].encode() not in open(base + ".log", "rb").read()
    finally:
        if holder.poll() is None:
            holder.kill()
            holder.wait()
