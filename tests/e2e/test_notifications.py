"""Desktop notifications of a real service on a private session bus: a
stand-in notification server records what the service shows and sends the
clicks a user would make; the outbox entries the store would write are put
into the service's database directly, so every text and target is known."""

import hashlib
import json
import os
import queue
import shutil
import signal
import sqlite3
import subprocess
import threading
import time
import uuid

import pytest

from service_harness import CORE, Link, Service, place_program, remove_tree, wait_until

FAKE_SERVER = os.environ.get("TARV_FAKE_NOTIFICATION_SERVER", "")
DBUS_DAEMON = shutil.which("dbus-daemon")

pytestmark = pytest.mark.skipif(
    not CORE or not FAKE_SERVER or not DBUS_DAEMON,
    reason="needs tarv-core, the fake notification server and dbus-daemon")

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

OPEN = "打开会话"


def platform_identifier(key):
    return ("tarv-" + hashlib.sha256(hashlib.sha256(key.encode()).digest()).hexdigest())[:48]


class Bus:
    """A private session bus without service activation: nothing on it but
    what a test starts."""

    def __init__(self, folder, listen=None):
        os.makedirs(folder, exist_ok=True)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % (listen or "unix:dir=" + folder))
        self.proc = subprocess.Popen([DBUS_DAEMON, "--config-file=" + config, "--nofork",
                                      "--print-address=1"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.address = self.proc.stdout.readline().decode().strip()
        assert self.address, "dbus-daemon gave no address"

    def close(self):
        self.proc.kill()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()


class FakeServer:
    """The stand-in notification server; its calls arrive on a queue."""

    def __init__(self, bus, *flags):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.proc = subprocess.Popen([FAKE_SERVER, *flags], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, env=env)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        assert self.next(lambda c: c.get("ready"), timeout=10), "fake server did not start"

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(json.loads(line))

    def next(self, match=lambda c: True, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                call = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if match(call):
                return call

    def notify(self, timeout=10.0):
        return self.next(lambda c: c.get("call") == "Notify", timeout)

    def command(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def close(self):
        if self.proc.poll() is None:
            try:
                self.command("quit")
                self.proc.wait(timeout=5)
            except Exception:
                self.proc.kill()
                self.proc.wait(timeout=5)
        self.proc.stdin.close()
        self.reader.join(timeout=5)
        self.proc.stdout.close()


class NotifyingService(Service):
    """A service run from a copy of tarv-core in a folder of its own, so a
    stand-in "tarv" desktop can sit beside it and record how it was started."""

    def __init__(self, root, bus_address, preferences=None):
        super().__init__(data_dir=os.path.join(root, "data"))
        self.root = root
        bin_dir = os.path.join(root, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        self.core = os.path.join(bin_dir, "tarv-core")
        place_program(CORE, self.core)
        resources = os.path.join(os.path.dirname(CORE), "resources")
        if os.path.isdir(resources) and not os.path.exists(os.path.join(bin_dir, "resources")):
            shutil.copytree(resources, os.path.join(bin_dir, "resources"))
        self.desktop_log = os.path.join(root, "desktop-started.json")
        desktop = os.path.join(bin_dir, "tarv")
        with open(desktop, "w") as f:
            f.write("#!/usr/bin/python3\nimport json, sys\n"
                    "open(%r, 'w').write(json.dumps(sys.argv[1:]))\n" % self.desktop_log)
        os.chmod(desktop, 0o755)
        home = os.path.join(root, "home")
        os.makedirs(home, exist_ok=True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_")}
        self.env.update({"HOME": home, "SHELL": "/bin/sh", "TARV_DATA_DIR": self.data_dir,
                         "DBUS_SESSION_BUS_ADDRESS": bus_address})
        if preferences is not None:
            os.makedirs(self.data_dir, mode=0o700, exist_ok=True)
            with open(os.path.join(self.data_dir, "preferences.json"), "w") as f:
                json.dump(dict(preferences, notifications_default_applied=True,
                               clipboard_write_default_applied=True), f)

    def start(self, wait=True):
        log = open(os.path.join(self.root, "serve.log"), "ab")
        self.proc = subprocess.Popen([self.core, "serve", "--data-dir", self.data_dir],
                                     stdout=subprocess.DEVNULL, stderr=log, env=self.env)
        log.close()
        if wait:
            self.wait_ready()
        return self

    def desktop_started(self):
        try:
            with open(self.desktop_log) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    # ---- the outbox, as the store writes it ----

    def db(self):
        return sqlite3.connect(os.path.join(self.data_dir, "sessions.sqlite3"), timeout=10)

    def put(self, document):
        db = self.db()
        try:
            with db:
                db.execute("INSERT INTO notification_outbox VALUES(?1,?2,?3) ON CONFLICT(key) DO "
                           "UPDATE SET delivery_id=excluded.delivery_id,document=excluded.document",
                           (document["key"], document["delivery_id"],
                            json.dumps(document, ensure_ascii=False)))
        finally:
            db.close()

    def entry(self, key):
        db = self.db()
        try:
            row = db.execute("SELECT document FROM notification_outbox WHERE key=?1",
                             (key,)).fetchone()
            return json.loads(row[0]) if row else None
        finally:
            db.close()

    def settled(self, key, timeout=10.0):
        """The entry once the driver has finished with it."""
        def done():
            e = self.entry(key)
            if e is None:
                return None
            retried = e["state"] == "pending" and e.get("error_code") is not None
            return e if retried or e["state"] not in ("pending", "dispatching") else None
        return wait_until(lambda: done() or False, timeout)


def delivery(target, kind="attention", title="修复登录", body="需要权限确认", detail=None, key=None):
    key = key or "%s:%s:%d" % (target["session_id"], target["launch_id"], target["turn_sequence"])
    return {"key": key, "delivery_id": str(uuid.uuid4()), "action": "deliver", "state": "pending",
            "kind": kind, "title": title, "body": body, "detail": detail,
            "session_id": target["session_id"], "launch_id": target["launch_id"],
            "turn_sequence": target["turn_sequence"], "authority": "confirmedProvider",
            "due_ms": 0, "attempts": 0, "target": target}


def cancel(entry):
    """A withdrawal as attention moving on writes it: no texts of its own."""
    doc = {k: entry[k] for k in ("key", "session_id", "launch_id", "turn_sequence", "target")}
    doc.update({"delivery_id": str(uuid.uuid4()), "action": "cancel", "state": "pending",
                "due_ms": 0, "attempts": 0})
    if entry.get("platform_id") is not None:
        doc["platform_id"] = entry["platform_id"]
    return doc


@pytest.fixture
def root(tmp_path):
    folder = str(tmp_path)
    yield folder
    remove_tree(os.path.join(folder, "data"))
    remove_tree(os.path.join(folder, "bin"))


@pytest.fixture
def bus(root):
    b = Bus(os.path.join(root, "bus"))
    yield b
    b.close()


@pytest.fixture
def server(bus):
    s = FakeServer(bus)
    yield s
    s.close()


def start_service(root, bus, preferences=None):
    return NotifyingService(root, bus.address, preferences).start()


@pytest.fixture
def core(root, bus):
    s = start_service(root, bus)
    yield s
    s.close()


def fake_target(link, name="s1"):
    return {"host_id": link.hello()["host_id"], "session_id": name, "launch_id": name + "-run",
            "turn_sequence": 3}


def live_target(service, link):
    """A real shell session, so that a click finds its run current."""
    reply = link.request("session.open", {"caller_id": "e2e", "request_id": str(uuid.uuid4()),
                                          "cwd": "/tmp", "executable": "/bin/sh",
                                          "args": ["-c", "sleep 60"]})
    assert "result" in reply, reply
    sessions = link.request("session.list", {})["result"]["sessions"]
    session = sessions[-1]
    return {"host_id": link.hello()["host_id"], "session_id": session["session_id"],
            "launch_id": session["launch_id"], "turn_sequence": 1}


def watching(service):
    link = service.link()
    assert link.request("desktop.watch", {})["result"] == {"registered": True}
    return link


def next_notification(link, method, timeout=10.0):
    link.sock.settimeout(timeout)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        message = link.read_json()
        if message.get("method") == method:
            return message["params"]
    return None


# ---- runtime, permission, test ----

def test_runtime_reports_the_freedesktop_loop(core):
    link = core.link()
    assert link.request("notification.runtime", {})["result"] == {"backend": "freedesktop",
                                                               "callback_loop_ready": True}


def test_permission_follows_the_notification_server(core, bus):
    link = core.link()
    assert link.request("notification.permission", {"request": False})["result"]["status"] == "denied"
    server = FakeServer(bus)
    try:
        answer = link.request("notification.permission", {"request": True})["result"]
        assert (answer["status"], answer["alert"], answer["accepted_is_not_visible"]) == (
            "authorized", "enabled", True)
    finally:
        server.close()


def test_without_a_session_bus_system_notifications_are_refused(root):
    s = NotifyingService(root, "unix:path=" + os.path.join(root, "no-bus"))
    s.start()
    try:
        link = s.link()
        for method in ("notification.permission", "notification.test"):
            assert link.request(method, {})["error"]["message"] == \
                "notification_host_requires_app_bundle"
        # The main loop still runs without a bus.
        assert link.request("notification.runtime", {})["result"]["callback_loop_ready"] is True
    finally:
        s.close()


def test_a_session_bus_that_comes_later_is_taken_up_when_its_socket_appears(root):
    # No bus at first: the service waits for the socket to be created rather
    # than trying again on a timer, and takes the bus up once it is there.
    socket = os.path.join(root, "later-bus", "socket")
    os.makedirs(os.path.dirname(socket))
    s = NotifyingService(root, "unix:path=" + socket)
    s.start()
    bus = server = None
    try:
        link = s.link()
        assert link.request("notification.permission", {})["error"]["message"] == \
            "notification_host_requires_app_bundle"
        bus = Bus(os.path.join(root, "later-bus-config"), listen="unix:path=" + socket)
        server = FakeServer(bus)
        deadline = time.monotonic() + 60
        while True:
            answer = link.request("notification.permission", {"request": True})
            if "result" in answer:
                assert answer["result"]["status"] == "authorized"
                break
            assert time.monotonic() < deadline, answer
            time.sleep(0.05)
    finally:
        if server:
            server.close()
        if bus:
            bus.close()
        s.close()


def test_a_test_notification_touches_no_outbox_entry(core, server):
    link = core.link()
    answer = link.request("notification.test", {})["result"]
    call = server.notify()
    assert call["summary"] == "TARV-vezu"
    assert call["body"] == "这是一条测试通知，任务通知会这样显示。"
    assert call["hints"]["x-tarv-vezu-thread"] == "test"
    assert answer["accepted"] is True and answer["platform_id"].startswith("tarv-")
    assert len(answer["platform_id"]) == 48
    db = core.db()
    try:
        assert db.execute("SELECT count(*) FROM notification_outbox").fetchone()[0] == 0
    finally:
        db.close()


# ---- delivery ----

def test_attention_completion_and_failure_become_system_notifications(core, server):
    link = core.link()
    target = fake_target(link)
    cases = [
        (delivery(dict(target, turn_sequence=1), "attention", "修复登录", "需要权限确认",
                  detail="Bash: rm -rf build"), "需要权限确认：Bash: rm -rf build"),
        (delivery(dict(target, turn_sequence=2), "completion", "修复登录", "任务已完成"),
         "任务已完成"),
        (delivery(dict(target, turn_sequence=3), "failure", "修复登录",
                  "任务失败：认证失败，需要重新登录"), "任务失败：认证失败，需要重新登录"),
    ]
    for doc, _ in cases:
        core.put(doc)
    shown = {}
    for _ in cases:
        call = server.notify()
        assert call is not None, "a delivery was not shown"
        shown[call["body"]] = call
    for doc, body in cases:
        call = shown[body]
        assert call["summary"] == "修复登录"
        assert call["app_name"] == "TARV-vezu"
        assert call["actions"] == ["default", OPEN, "open", OPEN]
        assert call["hints"]["x-tarv-vezu-thread"] == target["session_id"]
        assert call["hints"].get("suppress-sound") is True
        entry = core.settled(doc["key"])
        assert (entry["state"], entry["platform_id"], entry["error_code"]) == (
            "accepted", platform_identifier(doc["key"]), None)


def test_switched_off_kinds_and_invalid_content_are_settled_without_showing(root, bus, server):
    s = start_service(root, bus, preferences={"notify_failure": False})
    try:
        link = s.link()
        target = fake_target(link)
        off = delivery(dict(target, turn_sequence=1), "failure", body="运行意外结束")
        bad = delivery(dict(target, turn_sequence=2), title="two\nlines")
        shown = delivery(dict(target, turn_sequence=3), body="需要你的输入")
        for doc in (off, bad, shown):
            s.put(doc)
        assert server.notify()["body"] == "需要你的输入"
        e = s.settled(off["key"])
        assert (e["state"], e["error_code"]) == ("disabled", "notification_kind_disabled")
        e = s.settled(bad["key"])
        assert (e["state"], e["error_code"]) == ("failed", "invalid_delivery")
        assert server.notify(timeout=1.0) is None
    finally:
        s.close()


def test_notifications_switched_off_settle_disabled(root, bus, server):
    s = start_service(root, bus, preferences={"notifications_enabled": False})
    try:
        doc = delivery(fake_target(s.link()))
        s.put(doc)
        e = s.settled(doc["key"])
        assert (e["state"], e["error_code"]) == ("disabled", "notifications_disabled")
        assert server.notify(timeout=1.0) is None
    finally:
        s.close()


def test_a_key_shown_again_waits_out_its_spacing_and_replaces_the_first(core, server):
    target = fake_target(core.link())
    first = delivery(target, body="需要权限确认")
    core.put(first)
    shown = server.notify()
    assert core.settled(first["key"])["state"] == "accepted"
    at = time.monotonic()
    second = dict(delivery(target, body="等待你的操作"), platform_id=platform_identifier(first["key"]))
    core.put(second)
    again = server.notify(timeout=10)
    waited = time.monotonic() - at
    assert again["body"] == "等待你的操作"
    assert waited >= 3.0, "the second delivery of a key came %.1f s after the first" % waited
    assert again["replaces_id"] == shown["id"]


def test_bodies_are_escaped_for_a_server_that_renders_markup(core, bus):
    server = FakeServer(bus, "--markup")
    try:
        doc = delivery(fake_target(core.link()), title="<i>a & b</i>", body="需要你的输入",
                       detail="<b>x</b> & y")
        core.put(doc)
        call = server.notify()
        assert call["summary"] == "<i>a & b</i>"
        assert call["body"] == "需要你的输入：&lt;b&gt;x&lt;/b&gt; &amp; y"
    finally:
        server.close()


def test_sound_is_spaced(root, bus, server):
    s = start_service(root, bus, preferences={"notification_sound": True})
    try:
        target = fake_target(s.link())
        for n in range(3):
            s.put(delivery(dict(target, turn_sequence=n)))
        calls = [server.notify() for _ in range(3)]
        sounds = [c["hints"].get("sound-name") for c in calls]
        assert sounds[0] == "message-new-instant"
        assert sounds[1:] == [None, None]
    finally:
        s.close()


def test_a_withdrawal_closes_the_shown_notification_even_after_a_restart(root, bus, server):
    s = start_service(root, bus)
    try:
        doc = delivery(fake_target(s.link()))
        s.put(doc)
        shown = server.notify()
        entry = s.settled(doc["key"])
        s.stop()
        s.start()
        s.put(cancel(entry))
        closed = server.next(lambda c: c.get("call") == "CloseNotification")
        assert closed == {"call": "CloseNotification", "id": shown["id"]}
        # A withdrawal settled "accepted" leaves no entry behind.
        assert wait_until(lambda: s.entry(doc["key"]) is None)
    finally:
        s.close()


def test_nothing_is_shown_for_the_session_in_front_of_the_user(core, server):
    # The active window shows s1: what happens there needs no notification,
    # while s2 in the background still gets one. Once the window is no
    # longer active, s1 is told again.
    desktop = watching(core)
    in_front = fake_target(desktop, "s1")
    behind = fake_target(desktop, "s2")

    def presence(active):
        params = {"active": active, "idle_secs": 0, "viewing_session": "s1", "theme": "paper"}
        assert desktop.request("desktop.presence", params)["result"] == {"ok": True}

    presence(True)
    cases = [("completion", "任务已完成"), ("attention", "需要权限确认"),
             ("failure", "任务执行失败")]
    for sequence, (kind, body) in enumerate(cases, start=1):
        seen = delivery(dict(in_front, turn_sequence=sequence), kind, body=body)
        told = delivery(dict(behind, turn_sequence=sequence), kind, body=body)
        core.put(seen)
        core.put(told)
        call = server.notify()
        assert call is not None and call["hints"]["x-tarv-vezu-thread"] == "s2", (kind, call)
        e = core.settled(seen["key"])
        assert (e["state"], e["error_code"]) == ("disabled", "session_in_view"), kind
        assert core.settled(told["key"])["state"] == "accepted", kind
    assert server.notify(timeout=1.0) is None

    presence(False)
    later = delivery(dict(in_front, turn_sequence=9), "completion", body="任务已完成")
    core.put(later)
    call = server.notify()
    assert call is not None and call["hints"]["x-tarv-vezu-thread"] == "s1"
    assert core.settled(later["key"])["state"] == "accepted"


def test_with_a_desktop_and_no_notification_server_notices_go_in_app(core):
    desktop = watching(core)
    doc = delivery(fake_target(desktop), detail="Edit main.rs")
    core.put(doc)
    notice = next_notification(desktop, "desktop.notice")
    assert notice == {"key": doc["key"], "delivery_id": doc["delivery_id"], "kind": "attention",
                      "title": "修复登录", "body": "需要权限确认：Edit main.rs",
                      "target": doc["target"]}
    entry = core.settled(doc["key"])
    assert (entry["state"], entry["platform_id"]) == ("accepted", "in-app")
    core.put(cancel(entry))
    assert next_notification(desktop, "desktop.notice_withdrawn") == {"key": doc["key"]}
    assert wait_until(lambda: core.entry(doc["key"]) is None)


# ---- clicks ----

def shown_for_live_session(service, server):
    link = service.link()
    target = live_target(service, link)
    doc = delivery(target)
    service.put(doc)
    call = server.notify()
    assert service.settled(doc["key"])["state"] == "accepted"
    return doc, call


def pending(service):
    try:
        with open(os.path.join(service.data_dir, "pending-navigation.json")) as f:
            return json.load(f)
    except OSError:
        return None


def test_a_click_without_a_desktop_leaves_the_navigation_and_starts_the_desktop(core, server):
    doc, call = shown_for_live_session(core, server)
    server.command("click %d default" % call["id"])
    started = wait_until(core.desktop_started)
    assert started[:3] == ["--data-dir", core.data_dir, "--navigate"]
    assert json.loads(started[3]) == doc["target"]
    navigation = pending(core)
    assert navigation["target"] == doc["target"]
    assert len(navigation["nonce"]) == 36
    mode = os.stat(os.path.join(core.data_dir, "pending-navigation.json")).st_mode & 0o777
    assert mode == 0o600


def test_a_click_with_a_desktop_connected_navigates_it(core, server):
    doc, call = shown_for_live_session(core, server)
    desktop = watching(core)
    server.command("click %d open" % call["id"])
    navigation = next_notification(desktop, "desktop.navigate")
    assert navigation["target"] == doc["target"]
    assert pending(core) == navigation
    time.sleep(0.5)
    assert core.desktop_started() is None


def test_dismissals_and_withdrawn_deliveries_do_not_navigate(core, server):
    doc, call = shown_for_live_session(core, server)
    server.command("dismiss %d" % call["id"])
    # A second turn's notification whose key was withdrawn meanwhile (the
    # withdrawal not yet due): the click finds no delivery to open.
    second = delivery(dict(doc["target"], turn_sequence=2), body="等待你的操作")
    core.put(second)
    shown = server.notify()
    entry = core.settled(second["key"])
    core.put(dict(cancel(entry), due_ms=int(time.time() * 1000) + 600000))
    server.command("click %d default" % shown["id"])
    time.sleep(1.5)
    assert pending(core) is None
    assert core.desktop_started() is None



def test_a_click_on_a_notification_of_an_earlier_service_still_navigates(core, server):
    doc, call = shown_for_live_session(core, server)
    core.stop()
    core.start()
    # The new service answers before it has subscribed to the server's
    # signals; a click sent in between reaches nobody, so the click is
    # repeated until one is routed.
    started = None
    for _ in range(20):
        server.command("click %d default" % call["id"])
        started = wait_until(core.desktop_started, timeout=0.5)
        if started is not None:
            break
    assert started is not None, "the click after a restart was not routed"
    assert json.loads(started[3]) == doc["target"]
    assert pending(core)["target"] == doc["target"]


def test_a_server_that_does_not_answer_leaves_the_entry_for_another_attempt(core, bus):
    server = FakeServer(bus, "--silent")
    try:
        doc = delivery(fake_target(core.link()))
        core.put(doc)
        assert server.notify() is not None
        entry = core.settled(doc["key"], timeout=10)
        assert (entry["state"], entry["error_code"], entry["failures"]) == (
            "pending", "notification_delivery_timeout", 1)
    finally:
        server.close()


@pytest.mark.skipif(not shutil.which("gdbus"), reason="needs gdbus to send a forged click")
def test_a_click_forged_by_another_bus_client_is_ignored(core, bus, server):
    doc, call = shown_for_live_session(core, server)
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address)
    forged = subprocess.run(["gdbus", "emit", "--session", "--object-path",
                             "/org/freedesktop/Notifications", "--signal",
                             "org.freedesktop.Notifications.ActionInvoked", "uint32 %d" % call["id"],
                             "default"], env=env, capture_output=True, timeout=10)
    assert forged.returncode == 0, forged.stderr
    time.sleep(1.5)
    assert pending(core) is None
    server.command("click %d default" % call["id"])
    assert wait_until(lambda: pending(core)) is not None


def test_notifications_come_back_when_the_session_bus_restarts(root):
    # A bus at a fixed path, named without its id, so that the service can
    # find the restarted bus where the old one was.
    folder = os.path.join(root, "bus")
    address = "unix:path=" + os.path.join(folder, "socket")
    bus = Bus(folder, address)
    server = FakeServer(bus)
    s = NotifyingService(root, address).start()
    try:
        link = s.link()
        assert link.request("notification.test", {})["result"]["accepted"] is True
        assert server.notify() is not None
        bus.close()
        server.close()
        # Without a bus, system notifications are refused.
        assert wait_until(lambda: "error" in link.request("notification.test", {}), timeout=10)
        if os.path.exists(os.path.join(folder, "socket")):
            os.unlink(os.path.join(folder, "socket"))
        bus = Bus(folder, address)
        server = FakeServer(bus)
        answer = wait_until(lambda: link.request("notification.test", {}).get("result"), timeout=20)
        assert answer and answer["accepted"] is True
        assert server.notify() is not None
        # Clicks are heard on the new connection too.
        doc, call = shown_for_live_session(s, server)
        server.command("click %d default" % call["id"])
        started = wait_until(s.desktop_started)
        assert started is not None and json.loads(started[3]) == doc["target"]
    finally:
        s.close()
        server.close()
        bus.close()
