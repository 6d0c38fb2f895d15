"""Keeps every program the end-to-end tests start away from the user's own
files: a slow or unusual login shell, start-up files, settings and session
bus of the person running the tests must not change what the tests see.

At start the whole test process gets a private HOME, XDG folders and SHELL,
so fixtures shared by a module are covered too; each test then gets its own
inside its temporary folder. Tests that exercise the login-shell probe set
SHELL to a script of their own."""

import os
import shutil
import tempfile

import pytest

from service_harness import use_private_environment

_session_root = None


def pytest_configure(config):
    global _session_root
    _session_root = tempfile.mkdtemp(prefix="tarv-e2e-env-")
    use_private_environment(_session_root)


def pytest_unconfigure(config):
    if _session_root:
        shutil.rmtree(_session_root, ignore_errors=True)


@pytest.fixture(autouse=True)
def private_environment(tmp_path_factory, monkeypatch):
    """A private HOME, XDG folders and SHELL for this test, in a temporary
    folder of its own beside the test's `tmp_path`."""
    root = tmp_path_factory.mktemp("env")
    for name, value in use_private_environment(root, {}).items():
        monkeypatch.setenv(name, value)
    monkeypatch.delenv("DBUS_SESSION_BUS_ADDRESS", raising=False)
    return root
