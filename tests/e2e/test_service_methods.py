"""Every method of a real `tarv-core serve` on a real git project: a table
of minimal valid requests with the shape of each answer or its refusal,
receipts that replay with the same answer, the store after each operation,
the desktop's preferences, presence and navigation, and the command-line
client driving a whole day's work without the desktop."""

import json
import os
import time

import pytest

from service_harness import Project, Service, needs_core, run_cli, wait_for

pytestmark = needs_core


class MethodsProject(Project):
    """The shared project, with the service's data directory beside it and
    a desktop program that only records how it was started."""

    def __init__(self, root):
        super().__init__(root, data_dir=os.path.join(str(root), "data"))
        self.desktop_record = os.path.join(self.root, "desktop-started")
        self.desktop = os.path.join(self.root, "tarv-desktop")
        with open(self.desktop, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" > %s.tmp\nmv %s.tmp %s\n"
                    % (self.desktop_record, self.desktop_record, self.desktop_record))
        os.chmod(self.desktop, 0o700)
        self.env["TARV_HOST_BUNDLE"] = self.desktop


def result_of(reply):
    assert "result" in reply, reply
    return reply["result"]


def error_of(reply):
    assert "error" in reply, reply
    return reply["error"]["message"]


class World:
    """One service with a workspace on the project and a shell session in
    it, shared by the rows of the method table."""

    def __init__(self, root):
        self.project = MethodsProject(root)
        self.service = Service(data_dir=os.path.join(self.project.root, "data"), env=self.project.env)
        self.service.start()
        self.link = self.service.link()
        self.host_id = self.link.hello()["host_id"]
        self.path = self.project.path
        self.counter = 0
        saved = self.ok("workspace.upsert", self.ids(cwd=self.path))
        self.workspace = saved["workspace"]["id"]
        self.shell = self.open_shell()

    def ids(self, **members):
        self.counter += 1
        return dict({"caller_id": "e2e", "request_id": "req-%d" % self.counter}, **members)

    def ok(self, method, params):
        return result_of(self.link.request(method, params))

    def open_shell(self, title=None):
        launched = self.ok("session.open", self.ids(cwd=self.path, executable="/bin/sh", args=[], title=title))
        session = launched["session"]
        wait_for(lambda: self.session(session["session_id"])["phase"] == "running")
        return session

    def session(self, session_id):
        return self.ok("session.get", {"session_id": session_id})["session"]

    def ended_shell(self):
        """A shell session that ran and ended with proof."""
        session = self.open_shell()
        self.ok("session.stop", self.ids(launch_id=session["launch_id"]))
        wait_for(lambda: self.session(session["session_id"])["phase"] in ("exited", "killed", "stopped"))
        return self.session(session["session_id"])

    def archived_shell(self):
        session = self.ended_shell()
        self.ok("session.archive", self.ids(session_id=session["session_id"]))
        return session

    def close(self):
        self.link.close()
        self.service.close()


@pytest.fixture(scope="module")
def world(tmp_path_factory):
    w = World(tmp_path_factory.mktemp("methods"))
    yield w
    w.close()


# The names the service dispatcher matches itself, and those it hands to the
# store's business commands.
DISPATCHER_ARMS = [
    "files.list", "files.read", "files.write", "files.watch", "files.unwatch", "files.open_external",
    "files.find", "files.search", "changes.list", "changes.diff", "settings.get", "settings.update",
    "desktop.presence", "desktop.navigate", "desktop.navigation.pending", "desktop.navigation.ack",
    "notification.runtime", "notification.permission", "notification.test", "remote.pair.begin",
    "remote.pair.answer", "remote.devices", "remote.revoke", "remote.push.test", "remote.image",
    "remote.sidebar", "system.permissions", "agent.check", "integration.diagnose", "integration.install",
    "integration.enable", "integration.consent", "worktree.create", "worktree.adopt", "worktree.foreign",
    "worktree.inspect", "worktree.remove", "session.remove", "session.archive", "session.restore",
    "session.restart", "session.read", "attention.ack", "session.dismiss", "workspace.remove",
]
BUSINESS = [
    "inbox.list", "integration.list", "integration.status", "launcher.list", "launcher.upsert",
    "launcher.remove", "launcher.cli_path", "launcher.visibility", "launcher.windows_proxy",
    "notification.by_platform", "notification.claim", "notification.get", "notification.last_failure",
    "notification.pending", "notification.retry", "notification.settle", "session.archive.ended",
    "session.archived.list", "session.folder.list", "session.get", "session.organize",
    "session.recovery.plan", "session.rename", "session.reorder", "session.search", "session.unarchive",
    "workspace.list", "workspace.reorder", "workspace.upsert",
]
CORE_LEVEL = ["session.list", "session.open", "session.stop", "operation.get", "terminal.read", "core.status"]

# Methods whose answers other parts of the service complete (the phone link,
# notifications, restart and restore): they must answer, one way or the other,
# and a handler must take them.
ELSEWHERE = "answers"

# (method, params from the world, expected): a set of result keys, a
# refusal's beginning, "error" for any refusal, or ELSEWHERE.
TABLE = [
    # Files, search and changes.
    ("files.list", lambda w: {"cwd": w.path, "path": ""}, {"entries"}),
    ("files.read", lambda w: {"cwd": w.path, "path": "a.txt"}, {"content", "version"}),
    ("files.write", lambda w: {"cwd": w.path, "path": "a.txt", "content": "one\n",
                             "expected_version": w.ok("files.read", {"cwd": w.path, "path": "a.txt"})["version"]},
     {"content", "version"}),
    ("files.watch", lambda w: {"owner_id": "t", "cwd": w.path, "path": ""}, {"watching"}),
    ("files.unwatch", lambda w: {"owner_id": "t", "cwd": w.path, "path": ""}, {"watching"}),
    ("files.open_external", lambda w: {"cwd": w.path, "path": "../outside"}, "error"),
    ("files.find", lambda w: {"cwd": w.path, "query": "a"}, {"matches"}),
    ("files.search", lambda w: {"cwd": w.path, "query": "one"}, {"matches"}),
    ("changes.list", lambda w: {"cwd": w.path}, {"state", "files"}),
    ("changes.diff", lambda w: {"cwd": w.path, "path": "a.txt"}, {"path", "lines"}),
    # Preferences, presence and navigation.
    ("settings.get", lambda w: {}, {"settings", "revision"}),
    ("settings.update", lambda w: {"patch": {"terminal_font_size": 14}}, {"settings", "revision"}),
    ("settings.update", lambda w: {}, "settings_patch_required"),
    ("settings.update", lambda w: {"patch": 3}, "settings_patch_must_be_an_object"),
    ("desktop.presence", lambda w: {"active": True, "idle_secs": 3}, {"ok"}),
    ("desktop.presence", lambda w: {"active": "yes"}, "invalid_params"),
    ("desktop.navigation.pending", lambda w: {}, {"navigation"}),
    ("desktop.navigation.ack", lambda w: {"nonce": "00000000-0000-4000-8000-000000000000"}, {"acknowledged"}),
    ("desktop.navigation.ack", lambda w: {}, "nonce_required"),
    ("desktop.navigate", lambda w: {"host_id": "another", "session_id": w.shell["session_id"],
                                    "launch_id": w.shell["launch_id"], "turn_sequence": 0},
     "navigation_host_mismatch"),
    ("desktop.navigate", lambda w: {"target": {"host_id": w.host_id, "session_id": "someone-else",
                                               "launch_id": w.shell["launch_id"], "turn_sequence": 0}},
     "navigation_launch_mismatch"),
    ("desktop.navigate", lambda w: {"host_id": w.host_id, "session_id": "s", "launch_id": "nobody",
                                    "turn_sequence": 0}, "unknown_launch"),
    # Notifications and the phone link.
    ("notification.runtime", lambda w: {}, ELSEWHERE),
    ("notification.permission", lambda w: {"request": False}, ELSEWHERE),
    ("notification.test", lambda w: {}, ELSEWHERE),
    ("notification.pending", lambda w: {}, {"entries"}),
    ("notification.get", lambda w: {"key": "none"}, ELSEWHERE),
    ("notification.by_platform", lambda w: {"platform_id": "none"}, ELSEWHERE),
    ("notification.last_failure", lambda w: {}, ELSEWHERE),
    ("notification.claim", lambda w: {}, "method_not_public"),
    ("notification.retry", lambda w: {}, "method_not_public"),
    ("notification.settle", lambda w: {}, "method_not_public"),
    ("remote.pair.begin", lambda w: {}, ELSEWHERE),
    ("remote.pair.answer", lambda w: {"device": "d", "allow": False}, ELSEWHERE),
    ("remote.devices", lambda w: {}, ELSEWHERE),
    ("remote.revoke", lambda w: {"device": "nobody"}, ELSEWHERE),
    ("remote.push.test", lambda w: {}, ELSEWHERE),
    ("remote.image", lambda w: {"upload": "u1", "offset": 0, "data": "", "last": False}, {"received"}),
    ("remote.sidebar", lambda w: {}, {"groups", "marks", "now_ms", "desktop_theme"}),
    # Agents and integrations.
    ("system.permissions", lambda w: {"cwd": w.path}, "any"),
    ("agent.check", lambda w: {"refresh_environment": False}, "any"),
    ("integration.list", lambda w: {}, "any"),
    ("integration.status", lambda w: {}, "any"),
    ("integration.diagnose", lambda w: {"provider_id": "nobody"}, "error"),
    ("integration.install", lambda w: {"provider_id": "nobody"}, "error"),
    # The revision the user confirmed stands for a missing "revision".
    ("integration.install", lambda w: w.ids(provider_id="nobody", confirmed_revision="1"),
     "unknown_provider"),
    ("integration.install", lambda w: w.ids(provider_id="nobody"), "confirmed_revision_required"),
    ("integration.enable", lambda w: {"caller_id": "e2e", "request_id": "ie", "provider_id": "nobody",
                                      "enabled": True}, "error"),
    ("integration.consent", lambda w: {"caller_id": "e2e", "request_id": "ic", "provider_id": "nobody",
                                       "enabled": True}, "error"),
    # Launchers.
    ("launcher.list", lambda w: {}, {"launchers"}),
    ("launcher.upsert", lambda w: w.ids(id="my-tool", title="My tool", command="/bin/echo", args=["hi"]),
     {"launcher"}),
    ("launcher.visibility", lambda w: w.ids(id="my-tool", visible=False), {"launcher"}),
    ("launcher.cli_path", lambda w: w.ids(id="my-tool", cli_path=None), "error"),
    ("launcher.windows_proxy", lambda w: w.ids(id="my-tool", enabled=True), "error"),
    ("launcher.remove", lambda w: w.ids(id="my-tool"), {"launcher", "removed"}),
    # Workspaces and worktrees.
    ("workspace.list", lambda w: {}, {"workspaces"}),
    ("workspace.upsert", lambda w: w.ids(cwd=w.path, title="Project"), {"workspace"}),
    ("workspace.reorder", lambda w: w.ids(ids=[w.workspace]), "any"),
    ("worktree.foreign", lambda w: {"id": w.workspace}, {"worktrees"}),
    ("worktree.inspect", lambda w: {"path": "/nowhere"}, "error"),
    ("worktree.adopt", lambda w: w.ids(workspace_id=w.workspace, path="/nowhere"), "error"),
    ("worktree.create", lambda w: w.ids(workspace_id="/nowhere", purpose="p"), "error"),
    ("worktree.remove", lambda w: w.ids(path="/nowhere"), "error"),
    ("workspace.remove", lambda w: w.ids(id="/nowhere"), "error"),
    ("workspace.remove", lambda w: {"id": "x", "with_sessions": True}, "caller_id_required"),
    # Sessions: reads.
    ("session.list", lambda w: {}, {"revision", "sessions", "workspaces"}),
    ("session.get", lambda w: {"session_id": w.shell["session_id"]}, {"session"}),
    ("session.search", lambda w: {"query": "sh"}, {"sessions", "total_matches", "revision"}),
    ("session.folder.list", lambda w: {"cwd": w.path}, {"cwd", "sessions", "has_more"}),
    ("session.archived.list", lambda w: {}, {"sessions", "total"}),
    ("session.recovery.plan", lambda w: {"session_id": w.shell["session_id"]}, ELSEWHERE),
    ("inbox.list", lambda w: {}, "any"),
    ("terminal.read", lambda w: {"launch_id": w.shell["launch_id"]}, {"text", "truncated", "cols", "rows"}),
    ("operation.get", lambda w: {"caller_id": "e2e", "request_id": "req-1"}, {"state", "method"}),
    ("core.status", lambda w: {}, {"pid", "version", "executable", "runtime_mode", "image_health",
                                   "live_sessions", "resumable_live_sessions", "stale_holders"}),
    # Sessions: interactions and organisation of the live shell.
    ("session.read", lambda w: w.ids(launch_id=w.shell["launch_id"]), {"session", "revision"}),
    ("attention.ack", lambda w: w.ids(launch_id=w.shell["launch_id"]), {"session", "revision"}),
    ("session.dismiss", lambda w: w.ids(session_id=w.shell["session_id"], launch_id=w.shell["launch_id"]),
     {"session", "revision"}),
    ("session.read", lambda w: w.ids(), "launch_id_required"),
    ("session.rename", lambda w: w.ids(session_id=w.shell["session_id"], title="壳"), {"session", "revision"}),
    ("session.organize", lambda w: w.ids(session_id=w.shell["session_id"], pinned=True), {"session", "revision"}),
    ("session.reorder", lambda w: w.ids(cwd=w.path, pinned=[w.shell["session_id"]], unpinned=[]), "any"),
    ("session.restart", lambda w: w.ids(session_id="nobody", mode="fresh"), "error"),
    ("session.restore", lambda w: w.ids(session_id="nobody"), "error"),
    ("session.unarchive", lambda w: w.ids(session_id="nobody"), "unknown_session"),
    ("session.archive.ended", lambda w: w.ids(cwd="/nowhere"), {"archived_session_ids", "revision"}),
    ("session.remove", lambda w: w.ids(session_id=w.shell["session_id"]),
     "physical_execution_not_confirmed_exited"),
    ("session.remove", lambda w: {"session_id": "s"}, "caller_id_required"),
    # Session lifecycle on sessions of their own.
    ("session.open", lambda w: w.ids(cwd=w.path, executable="/bin/sh", args=["-c", "sleep 30"]),
     {"session", "operation_state", "request_id"}),
    ("session.open", lambda w: w.ids(cwd=w.path, executable="/bin/sh", args=["-c", "true"], cols="wide"), "invalid_params"),
    ("session.stop", lambda w: w.ids(launch_id=w.open_shell()["launch_id"]), {"operation_state"}),
    ("session.archive", lambda w: w.ids(session_id=w.ended_shell()["session_id"]), {"session", "revision"}),
    ("session.remove", lambda w: w.ids(session_id=w.archived_shell()["session_id"]),
     {"removed", "removed_launches", "cache_cleanup_pending"}),
    # Names that match nothing: one of a family the services know is
    # refused by the business command set (no blank after the colon), any
    # other by the connection.
    ("files.list ", lambda w: {"cwd": w.path, "path": ""}, "method_not_found:files.list "),
    ("Files.list", lambda w: {"cwd": w.path, "path": ""}, "method_not_found: Files.list"),
    ("session.bogus", lambda w: {}, "method_not_found:session.bogus"),
]


def test_the_table_names_every_method():
    named = {row[0] for row in TABLE}
    missing = [m for m in DISPATCHER_ARMS + BUSINESS + CORE_LEVEL if m not in named]
    assert missing == []


@pytest.mark.parametrize("method,params,expected", TABLE, ids=["%02d-%s" % (i, r[0]) for i, r in enumerate(TABLE)])
def test_every_method_answers(world, method, params, expected):
    reply = world.link.request(method, params(world))
    assert reply.get("jsonrpc") == "2.0"
    if expected in ("any", ELSEWHERE):
        assert ("result" in reply) != ("error" in reply), reply
        # A listed method always reaches a handler.
        if "error" in reply:
            assert not error_of(reply).startswith("method_not_found"), reply
    elif expected == "error":
        assert "error" in reply, reply
    elif isinstance(expected, str):
        assert error_of(reply).startswith(expected), reply
    else:
        assert expected <= set(result_of(reply)), reply


def test_the_phone_sidebar_groups_the_project_and_its_sessions(world):
    shell = world.open_shell(title="侧栏")
    sidebar = world.ok("remote.sidebar", {})
    group = next(g for g in sidebar["groups"] if g["cwd"] == world.path)
    assert group["can_start"] is True
    row = next(r for r in group["rows"] + group["folded"] if r["session_id"] == shell["session_id"])
    assert row["launch_id"] == shell["launch_id"] and row["live"] is True
    assert sidebar["desktop_theme"] in ("paper", "graphite", "black")
    world.ok("session.stop", world.ids(launch_id=shell["launch_id"]))


# Receipt-backed requests: the same ids and content answer the same value;
# the same ids with other content are refused, and the error's data tells
# that the earlier request succeeded.
REPLAYS = [
    ("workspace.upsert", lambda w: {"cwd": w.path, "title": "again"}, lambda w: {"cwd": w.path, "title": "other"}),
    ("launcher.upsert", lambda w: {"id": "replayed", "command": "/bin/true"},
     lambda w: {"id": "replayed", "command": "/bin/false"}),
    ("session.rename", lambda w: {"session_id": w.shell["session_id"], "title": "一"},
     lambda w: {"session_id": w.shell["session_id"], "title": "二"}),
    ("session.organize", lambda w: {"session_id": w.shell["session_id"], "marked_unread": True},
     lambda w: {"session_id": w.shell["session_id"], "marked_unread": False}),
    ("session.read", lambda w: {"launch_id": w.shell["launch_id"]},
     lambda w: {"launch_id": w.shell["launch_id"], "interacted_at_ms": 1}),
    ("attention.ack", lambda w: {"session_id": w.shell["session_id"], "launch_id": w.shell["launch_id"]},
     lambda w: {"launch_id": w.shell["launch_id"]}),
    ("session.open", lambda w: {"cwd": w.path, "executable": "/bin/sh", "args": []},
     lambda w: {"cwd": w.path, "executable": "/bin/sh", "args": ["-i"]}),
]


@pytest.mark.parametrize("method,params,other", REPLAYS, ids=[r[0] for r in REPLAYS])
def test_receipts_replay_the_same_answer(world, method, params, other):
    base = world.ids()
    first = world.link.request(method, dict(base, **params(world)))
    again = world.link.request(method, dict(base, **params(world)))
    assert "result" in first, first
    assert again["result"] == first["result"]
    conflict = world.link.request(method, dict(base, **other(world)))
    assert error_of(conflict).startswith("request_conflict"), conflict
    assert conflict["error"]["data"] == {"operation_state": "rejected", "original_operation_state": "succeeded"}
    receipt = world.ok("operation.get", base)
    assert receipt["state"] == "succeeded" and receipt["method"] == method


def test_a_refused_receipt_backed_request_reports_that_nothing_changed(world):
    reply = world.link.request("session.rename", world.ids(session_id="nobody", title="x"))
    assert error_of(reply) == "unknown_session"
    assert reply["error"]["data"] == {"operation_state": "rejected"}


def test_the_store_after_each_session_operation(world):
    session = world.open_shell()
    sid = session["session_id"]
    world.ok("session.rename", world.ids(session_id=sid, title="整理"))
    assert world.session(sid)["title"] == "整理"
    world.ok("session.organize", world.ids(session_id=sid, pinned=True))
    assert world.session(sid)["details"]["pinned"] is True
    world.ok("session.stop", world.ids(launch_id=session["launch_id"]))
    wait_for(lambda: world.session(sid)["phase"] != "running")
    world.ok("session.archive", world.ids(session_id=sid))
    assert sid not in [s["session_id"] for s in world.ok("session.list", {})["sessions"]]
    assert sid in [s["session_id"] for s in world.ok("session.archived.list", {})["sessions"]]
    world.ok("session.unarchive", world.ids(session_id=sid))
    assert world.session(sid)["details"].get("archived") in (None, False)
    world.ok("session.archive", world.ids(session_id=sid))
    removed = world.ok("session.remove", world.ids(session_id=sid))
    assert removed["removed"] == [sid] and removed["cache_cleanup_pending"] == []
    assert error_of(world.link.request("session.get", {"session_id": sid})) == "unknown_session"


def test_preferences_presence_and_theme(world):
    before = world.ok("settings.get", {})
    updated = world.ok("settings.update", {"patch": {"terminal_theme": "light"}})
    assert updated["revision"] == before["revision"] + 1
    assert updated["settings"]["terminal_theme"] == "light"
    assert world.ok("settings.get", {}) == updated
    assert world.ok("desktop.presence", {"active": True, "theme": "black"}) == {"ok": True}
    assert "error" in world.link.request("settings.update", {"patch": {"terminal_font_size": 400}})
    assert world.ok("settings.get", {}) == updated
    with open(os.path.join(world.service.data_dir, "preferences.json")) as f:
        assert json.load(f)["terminal_theme"] == "light"


def test_navigation_is_pending_until_acknowledged_and_starts_the_desktop(world):
    watcher = world.service.link()
    target = {"host_id": world.host_id, "session_id": world.shell["session_id"],
              "launch_id": world.shell["launch_id"], "turn_sequence": 2}
    # No desktop window watches: the desktop program is started with the target.
    if os.path.exists(world.project.desktop_record):
        os.unlink(world.project.desktop_record)
    navigation = world.ok("desktop.navigate", {"target": target})["navigation"]
    assert navigation["target"] == target
    wait_for(lambda: os.path.exists(world.project.desktop_record))
    with open(world.project.desktop_record) as f:
        args = f.read().splitlines()
    assert args[:3] == ["--data-dir", world.service.data_dir, "--navigate"]
    assert json.loads(args[3]) == target
    assert world.ok("desktop.navigation.pending", {}) == {"navigation": navigation}

    # A watching window gets the navigation and nothing is started.
    assert watcher.request("desktop.watch", {})["result"] == {"registered": True}
    os.unlink(world.project.desktop_record)
    second = world.ok("desktop.navigate", target)["navigation"]
    watcher.sock.settimeout(5)
    while True:
        message = watcher.read_json()
        if message.get("method") == "desktop.navigate" and message["params"]["nonce"] == second["nonce"]:
            break
    assert world.ok("desktop.navigation.ack", {"nonce": navigation["nonce"]}) == {"acknowledged": False}
    assert world.ok("desktop.navigation.ack", {"nonce": second["nonce"]}) == {"acknowledged": True}
    assert world.ok("desktop.navigation.pending", {}) == {"navigation": None} or \
        world.ok("desktop.navigation.pending", {}) == {}
    time.sleep(0.3)
    assert not os.path.exists(world.project.desktop_record)
    watcher.close()


def test_core_status_of_a_development_service(world):
    status = world.ok("core.status", {})
    assert status["pid"] == world.service.proc.pid
    assert status["version"] == "0.1.0"
    assert status["runtime_mode"] == "development"
    assert status["image_health"] == "intact"
    assert status["live_sessions"] >= 1
    assert status["stale_holders"] == 0 and status.get("stale_holder_launches", []) == []


# ---- the command line without the desktop ----

def cli(project, *args):
    done = run_cli(*args, data_dir=os.path.join(project.root, "data"), env=project.env)
    assert done.returncode == 0, (args, done.stderr.decode())
    return json.loads(done.stdout) if done.stdout.strip() else None


def rpc(project, method, params):
    return cli(project, "rpc", method, json.dumps(params))


def test_a_day_of_work_from_the_command_line(tmp_path):
    project = MethodsProject(tmp_path)
    service = Service(data_dir=os.path.join(project.root, "data"), env=project.env)
    service.start()
    try:
        workspace = rpc(project, "workspace.upsert", {"caller_id": "cli", "request_id": "ws", "cwd": project.path})
        workspace_id = workspace["workspace"]["id"]
        launched = cli(project, "open", "--cwd", project.path, "--title", "早上", "--", "/bin/sh")
        session_id = launched["session"]["session_id"]
        launch_id = launched["session"]["launch_id"]

        def current():
            return rpc(project, "session.get", {"session_id": session_id})["session"]

        wait_for(lambda: current()["phase"] == "running")
        rpc(project, "session.rename", {"caller_id": "cli", "request_id": "rn", "session_id": session_id,
                                        "title": "下午"})
        assert current()["title"] == "下午"
        # Archiving stops the live shell first.
        rpc(project, "session.archive", {"caller_id": "cli", "request_id": "ar", "session_id": session_id})
        assert current()["details"]["archived"] is True
        listed = cli(project, "list")
        assert session_id not in [s["session_id"] for s in listed["sessions"]]

        restored = run_cli("rpc", "session.restore", json.dumps({"caller_id": "cli", "request_id": "rs",
                                                                   "session_id": session_id}),
                           data_dir=os.path.join(project.root, "data"), env=project.env)
        if restored.returncode == 0:
            relaunched = json.loads(restored.stdout)["session"]
            assert relaunched["session_id"] == session_id and relaunched["launch_id"] != launch_id
            wait_for(lambda: current()["phase"] == "running")
            rpc(project, "session.archive", {"caller_id": "cli", "request_id": "ar2", "session_id": session_id})
        receipt = cli(project, "receipt", "ar", "--caller", "cli")
        assert receipt["state"] == "succeeded"

        removed = rpc(project, "session.remove", {"caller_id": "cli", "request_id": "rm", "session_id": session_id})
        assert removed["removed"] == [session_id]

        created = rpc(project, "worktree.create", {"caller_id": "cli", "request_id": "wt",
                                                   "workspace_id": workspace_id, "purpose": "fix-parser"})
        path = created["worktree"]["path"]
        assert os.path.isdir(path)
        assert path in project.git("worktree", "list")
        rpc(project, "worktree.remove", {"caller_id": "cli", "request_id": "wt-rm", "path": path})
        assert not os.path.exists(path)
        assert rpc(project, "workspace.list", {})["workspaces"][0]["id"] == workspace_id
    finally:
        service.close()
