"""The phone link end to end: a real service, the local test relay and a
fake phone. Pairing with consent, admission of a paired phone, refusal,
revocation of a live session, broken sealed frames, silence limits, relay
refusals and pushes with their results."""

import base64
import json
import os
import ssl
import subprocess
import time

import pytest

from phone_relay import FakePhone, FakeRelay, decode_offer
from service_harness import Service, needs_core, wait_for

pytestmark = needs_core


@pytest.fixture
def relay():
    r = FakeRelay()
    yield r
    r.close()


def start_service(relay, **extra):
    env = dict(os.environ)
    env["TARV_RELAY_URL"] = relay.url
    env.update(extra)
    return Service(env=env).start()


@pytest.fixture
def linked(relay):
    service = start_service(relay, TARV_TEST_PHONE_SILENCE_MS="1500")
    desk = service.link()
    yield service, desk
    desk.close()
    service.close()


def log_text(service):
    with open(os.path.join(os.path.dirname(service.data_dir), "serve.log"), "rb") as f:
        return f.read().decode(errors="replace")


def relay_state(desk):
    return desk.request("remote.devices", {})["result"]


def offer(desk):
    reply = desk.request("remote.pair.begin", {})
    assert "result" in reply, reply
    return reply["result"], decode_offer(reply["result"]["uri"])


def test_without_a_relay_no_code_is_offered_and_nothing_is_dialled():
    env = {k: v for k, v in os.environ.items() if k != "TARV_RELAY_URL"}
    service = Service(env=env).start()
    desk = service.link()
    try:
        state = relay_state(desk)
        assert (state["devices"], state["relay"], state.get("error")) == ([], "unconfigured", None)
        reply = desk.request("remote.pair.begin", {})
        assert reply["error"]["message"].startswith("remote_relay_unconfigured"), reply
        # Still nothing to link to after the refused offer.
        assert relay_state(desk)["relay"] == "unconfigured"
        log = log_text(service)
        assert "relay host link" not in log and "remote_relay" not in log, log
    finally:
        desk.close()
        service.close()


def next_notification(desk, method, timeout=20):
    deadline = time.monotonic() + timeout
    desk.sock.settimeout(timeout)
    while time.monotonic() < deadline:
        message = desk.read_json()
        if message.get("method") == method:
            return message
    raise TimeoutError(method)


def pair(relay, desk, name="测试手机"):
    _, o = offer(desk)
    wait_for(relay.host_online)
    phone = FakePhone(relay, base64.b64decode(o["hpk"]), name=name)
    phone.connect()
    phone.hello()
    phone.auth(pair=o["code"])
    assert phone.reply() == {"type": "waiting"}
    asked = next_notification(desk, "remote.pairing_requested")
    assert asked["params"]["device"] == phone.dpk
    answered = desk.request("remote.pair.answer", {"device": phone.dpk, "allow": True})
    assert answered["result"] == {"done": True}
    assert phone.reply() == {"type": "welcome", "can_input": True}
    return phone, o


def test_offer_and_pairing_with_consent(relay, linked):
    service, desk = linked
    devices = desk.request("remote.devices", {})["result"]
    assert devices["devices"] == [] and devices["relay"] == "off"
    result, o = offer(desk)
    assert list(o) == ["v", "relay", "host", "hpk", "code", "name", "expires_ms"]
    assert o["v"] == 1 and o["relay"] == relay.url and len(o["code"]) == 44
    assert o["expires_ms"] == result["expires_ms"]
    # The offer wakes the link at once; the relay checked the proof.
    wait_for(relay.host_online, timeout=5)
    assert relay.proofs == [True]
    wait_for(lambda: desk.request("remote.devices", {})["result"]["relay"] == "online")

    phone, _ = pair(relay, desk) if False else (None, None)
    hpk = base64.b64decode(o["hpk"])
    phone = FakePhone(relay, hpk, name="  My\x07Phone  ")
    phone.connect()
    phone.hello()
    phone.auth(pair=o["code"])
    assert phone.reply() == {"type": "waiting"}
    asked = next_notification(desk, "remote.pairing_requested")
    assert asked["params"] == {"device": phone.dpk, "name": "MyPhone"}
    assert desk.request("remote.pair.answer", {"device": phone.dpk, "allow": True})["result"] == {"done": True}
    assert phone.reply() == {"type": "welcome", "can_input": True}

    # The admitted phone is a client of the service.
    hello = phone.request("hello", {"protocol_version": 1})
    assert "result" in hello, hello
    listed = desk.request("remote.devices", {})["result"]["devices"]
    assert [d["device"] for d in listed] == [phone.dpk]
    assert listed[0]["name"] == "MyPhone" and listed[0]["connected"] is True
    stored = json.load(open(os.path.join(service.data_dir, "remote", "devices.json")))
    assert stored["devices"][0]["can_input"] is True
    assert oct(os.stat(os.path.join(service.data_dir, "remote", "devices.json")).st_mode & 0o777) == "0o600"
    phone.close()

    # A paired phone comes back without a code and without asking.
    again = FakePhone(relay, hpk)
    again.device_secret, again.dpk = phone.device_secret, phone.dpk
    assert again.join() == {"type": "welcome", "can_input": True}
    again.close()

    # A used code does not pair another phone.
    stranger = FakePhone(relay, hpk)
    assert stranger.join(pair=o["code"]) == {"type": "refused"}
    assert stranger.wait_closed()


def test_refusals(relay, linked):
    service, desk = linked
    _, o = offer(desk)
    wait_for(relay.host_online)
    hpk = base64.b64decode(o["hpk"])

    # No code at all.
    assert FakePhone(relay, hpk).join() == {"type": "refused"}
    # A code nobody offered.
    assert FakePhone(relay, hpk).join(pair="A" * 43 + "=") == {"type": "refused"}

    # The desktop says no: the code is used up all the same.
    phone = FakePhone(relay, hpk)
    phone.connect()
    phone.hello()
    phone.auth(pair=o["code"])
    assert phone.reply() == {"type": "waiting"}
    next_notification(desk, "remote.pairing_requested")
    assert desk.request("remote.pair.answer", {"device": phone.dpk, "allow": False})["result"] == {"done": True}
    assert phone.reply() == {"type": "refused"}
    assert phone.wait_closed()
    err = desk.request("remote.pair.answer", {"device": phone.dpk, "allow": True})["error"]
    assert err["message"] == "remote_pairing_not_waiting"
    assert desk.request("remote.devices", {})["result"]["devices"] == []


def test_later_wait_replaces_earlier(relay, linked):
    service, desk = linked
    _, first = offer(desk)
    _, second = offer(desk)
    wait_for(relay.host_online)
    hpk = base64.b64decode(first["hpk"])
    early = FakePhone(relay, hpk)
    early.connect()
    early.hello()
    early.auth(pair=first["code"])
    assert early.reply() == {"type": "waiting"}
    next_notification(desk, "remote.pairing_requested")
    late = FakePhone(relay, hpk)
    late.device_secret, late.dpk = early.device_secret, early.dpk
    late.connect()
    late.hello()
    late.auth(pair=second["code"])
    assert late.reply() == {"type": "waiting"}
    # The earlier wait ends refused at once; the later one still gets the answer.
    assert early.reply() == {"type": "refused"}
    next_notification(desk, "remote.pairing_requested")
    assert desk.request("remote.pair.answer", {"device": late.dpk, "allow": True})["result"] == {"done": True}
    assert late.reply() == {"type": "welcome", "can_input": True}
    late.close()


def test_revoke_ends_a_live_session(relay, linked):
    service, desk = linked
    phone, o = pair(relay, desk)
    assert "result" in phone.request("hello", {"protocol_version": 1})
    started = time.monotonic()
    assert desk.request("remote.revoke", {"device": phone.dpk})["result"] == {"done": True}
    assert phone.wait_closed(timeout=10)
    assert time.monotonic() - started < 2
    assert desk.request("remote.devices", {})["result"]["devices"] == []
    err = desk.request("remote.revoke", {"device": phone.dpk})["error"]
    assert err["message"] == "remote_device_unknown"
    # Nothing left to serve: the host link goes away.
    wait_for(lambda: desk.request("remote.devices", {})["result"]["relay"] == "off", timeout=10)
    # The revoked phone is a stranger now.
    wait_for(lambda: not relay.host_online(), timeout=5)


@pytest.mark.parametrize("fault,expected", [
    ("skipped", "remote_frame_out_of_order"),
    ("replayed", "remote_frame_out_of_order"),
    ("tampered", "remote_frame_rejected"),
])
def test_broken_sealed_frames_end_the_session(relay, linked, fault, expected):
    service, desk = linked
    phone, _ = pair(relay, desk)
    assert "result" in phone.request("hello", {"protocol_version": 1})
    if fault == "skipped":
        phone.send_sealed(b"x", counter=phone.sealer.counter + 1)
    elif fault == "replayed":
        phone.send_sealed(b"x", counter=phone.sealer.counter - 1)
    else:
        phone.send_sealed(b"x", tamper=True)
    assert phone.wait_closed(timeout=10)
    wait_for(lambda: ("phone connection ended: " + expected) in log_text(service), timeout=5)
    wait_for(lambda: not desk.request("remote.devices", {})["result"]["devices"][0]["connected"])


@pytest.mark.parametrize("hello,expected", [
    (b"not json", "remote_phone_hello_invalid"),
    ({"v": 2}, "remote_phone_version"),
    ({"v": -1}, "remote_phone_hello_invalid"),
    ({"short": True}, "remote_key_invalid"),
])
def test_bad_hellos(relay, linked, hello, expected):
    service, desk = linked
    _, o = offer(desk)
    wait_for(relay.host_online)
    phone = FakePhone(relay, base64.b64decode(o["hpk"]))
    phone.connect()
    if isinstance(hello, bytes):
        phone.hello(raw=hello)
    elif "short" in hello:
        assert phone.hello(dpk=base64.b64encode(bytes(31)).decode()) is None
    else:
        assert phone.hello(version=hello["v"]) is None
    assert phone.wait_closed(timeout=10)
    wait_for(lambda: ("phone connection ended: " + expected) in log_text(service), timeout=5)


def test_silence_after_welcome_ends_the_session(relay, linked):
    service, desk = linked
    phone, _ = pair(relay, desk)
    # The test service allows 1.5 s of silence instead of 70 s.
    assert phone.wait_closed(timeout=10)
    wait_for(lambda: "phone connection ended: remote_phone_silent" in log_text(service), timeout=5)


def test_relay_refusal_and_bad_key_fail_the_link(relay):
    relay.online = {"type": "offline"}
    service = start_service(relay)
    try:
        desk = service.link()
        offer(desk)
        state = wait_for(lambda: (lambda d: d if d["relay"] == "failed" else None)(
            desk.request("remote.devices", {})["result"]), timeout=10)
        assert state["error"] == "remote_relay_refused"
        relay.online = True
        relay.challenge_epk = bytes(31)
        desk.request("remote.pair.begin", {})  # the wake signal cuts the back-off short
        state = wait_for(lambda: (lambda d: d if d["relay"] == "failed" and d["error"] != "remote_relay_refused" else None)(
            desk.request("remote.devices", {})["result"]), timeout=10)
        assert state["error"].startswith("remote_key_invalid")
        desk.close()
    finally:
        service.close()


def test_pushes_and_their_results(relay, linked):
    service, desk = linked
    phone, _ = pair(relay, desk)
    assert "result" in phone.request("hello", {"protocol_version": 1})
    token = "AB" * 16
    bad = phone.request("remote.push.register", {"enabled": True, "token": "g" * 32, "env": "sandbox"})
    assert bad["error"]["message"] == "remote_push_invalid"
    reg = phone.request("remote.push.register", {"enabled": True, "token": token, "env": "sandbox"})
    assert reg["result"] == {"registered": True, "env": "sandbox"}
    stored = json.load(open(os.path.join(service.data_dir, "remote", "devices.json")))
    assert stored["devices"][0]["push"]["token"] == token.lower()

    # The settings window's test push goes through the relay and back.
    result = desk.request("remote.push.test", {"device": phone.dpk})["result"]
    assert result == {"status": "ok"}
    frame = relay.pushes[-1]
    assert frame["token"] == token.lower() and frame["push_type"] == "alert"
    assert frame["payload"]["aps"]["alert"]["body"] == "测试推送：手机推送链路正常"

    # A push the relay reports as unregistered removes the registration.
    relay.push_status, relay.push_reason = "unregistered", "token gone"
    result = desk.request("remote.push.test", {"device": phone.dpk})["result"]
    assert result == {"status": "unregistered", "reason": "token gone"}
    device = wait_for(lambda: (lambda d: d if not d["push_registered"] else None)(
        desk.request("remote.devices", {})["result"]["devices"][0]))
    assert device["push_error"] == "token gone"
    err = desk.request("remote.push.test", {"device": phone.dpk})["error"]
    assert err["message"] == "remote_push_not_registered"

    # From the phone itself, about its own registration.
    reg = phone.request("remote.push.register", {"enabled": True, "token": token, "env": "production"})
    assert reg["result"] == {"registered": True, "env": "production"}
    relay.push_status, relay.push_reason = "ok", None
    assert phone.request("remote.push.test", {})["result"] == {"status": "ok"}
    off = phone.request("remote.push.register", {"enabled": False})
    assert off["result"] == {"registered": False}
    # A local caller has no device of its own.
    err = desk.request("remote.push.register", {"enabled": False})["error"]
    assert err["message"] == "remote_device_unknown"
    phone.close()


def test_pings_keep_a_quiet_relay_and_a_silent_one_is_left(relay):
    # P = 300 ms, D = M = 1.5 s.
    service = start_service(relay, TARV_TEST_RELAY_PING_MS="300", TARV_TEST_RELAY_DEAD_MS="1500")
    desk = service.link()
    try:
        offer(desk)
        wait_for(lambda: relay_state(desk)["relay"] == "online", timeout=10)
        # The relay sends nothing but its pongs: pings go out after quiet
        # intervals (not in a stream: a tick that falls behind may add one)
        # and the link holds.
        before = relay.host_pings
        time.sleep(3)
        pings = relay.host_pings - before
        assert 3 <= pings <= 20, pings
        assert relay.host_links == 1 and relay_state(desk)["relay"] == "online"

        # A relay that no longer answers is left D after the first ping it
        # ignores; that ping goes out within two intervals of the silence.
        relay.silence_host()
        silenced = time.monotonic()
        state = wait_for(lambda: (lambda d: d if d["relay"] == "failed" else None)(relay_state(desk)),
                           timeout=10, step=0.02)
        elapsed = time.monotonic() - silenced
        assert state["error"] == "remote_relay_silent"
        assert 1.5 - 0.3 <= elapsed <= 1.5 + 2 * 0.3 + 1.5, elapsed
        assert "relay host link ended: remote_relay_silent" in log_text(service)
        # After the first back-off second a new host link is up.
        wait_for(lambda: relay.host_links == 2, timeout=10)
        wait_for(lambda: relay_state(desk)["relay"] == "online", timeout=10)
    finally:
        desk.close()
        service.close()


def test_an_answer_over_32_kib_arrives_in_several_sealed_frames(relay, linked, tmp_path):
    service, desk = linked
    project = tmp_path / "proj"
    project.mkdir()
    content = os.urandom(150000)
    (project / "data.bin").write_bytes(content)
    assert "result" in desk.request("workspace.upsert", {"caller_id": "e2e", "request_id": "ws-1",
                                                         "cwd": str(project)})
    phone, _ = pair(relay, desk)
    assert "result" in phone.request("hello", {"protocol_version": 1})
    before = phone.frames_in
    reply = phone.request("remote.file.read_chunk", {"cwd": str(project), "path": "data.bin",
                                                     "length": 150000})
    assert "result" in reply, reply
    chunk = reply["result"]
    assert chunk["bytes_read"] == 150000 and chunk["eof"]
    assert base64.b64decode(chunk["data"]) == content
    # About 200 kB of JSON: at most 32 KiB of it in each sealed frame.
    assert phone.frames_in - before >= (4 * 150000 // 3) // 32768 + 1
    phone.close()


def make_certificate(folder, name):
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=" + name, "-addext", "subjectAltName=DNS:" + name],
                   check=True, capture_output=True, timeout=30)
    return cert, key


@pytest.fixture
def tls_relay(tmp_path, request):
    """A relay speaking TLS as "localhost" with a certificate made here."""
    cert, key = make_certificate(str(tmp_path), request.param)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    r = FakeRelay(tls=context, host_name="localhost")
    r.client_tls = ssl.create_default_context(cafile=cert)
    r.client_tls.check_hostname = False
    yield r, cert
    r.close()


@pytest.mark.parametrize("tls_relay", ["localhost"], indirect=True)
def test_a_tls_relay_with_a_trusted_certificate_carries_phones(tls_relay):
    relay, cert = tls_relay
    assert relay.url.startswith("wss://localhost:")
    service = start_service(relay, SSL_CERT_FILE=cert)
    desk = service.link()
    try:
        phone, o = pair(relay, desk)
        assert o["relay"] == relay.url
        assert "result" in phone.request("hello", {"protocol_version": 1})
        assert relay.proofs == [True, True]
        phone.close()
    finally:
        desk.close()
        service.close()


@pytest.mark.parametrize("tls_relay", ["relay.invalid"], indirect=True)
def test_a_tls_relay_under_another_name_is_not_trusted(tls_relay):
    relay, cert = tls_relay
    service = start_service(relay, SSL_CERT_FILE=cert)
    desk = service.link()
    try:
        offer(desk)
        state = wait_for(lambda: (lambda d: d if d["relay"] == "failed" else None)(relay_state(desk)),
                           timeout=15)
        assert state["error"].startswith("remote_relay_unreachable"), state
        assert relay.proofs == [] and relay.host_links == 0
    finally:
        desk.close()
        service.close()


def test_a_pending_consent_ends_when_the_service_stops(relay):
    service = start_service(relay)
    desk = service.link()
    try:
        _, o = offer(desk)
        wait_for(relay.host_online)
        phone = FakePhone(relay, base64.b64decode(o["hpk"]))
        phone.connect()
        phone.hello()
        phone.auth(pair=o["code"])
        assert phone.reply() == {"type": "waiting"}
        next_notification(desk, "remote.pairing_requested")
        asked = time.monotonic()
        assert "result" in desk.request("core.shutdown", {"stop_sessions": False})
        service.proc.wait(timeout=10)
        # Neither the 120 s of the consent wait nor the service's last
        # second for unfinished work.
        assert time.monotonic() - asked < 5
        assert phone.wait_closed(timeout=5)
        assert "phone connection ended: remote_service_stopping" in log_text(service)
        stored = os.path.join(service.data_dir, "remote", "devices.json")
        assert not os.path.exists(stored) or json.load(open(stored))["devices"] == []
    finally:
        desk.close()
        service.close()
