"""Hostile files in the data directory: every file the service and the
window read from it, replaced by something malformed, of the wrong types,
deeply nested, oversized, a folder, a FIFO, a link to elsewhere, or left
writable by everyone. Each program starts, or refuses at once with its
reason; nothing outside the data directory is written, and no file of the
user's is lost without a copy kept beside it."""

import base64
import json
import os
import signal
import stat
import subprocess
import time

import pytest

from service_harness import CORE, Link, needs_core, run_cli

pytestmark = needs_core

DESKTOP = os.environ.get("TARV_DESKTOP", "")

# Far above any start; a program still undecided by then hangs.
HANG = 30


def key_line():
    return base64.b64encode(os.urandom(32)) + b"\n"


# name: (valid bytes, bytes of the wrong types, size cap)
SERVICE_FILES = {
    "preferences.json": (b'{"terminal_theme":"dark"}', b'{"terminal_theme":5}', 256 * 1024),
    "remote/host.key": (None, b"[1, 2]\n", 4096),
    "remote/devices.json": (b'{"devices":[]}', b'{"devices":7}', 1024 * 1024),
    "pending-navigation.json": (
        b'{"nonce":"n","target":{"host_id":"H","session_id":"S","launch_id":"L",'
        b'"turn_sequence":1}}', b'{"nonce":5,"target":[]}', 64 * 1024),
}

WINDOW_FILES = {
    "desktop-view.json": (b'{"cwd":"/tmp"}', b'{"cwd":5}', 1024 * 1024),
    "desktop-keys.json": (b'{"new-session":["cmd-shift-y"]}', b'{"new-session":"y"}', 64 * 1024),
    # A place that fits the offscreen platform's 800x600 screen: one that
    # does not is fitted to the screen, and the fitted place is saved.
    "desktop-window.json": (b'{"state":"windowed","bounds":[0,0,640,480]}',
                            b'{"state":7,"bounds":"x"}', 16 * 1024),
    "desktop-snippets.json": (b'{"snippets":[]}', b'{"snippets":{}}', 8 * 1024 * 1024),
    "updates.json": (b'{"auto":true}', b'{"auto":"yes"}', 16 * 1024),
}

CASES = ["valid", "mode 0666", "malformed", "wrong types", "deep nesting", "oversized",
         "folder", "fifo", "link to elsewhere"]


def plant(path, case, valid, wrong, cap, elsewhere):
    """Puts the hostile entry at `path`; the bytes the user had there (None
    for a folder or FIFO)."""
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    data = {
        "valid": valid, "mode 0666": valid, "malformed": b'{"oops": ',
        "wrong types": wrong, "deep nesting": b"[" * 100000 + b"]" * 100000,
        "oversized": b" " * (cap + 1) + valid,
    }.get(case)
    if case == "folder":
        os.mkdir(path)
        return None
    if case == "fifo":
        os.mkfifo(path, 0o600)
        return None
    if case == "link to elsewhere":
        target = os.path.join(elsewhere, "theirs")
        with open(target, "wb") as f:
            f.write(valid)
        os.symlink(target, path)
        return None
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o666 if case == "mode 0666" else 0o600)
    return data


def kept_beside(path):
    """The bytes of the ".damaged" copies beside `path`."""
    folder, name = os.path.split(path)
    out = []
    for entry in os.listdir(folder):
        if entry.startswith(name + ".") and entry.endswith((".damaged", ".corrupt")):
            full = os.path.join(folder, entry)
            if os.path.isfile(full) and not os.path.islink(full):
                with open(full, "rb") as f:
                    out.append(f.read())
    return out


def not_lost(path, had):
    """What the user had at `path` is still there, or kept beside it."""
    if had is None:
        return True
    if os.path.isfile(path) and not os.path.islink(path):
        with open(path, "rb") as f:
            if f.read() == had:
                return True
    return had in kept_beside(path)


def elsewhere_untouched(elsewhere, valid):
    entries = os.listdir(elsewhere)
    if entries == []:
        return True
    with open(os.path.join(elsewhere, "theirs"), "rb") as f:
        return entries == ["theirs"] and f.read() == valid


def answers(data_dir):
    try:
        link = Link(data_dir, timeout=2)
        link.hello()
        link.close()
        return True
    except (OSError, EOFError):
        return False


def stop_service(data_dir):
    link = Link(data_dir, timeout=3)
    link.hello()
    link.request("core.shutdown", {"stop_sessions": False})
    link.close()


# (file, case) -> the start of the reason the service refuses with; absent:
# the service starts. An unusable "preferences.json" is moved aside and the
# defaults used (the copy beside it is checked as for every other file).
SERVICE_REFUSALS = {
    **{("remote/host.key", c): "remote host key unreadable"
       for c in ("malformed", "wrong types", "deep nesting", "oversized", "folder", "fifo",
                 "link to elsewhere")},
}


@pytest.mark.parametrize("name", sorted(SERVICE_FILES))
def test_the_service_starts_or_refuses_with_its_reason(tmp_path, name):
    valid, wrong, cap = SERVICE_FILES[name]
    for case in CASES:
        root = tmp_path / case.replace(" ", "-")
        data, elsewhere = root / "data", root / "elsewhere"
        os.makedirs(data, mode=0o700)
        os.chmod(data, 0o700)
        os.makedirs(elsewhere)
        mine = valid if valid is not None else key_line()
        path = os.path.join(data, name)
        had = plant(path, case, mine, wrong, cap, str(elsewhere))
        started = time.monotonic()
        with open(root / "serve.log", "wb") as log:
            proc = subprocess.Popen([CORE, "serve", "--data-dir", str(data)],
                                    stdout=subprocess.DEVNULL, stderr=log)
        try:
            deadline = started + HANG
            while proc.poll() is None and not answers(str(data)) and time.monotonic() < deadline:
                time.sleep(0.02)
            took = time.monotonic() - started
            refusal = SERVICE_REFUSALS.get((name, case))
            log_text = (root / "serve.log").read_bytes().decode(errors="replace")
            if refusal is None:
                assert proc.poll() is None, (case, log_text)
                assert answers(str(data)), (case, log_text)
                stop_service(str(data))
                proc.wait(timeout=HANG)
            else:
                proc.wait(timeout=HANG)
                assert proc.returncode == 1, (case, log_text)
                assert ("Error: " + refusal) in log_text, (case, log_text)
            assert took < HANG, case
            print("%s %s: %s in %.2f s" % (name, case, refusal or "started", took))
        finally:
            if proc.poll() is None:
                proc.send_signal(signal.SIGKILL)
                proc.wait()
        if name == "preferences.json" and case in ("valid", "mode 0666"):
            # The service adds its one-time defaults: the user's own value stays.
            with open(path, "rb") as f:
                assert json.load(f)["terminal_theme"] == "dark", case
        else:
            assert not_lost(path, had), case
        assert elsewhere_untouched(str(elsewhere), mine), case
        if os.path.lexists(path) and case == "link to elsewhere":
            assert os.path.islink(path), case


needs_desktop = pytest.mark.skipif(not DESKTOP or not os.path.exists(DESKTOP),
                                   reason="TARV_DESKTOP is not set to the tarv binary")


@needs_desktop
@pytest.mark.parametrize("case", CASES)
def test_the_window_starts_with_every_file_of_its_own_hostile(tmp_path, case):
    """All of the window's files at once: the window gets as far as
    showing its list from its service, keeps running, and says in one line
    for each file what it set aside."""
    data, elsewhere = tmp_path / "data", tmp_path / "elsewhere"
    os.makedirs(data, mode=0o700)
    os.chmod(data, 0o700)
    os.makedirs(elsewhere)
    had = {}
    for name, (valid, wrong, cap) in WINDOW_FILES.items():
        folder = elsewhere / name
        os.makedirs(folder)
        had[name] = plant(str(data / name), case, valid, wrong, cap, str(folder))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TARV_DATA_DIR=str(data))
    started = time.monotonic()
    with open(tmp_path / "window.log", "wb") as log:
        window = subprocess.Popen([DESKTOP, "--data-dir", str(data)], stdout=subprocess.DEVNULL,
                                  stderr=log, env=env)
    expected = ["tarv: %s not used: " % name for name in WINDOW_FILES] \
        if case not in ("valid", "mode 0666") else []

    def said_all():
        text = (tmp_path / "window.log").read_bytes().decode(errors="replace")
        return all(line in text for line in expected)

    try:
        # The service may answer before the window has read its own files
        # (its connection is begun first): what it says of them is waited for.
        deadline = started + HANG
        while window.poll() is None and not (answers(str(data)) and said_all()) and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        took = time.monotonic() - started
        log_text = (tmp_path / "window.log").read_bytes().decode(errors="replace")
        assert window.poll() is None, log_text
        assert answers(str(data)), log_text
        print("window with %s files: shown in %.2f s" % (case, took))
        for name, (valid, _, _) in WINDOW_FILES.items():
            path = str(data / name)
            said = "tarv: %s not used: " % name in log_text
            assert said == (case not in ("valid", "mode 0666")), (name, log_text)
            assert not_lost(path, had[name]), name
            assert elsewhere_untouched(str(elsewhere / name), valid), name
    finally:
        if window.poll() is None:
            window.send_signal(signal.SIGKILL)
            window.wait()
        if answers(str(data)):
            stop_service(str(data))
