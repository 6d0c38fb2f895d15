"""Turn snapshot stores left by an older service, repaired when a service
starts: stores readable by others are narrowed to their owner, and a store
whose snapshots copied the data directory (a session in the home folder,
which holds it) is removed with its copies of the service's keys."""

import os
import stat
import subprocess
import tempfile
import time

import pytest

from service_harness import Service, needs_core, remove_tree

pytestmark = needs_core


def git(store, work_tree, *args):
    env = dict(os.environ, GIT_DIR=os.path.join(store, "git"), GIT_INDEX_FILE=os.path.join(store, "index"),
               GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL="/dev/null",
               GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid", GIT_COMMITTER_NAME="t",
               GIT_COMMITTER_EMAIL="t@example.invalid")
    if work_tree is not None:
        env["GIT_WORK_TREE"] = work_tree
    return subprocess.run(["git", *args], cwd=work_tree or store, env=env, check=True, capture_output=True,
                          timeout=20).stdout.decode().strip()


def old_store(snapshots, name, folder, step):
    """A store as an older service made it: every file of `folder`
    captured under refs/tarv/<step>/end, readable by everyone."""
    store = os.path.join(snapshots, name)
    os.makedirs(store)
    git(store, None, "init", "-q", "--bare", os.path.join(store, "git"))
    git(store, folder, "add", "-A", ".")
    tree = git(store, folder, "write-tree")
    commit = git(store, folder, "commit-tree", tree, "-m", "old")
    git(store, folder, "update-ref", "refs/tarv/%s/end" % step, commit)
    with open(os.path.join(store, "project"), "w") as f:
        f.write(folder)
    return store


def shared(root):
    """Everything below `root` that its group or others may use."""
    wide = []
    for base, dirs, files in os.walk(root):
        if base == root and os.lstat(base).st_mode & 0o077:
            wide.append(base)
        for n in dirs + files:
            p = os.path.join(base, n)
            mode = os.lstat(p).st_mode
            if not stat.S_ISLNK(mode) and mode & 0o077:
                wide.append(p)
    return wide


@pytest.fixture
def root():
    path = tempfile.mkdtemp(prefix="tarv-e2e-snapshots-")
    yield path
    remove_tree(path)


def test_a_starting_service_repairs_the_stores_an_older_one_left(root):
    home = os.path.join(root, "home")
    data = os.path.join(home, ".local", "share", "TARV-Velm")
    os.makedirs(os.path.dirname(data))
    os.mkdir(data, 0o700)
    # What the older service's data directory held when the home folder
    # was captured.
    secret = os.path.join(data, "holder-token")
    with open(secret, "w") as f:
        f.write("a holder's auth token\n")
    os.chmod(secret, 0o600)
    with open(os.path.join(home, "notes.txt"), "w") as f:
        f.write("notes\n")
    project = os.path.join(root, "project")
    os.makedirs(project)
    with open(os.path.join(project, "a.txt"), "w") as f:
        f.write("a\n")

    snapshots = os.path.join(data, "snapshots")
    os.makedirs(snapshots)
    leaky = old_store(snapshots, "a" * 24, home, "L1")
    kept = old_store(snapshots, "b" * 24, project, "L2")
    assert "holder-token" in git(leaky, home, "ls-tree", "-r", "--name-only", "refs/tarv/L1/end")
    for base, dirs, files in os.walk(snapshots):
        for n in dirs:
            os.chmod(os.path.join(base, n), 0o755)
        for n in files:
            os.chmod(os.path.join(base, n), 0o644)
    os.chmod(snapshots, 0o755)

    env = dict(os.environ, HOME=home, SHELL="/bin/sh",
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"))
    service = Service(data_dir=data, env=env).start()
    try:
        deadline = time.monotonic() + 15
        while os.path.exists(leaky) or shared(snapshots):
            assert time.monotonic() < deadline, (os.path.exists(leaky), shared(snapshots))
            time.sleep(0.05)
        assert os.path.isdir(kept)
        assert git(kept, project, "ls-tree", "-r", "--name-only", "refs/tarv/L2/end") == "a.txt"
    finally:
        service.close()
