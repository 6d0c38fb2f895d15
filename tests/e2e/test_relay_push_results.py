"""Push results across a reconnect of the relay's host link: a test push
sent on one host link is answered by the result the relay reports on the
next one, instead of being given up when the first link ends."""

import os
import tempfile
import threading

import pytest

from phone_relay import FakeRelay
from service_harness import Service, needs_core, remove_tree, wait_until
from test_phone_link import pair

pytestmark = needs_core


@pytest.fixture
def world():
    root = tempfile.mkdtemp(prefix="tarv-e2e-push-")
    home = os.path.join(root, "home")
    os.makedirs(home)
    relay = FakeRelay()
    env = dict(os.environ, HOME=home, SHELL="/bin/sh", TARV_RELAY_URL=relay.url,
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"))
    service = Service(data_dir=os.path.join(root, "data"), env=env).start()
    desk = service.link()
    yield relay, service, desk
    desk.close()
    service.close()
    relay.close()
    remove_tree(root)


def test_a_push_result_after_a_reconnect_answers_the_waiting_sender(world):
    relay, service, desk = world
    phone, _ = pair(relay, desk)
    assert "result" in phone.request("hello", {"protocol_version": 1})
    reg = phone.request("remote.push.register", {"enabled": True, "token": "ab" * 16, "env": "sandbox"})
    assert reg["result"] == {"registered": True, "env": "sandbox"}

    # The relay takes the push but reports its result only later.
    relay.push_status = None
    sender = service.link()
    answer = {}
    waiting = threading.Thread(
        target=lambda: answer.update(sender.request("remote.push.test", {"device": phone.dpk})))
    waiting.start()
    try:
        frame = wait_until(lambda: relay.pushes and relay.pushes[-1])
        links = relay.host_links

        # The host link drops; the service connects again on its own.
        relay.run(relay.host.close())
        wait_until(lambda: relay.host_links > links and relay.host_online())
        assert waiting.is_alive(), answer
        relay.send_to_host({"type": "push_result", "id": frame["id"], "status": "ok"})
        waiting.join(15)
    finally:
        waiting.join(15)
        sender.close()
    assert answer.get("result") == {"status": "ok"}, answer
