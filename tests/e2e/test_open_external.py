"""Opening a project file in an external editor from a real service: the
user's `external_editor` preference is the editor when the request names
none, and editors start under the login shell's environment, so an editor
that only the login shell's PATH reaches is found and sees the variables
the login shell set."""

import os
import tempfile
import time

import pytest

from service_harness import Service, needs_core, remove_tree

pytestmark = needs_core

LOGIN_SHELL = """#!/bin/sh
# The test's login shell: what a user's profile would add, then the command.
PATH="{bin}:$PATH"
SSL_CERT_DIR=/from/the/login/shell
export PATH SSL_CERT_DIR
exec /bin/sh -c "$2"
"""

# Records the variable the login shell set and its arguments, one a line.
EDITOR = """#!/bin/sh
{{ echo "$SSL_CERT_DIR"; for a in "$@"; do echo "$a"; done; }} > "{record}.tmp"
mv "{record}.tmp" "{record}"
"""


def executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o700)


class World:
    def __init__(self, root):
        self.root = root
        home = os.path.join(root, "home")
        self.bin = os.path.join(root, "login-bin")
        self.project = os.path.join(root, "project")
        for d in (home, self.bin, self.project):
            os.makedirs(d)
        with open(os.path.join(self.project, "a.txt"), "w") as f:
            f.write("alpha\n")
        self.record = os.path.join(root, "editor-record")
        self.editor = os.path.join(root, "editor.sh")
        executable(self.editor, EDITOR.format(record=self.record))
        # "code" is only on the login shell's PATH.
        executable(os.path.join(self.bin, "code"), EDITOR.format(record=self.record))
        shell = os.path.join(root, "login-shell")
        executable(shell, LOGIN_SHELL.format(bin=self.bin))
        env = {k: v for k, v in os.environ.items() if k != "SSL_CERT_DIR"}
        env.update(HOME=home, SHELL=shell, PATH="/usr/bin:/bin",
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"))
        self.service = Service(data_dir=os.path.join(root, "data"), env=env).start()
        self.link = self.service.link()

    def opened(self, **params):
        if os.path.exists(self.record):
            os.remove(self.record)
        reply = self.link.request("files.open_external", dict(cwd=self.project, path="a.txt", **params))
        assert reply.get("result") == {"opened": True}, reply
        deadline = time.monotonic() + 15
        while not os.path.exists(self.record):
            assert time.monotonic() < deadline, "the editor did not run"
            time.sleep(0.05)
        with open(self.record) as f:
            return f.read().splitlines()

    def close(self):
        self.link.close()
        self.service.close()


@pytest.fixture
def world():
    root = tempfile.mkdtemp(prefix="tarv-e2e-open-")
    w = World(root)
    yield w
    w.close()
    remove_tree(root)


def test_the_editor_preference_opens_files_under_the_login_environment(world):
    saved = world.link.request("settings.update", {"patch": {
        "external_editor": {"executable": world.editor, "args": ["--goto", "{path}:3"]}}})
    assert "result" in saved, saved
    target = os.path.join(world.project, "a.txt")
    assert world.opened() == ["/from/the/login/shell", "--goto", target + ":3"]


def test_a_named_editor_is_found_on_the_login_shells_path(world):
    target = os.path.join(world.project, "a.txt")
    assert world.opened(editor="code") == ["/from/the/login/shell", target]
