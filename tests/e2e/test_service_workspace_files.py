"""A real service on a real git project: file access with edit versions and
change notifications, work-tree changes, worktrees with receipts, workspace
and session methods through the store, and one answer shape per method."""

import os
import time

import pytest

from service_harness import Project, Service, needs_core

pytestmark = needs_core


@pytest.fixture
def project(tmp_path):
    return Project(tmp_path)


@pytest.fixture
def served(project, tmp_path):
    s = Service(data_dir=os.path.join(str(tmp_path), "data"), env=project.env)
    s.start()
    link = s.link()
    yield s, link, project
    link.close()
    s.close()


def result_of(reply):
    assert "result" in reply, reply
    return reply["result"]


def error_of(reply):
    assert "error" in reply, reply
    return reply["error"]["message"]


def next_notification(link, method, timeout=5):
    link.sock.settimeout(timeout)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        message = link.read_json()
        if message.get("method") == method:
            return message["params"]
    raise TimeoutError(method)


def test_files_list_read_write_with_versions(served):
    _, link, project = served
    listing = result_of(link.request("files.list", {"cwd": project.path, "path": ""}))
    assert {e["name"] for e in listing["entries"]} >= {"a.txt", "src"}
    doc = result_of(link.request("files.read", {"cwd": project.path, "path": "a.txt"}))
    assert doc["content"] == "one\n" and doc["path"] == "a.txt"
    saved = result_of(link.request("files.write", {"cwd": project.path, "path": "a.txt", "content": "two\n",
                                                   "expected_version": doc["version"]}))
    assert saved["content"] == "two\n" and saved["version"] != doc["version"]
    with open(os.path.join(project.path, "a.txt")) as f:
        assert f.read() == "two\n"
    # A save from the stale version is a conflict and leaves the file alone.
    stale = error_of(link.request("files.write", {"cwd": project.path, "path": "a.txt", "content": "three\n",
                                                  "expected_version": doc["version"]}))
    assert stale.startswith("file_conflict")
    with open(os.path.join(project.path, "a.txt")) as f:
        assert f.read() == "two\n"
    # A path that leaves the project through a link is refused.
    os.symlink("/etc", os.path.join(project.path, "out"))
    assert "error" in link.request("files.read", {"cwd": project.path, "path": "out/passwd"})


def test_a_change_on_disk_is_notified(served):
    _, link, project = served
    assert result_of(link.request("files.watch", {"owner_id": "w1", "cwd": project.path, "path": ""})) == {
        "watching": True}
    project.write("new.txt", "fresh\n")
    change = next_notification(link, "files.changed")
    assert change["cwd"] == os.path.realpath(project.path) and change["revision"] >= 1
    assert result_of(link.request("files.unwatch", {"owner_id": "w1", "cwd": project.path, "path": ""})) == {
        "watching": False}


def test_work_tree_changes_and_diff(served):
    _, link, project = served
    project.write("a.txt", "one\nmore\n")
    project.write("b.txt", "new file\n")
    changes = result_of(link.request("changes.list", {"cwd": project.path}))
    kinds = {f["path"]: f["kind"] for f in changes["files"]}
    assert kinds == {"a.txt": "modified", "b.txt": "added"}
    assert changes["branch"] == "main" and changes["no_commits"] is False
    diff = result_of(link.request("changes.diff", {"cwd": project.path, "path": "a.txt"}))
    assert [(l["kind"], l["text"]) for l in diff["lines"] if l["kind"] != "hunk"] == [("context", "one"), ("added", "more")]
    # A turn name that is no launch id never reaches a ref name.
    assert result_of(link.request("changes.list", {"cwd": project.path, "turn": "../../x"}))["state"] == "no_turn"
    # A base that looks like an option never reaches git.
    assert "error" in link.request("changes.list", {"cwd": project.path, "against": "--output=/tmp/x"})


def make_workspace(link, project, request_id="ws-1"):
    saved = result_of(link.request("workspace.upsert", {"caller_id": "e2e", "request_id": request_id,
                                                        "cwd": project.path}))
    return saved["workspace"]["id"]


def test_worktree_created_and_removed_with_receipts(served):
    _, link, project = served
    project.write(".gitignore", ".env\n")
    project.write(".env", "TOKEN=local\n")
    project.git("add", ".gitignore")
    project.git("commit", "-q", "-m", "ignore")
    workspace = make_workspace(link, project)
    create = {"caller_id": "e2e", "request_id": "wt-1", "workspace_id": workspace, "purpose": "try things"}
    created = result_of(link.request("worktree.create", create))
    path = created["worktree"]["path"]
    assert created["worktree"]["branch"] == "tarv/try-things" and created["copied"] == [".env"]
    assert path.startswith(os.path.join(project.home, "TARV-worktrees"))
    assert os.path.isfile(os.path.join(path, "a.txt"))
    # The replay answers the same without running git again.
    assert result_of(link.request("worktree.create", create)) == created
    listed = project.git("worktree", "list", "--porcelain")
    assert listed.count("worktree ") == 2
    assert error_of(link.request("worktree.create", dict(create, purpose="other"))).startswith("request_conflict")
    state = result_of(link.request("worktree.inspect", {"path": path}))
    assert state == {"exists": True, "uncommitted": 0, "unmerged": 0, "merged": True, "live_sessions": 0}
    assert result_of(link.request("worktree.foreign", {"id": workspace})) == {"worktrees": []}

    with open(os.path.join(path, "scratch.txt"), "w") as f:
        f.write("draft\n")
    assert result_of(link.request("worktree.inspect", {"path": path}))["uncommitted"] == 1
    remove = {"caller_id": "e2e", "request_id": "wt-2", "path": path, "delete_branch": True}
    removed = result_of(link.request("worktree.remove", remove))
    assert removed["applied"] is True and not os.path.exists(path)
    assert "tarv/try-things" not in project.git("branch", "--list")
    assert result_of(link.request("worktree.remove", remove)) == removed
    assert "error" in link.request("worktree.inspect", {"path": path})


def test_a_git_worktree_made_elsewhere_is_foreign_until_adopted(served):
    _, link, project = served
    workspace = make_workspace(link, project)
    outside = os.path.join(project.root, "side")
    project.git("worktree", "add", "-q", "-b", "side", outside)
    foreign = result_of(link.request("worktree.foreign", {"id": workspace}))["worktrees"]
    assert [os.path.realpath(w["path"]) for w in foreign] == [os.path.realpath(outside)]
    adopt = {"caller_id": "e2e", "request_id": "ad-1", "workspace_id": workspace, "path": outside}
    adopted = result_of(link.request("worktree.adopt", adopt))
    assert adopted["worktree"]["branch"] == "side"
    assert result_of(link.request("worktree.adopt", adopt)) == adopted
    assert result_of(link.request("worktree.foreign", {"id": workspace})) == {"worktrees": []}


def test_workspace_upsert_list_remove(served):
    _, link, project = served
    workspace = make_workspace(link, project)
    listed = result_of(link.request("workspace.list", {}))["workspaces"]
    assert [w["id"] for w in listed] == [workspace]
    assert result_of(link.request("workspace.remove", {"caller_id": "e2e", "request_id": "rm-1",
                                                       "id": workspace}))["applied"] is True
    assert result_of(link.request("workspace.list", {}))["workspaces"] == []
    # Removal with its sessions goes through the service's own steps.
    workspace = make_workspace(link, project, "ws-2")
    removed = result_of(link.request("workspace.remove", {"caller_id": "e2e", "request_id": "rm-2", "id": workspace,
                                                          "with_sessions": True}))
    assert removed["applied"] is True
    assert result_of(link.request("workspace.list", {}))["workspaces"] == []


def test_session_rename_archive_remove_on_a_recorded_session(served):
    service, link, project = served
    make_workspace(link, project)
    # A live shell: archiving stops it.
    link.request("session.open", {"caller_id": "e2e", "request_id": "open-1", "cwd": project.path,
                                  "executable": "/bin/sh", "args": []})
    sessions = result_of(link.request("session.list", {}))["sessions"]
    assert len(sessions) == 1
    session_id, launch_id = sessions[0]["session_id"], sessions[0]["launch_id"]
    renamed = result_of(link.request("session.rename", {"caller_id": "e2e", "request_id": "rn-1",
                                                        "session_id": session_id, "title": "改名"}))
    assert renamed["session"]["title"] == "改名"
    found = result_of(link.request("session.search", {"query": "改名"}))
    assert [s["session_id"] for s in found["sessions"]] == [session_id]
    # A session whose launch may still run is not removed.
    assert error_of(link.request("session.remove", {"caller_id": "e2e", "request_id": "rm-0",
                                                    "session_id": session_id})) == "physical_execution_not_confirmed_exited"
    archive = {"caller_id": "e2e", "request_id": "ar-1", "session_id": session_id, "expected_launch_id": launch_id}
    archived = result_of(link.request("session.archive", archive))
    assert archived["session"]["session_id"] == session_id
    assert result_of(link.request("session.archive", archive)) == archived
    assert [s["session_id"] for s in result_of(link.request("session.archived.list", {}))["sessions"]] == [session_id]
    assert error_of(link.request("session.archive", {"caller_id": "e2e", "request_id": "ar-2",
                                                     "session_id": session_id,
                                                     "expected_launch_id": "other"})) == "stale_session_launch"
    # Removal deletes the ended launch's holder files too.
    key = launch_id.replace("-", "")[:12]
    leftovers = [os.path.join(service.data_dir, "h-%s%s" % (key, ext)) for ext in (".log", ".vt", ".exit.json")]
    assert all(os.path.exists(p) for p in leftovers)
    removed = result_of(link.request("session.remove", {"caller_id": "e2e", "request_id": "rm-1",
                                                        "session_id": session_id}))
    assert removed["removed"] == [session_id] and removed["cache_cleanup_pending"] == []
    assert not any(os.path.exists(p) for p in leftovers)
    assert result_of(link.request("session.list", {}))["sessions"] == []


# Every wired arm with minimal params: the answer's keys, or the refusal's
# beginning.
ARMS = [
    ("files.list", lambda p: {"cwd": p.path, "path": ""}, {"workspace", "entries", "truncated", "revision"}),
    ("files.read", lambda p: {"cwd": p.path, "path": "a.txt"}, {"content", "version", "path"}),
    ("files.read", lambda p: {"cwd": p.path, "path": "../x"}, "error"),
    ("files.watch", lambda p: {"owner_id": "t", "cwd": p.path, "path": "src"}, {"watching"}),
    ("files.unwatch", lambda p: {"owner_id": "t", "cwd": p.path, "path": "src"}, {"watching"}),
    ("files.find", lambda p: {"cwd": p.path, "query": "lib"}, {"workspace", "matches", "truncated"}),
    ("files.search", lambda p: {"cwd": p.path, "query": "beta"}, {"workspace", "matches", "searched"}),
    ("files.Find", lambda p: {"cwd": p.path, "query": "lib"}, "method_not_found"),
    ("files.bogus", lambda p: {"cwd": p.path}, "method_not_found"),
    ("changes.list", lambda p: {"cwd": p.path}, {"state", "files", "branch"}),
    ("changes.diff", lambda p: {"cwd": p.path, "path": "a.txt"}, {"path", "binary", "lines"}),
    ("remote.image", lambda p: {"upload": "u1", "offset": 0, "data": "", "last": False}, {"received"}),
    ("worktree.inspect", lambda p: {"path": "/nowhere"}, "error"),
    ("worktree.remove", lambda p: {"path": "/nowhere"}, "error"),
    ("worktree.create", lambda p: {"caller_id": "t", "request_id": "x", "workspace_id": "/nowhere",
                                   "purpose": "p"}, "error"),
    ("workspace.list", lambda p: {}, {"workspaces"}),
    ("session.search", lambda p: {"query": "x"}, {"sessions", "total_matches", "revision"}),
    ("session.archived.list", lambda p: {}, {"sessions", "total"}),
    ("launcher.list", lambda p: {}, {"launchers"}),
    ("inbox.list", lambda p: {}, "any"),
    ("session.remove", lambda p: {"session_id": "s"}, "caller_id_required"),
    ("session.archive", lambda p: {"caller_id": "t", "request_id": "a"}, "session_id_required"),
    ("session.restore", lambda p: {"request_id": "a", "session_id": "s"}, "caller_id_required"),
    ("session.restore", lambda p: {"caller_id": "t", "request_id": "a", "session_id": "nobody"}, "error"),
    ("workspace.remove", lambda p: {"id": "x", "with_sessions": True}, "caller_id_required"),
    ("nothing.here", lambda p: {}, "method_not_found"),
]


@pytest.mark.parametrize("method,params,expected", ARMS, ids=[a[0] + str(i) for i, a in enumerate(ARMS)])
def test_every_arm_answers(served, method, params, expected):
    _, link, project = served
    reply = link.request(method, params(project))
    if expected == "any":
        assert "result" in reply or "error" in reply
    elif expected == "error":
        assert "error" in reply, reply
    elif isinstance(expected, str):
        assert error_of(reply).startswith(expected), reply
    else:
        assert expected <= set(result_of(reply)), reply


def test_a_file_whose_name_is_not_utf8_is_listed_read_and_written_by_its_listed_path(served):
    _, link, project = served
    folder = os.path.join(project.path.encode(), b"d\xe9j\xe0")
    os.mkdir(folder)
    with open(os.path.join(folder, b"caf\xe9.txt"), "wb") as f:
        f.write(b"latin-1 name\n")
    # Two names that read the same once their bad bytes are replaced.
    for name in (b"twin\xfe", b"twin\xff"):
        with open(os.path.join(project.path.encode(), name), "wb") as f:
            f.write(name)

    top = result_of(link.request("files.list", {"cwd": project.path, "path": ""}))
    folder_entry = [e for e in top["entries"] if e["name"].startswith("d") and e["is_dir"]
                    and "\ufffd" in e["name"]][0]
    inner = result_of(link.request("files.list", {"cwd": project.path, "path": folder_entry["path"]}))
    (entry,) = inner["entries"]
    assert entry["name"] == "caf\ufffd.txt"
    doc = result_of(link.request("files.read", {"cwd": project.path, "path": entry["path"]}))
    assert doc["content"] == "latin-1 name\n"
    saved = result_of(link.request("files.write", {"cwd": project.path, "path": entry["path"],
                                                   "content": "saved\n", "expected_version": doc["version"]}))
    assert saved["content"] == "saved\n"
    # The file itself was written, under its own name; nothing new was made.
    assert os.listdir(folder) == [b"caf\xe9.txt"]
    with open(os.path.join(folder, b"caf\xe9.txt"), "rb") as f:
        assert f.read() == b"saved\n"

    # A replaced name that stands for more than one file opens none of them.
    twins = [e for e in top["entries"] if e["name"] == "twin\ufffd"]
    assert len(twins) == 2
    assert "error" in link.request("files.read", {"cwd": project.path, "path": twins[0]["path"]})
