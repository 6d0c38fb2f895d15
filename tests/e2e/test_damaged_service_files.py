"""The service's own files damaged or replaced before it starts: a
"preferences.json" that is a folder, a FIFO, a link, truncated, of the wrong
type or of 100 MB, and a damaged list of paired phones. The service starts,
moves the file aside as ".damaged" with a time stamp, and reports it in
"core.status" (which the window words once); the members of a damaged
"preferences.json" that still read keep their values, and a member it does
not know is kept and ignored."""

import json
import os

import pytest

from service_harness import Service, needs_core

pytestmark = needs_core


def put(path, text):
    with open(path, "w") as f:
        f.write(text)


def make_folder(path):
    os.mkdir(path)
    put(os.path.join(path, "inside"), "x")


def make_fifo(path):
    os.mkfifo(path, 0o600)


def make_link(path):
    put(path + ".target", "{}")
    os.symlink(path + ".target", path)


def make_huge(path):
    with open(path, "w") as f:
        f.write("{}")
        f.truncate(100 * 1024 * 1024)


PREFERENCES = {
    "a folder": (make_folder, "not_a_regular_file: a directory"),
    "a FIFO": (make_fifo, "not_a_regular_file: a FIFO"),
    "a link": (make_link, "not_a_regular_file: a symbolic link"),
    "100 MB": (make_huge, "file_too_large"),
    "truncated": (lambda p: put(p, '{\n  "revision": 3,\n  "keep_aw'), "invalid_preferences"),
    "a wrong type": (lambda p: put(p, '{"keep_awake": "yes"}'), "invalid_preferences"),
}


def started(tmp_path, prepare):
    data = tmp_path / "data"
    data.mkdir(mode=0o700)
    prepare(str(data))
    service = Service(str(data))
    service.start()
    return service


@pytest.mark.parametrize("case", sorted(PREFERENCES))
def test_an_unusable_preferences_file_is_moved_aside_and_the_service_runs_on_defaults(tmp_path, case):
    make, reason = PREFERENCES[case]
    service = started(tmp_path, lambda d: make(os.path.join(d, "preferences.json")))
    try:
        link = service.link()
        status = link.request("core.status", {})["result"]
        moved = status.get("set_aside_files", [])
        assert [m["file"] for m in moved] == ["preferences.json"], status
        assert reason in moved[0]["reason"], moved
        kept = moved[0]["kept_as"]
        assert kept.startswith("preferences.json.") and kept.endswith(".damaged"), kept
        assert os.path.lexists(os.path.join(service.data_dir, kept))
        settings = link.request("settings.get", {})["result"]
        assert settings["settings"]["keep_awake"] is True, settings
        # Writing starts afresh at the name.
        updated = link.request("settings.update", {"patch": {"keep_awake": False}})
        assert "result" in updated, updated
        assert os.path.isfile(os.path.join(service.data_dir, "preferences.json"))
        link.close()
    finally:
        service.close()


DAMAGED_MEMBERS = {
    "a wrong-typed size": ({"terminal_font_size": "big", "terminal_theme": "dark",
                            "sidebar_width": 300, "keep_awake": False},
                           {"terminal_font_size": 13, "terminal_theme": "dark",
                            "sidebar_width": 300, "keep_awake": False}),
    "an unknown theme": ({"terminal_font_size": 18, "terminal_theme": "pink",
                          "sidebar_width": 240},
                         {"terminal_font_size": 18, "terminal_theme": "system",
                          "sidebar_width": 240, "keep_awake": True}),
}


@pytest.mark.parametrize("case", sorted(DAMAGED_MEMBERS))
def test_one_bad_member_costs_only_itself(tmp_path, case):
    stored, expected = DAMAGED_MEMBERS[case]
    service = started(tmp_path, lambda d: put(os.path.join(d, "preferences.json"),
                                              json.dumps(stored)))
    try:
        link = service.link()
        status = link.request("core.status", {})["result"]
        moved = status.get("set_aside_files", [])
        assert [m["file"] for m in moved] == ["preferences.json"], status
        assert "invalid_preferences" in moved[0]["reason"], moved
        with open(os.path.join(service.data_dir, moved[0]["kept_as"])) as f:
            assert json.load(f) == stored
        settings = link.request("settings.get", {})["result"]["settings"]
        for key, value in expected.items():
            assert settings[key] == value, (key, settings)
        link.close()
        # The kept values are on disk already, for the next start.
        with open(os.path.join(service.data_dir, "preferences.json")) as f:
            written = json.load(f)
        for key, value in expected.items():
            assert written[key] == value, (key, written)
    finally:
        service.close()


def test_unknown_preference_members_are_kept_and_ignored(tmp_path):
    def prepare(d):
        put(os.path.join(d, "preferences.json"),
            json.dumps({"keep_awake": False, "from_a_newer_version": {"on": True}}))
    service = started(tmp_path, prepare)
    try:
        link = service.link()
        status = link.request("core.status", {})["result"]
        assert "set_aside_files" not in status, status
        assert link.request("settings.get", {})["result"]["settings"]["keep_awake"] is False
        assert "result" in link.request("settings.update", {"patch": {"sidebar_width": 300}})
        link.close()
        with open(os.path.join(service.data_dir, "preferences.json")) as f:
            written = json.load(f)
        assert written["from_a_newer_version"] == {"on": True}, written
        assert written["sidebar_width"] == 300
    finally:
        service.close()


def test_a_damaged_list_of_paired_phones_is_moved_aside_and_said(tmp_path):
    def prepare(d):
        os.mkdir(os.path.join(d, "remote"), 0o700)
        put(os.path.join(d, "remote", "devices.json"), '{"devices": [{"device_id": ')
    service = started(tmp_path, prepare)
    try:
        link = service.link()
        status = link.request("core.status", {})["result"]
        moved = status.get("set_aside_files", [])
        assert [m["file"] for m in moved] == ["remote/devices.json"], status
        assert moved[0]["kept_as"].endswith(".damaged"), moved
        assert os.path.exists(os.path.join(service.data_dir, "remote", moved[0]["kept_as"]))
        link.close()
    finally:
        service.close()


NAVIGATION = {
    "a folder": make_folder,
    "a FIFO": make_fifo,
    "a link": make_link,
    "over 64 KB": lambda p: put(p, " " * (64 * 1024 + 1)),
    "truncated": lambda p: put(p, '{"nonce":"a","target":["H",'),
}


@pytest.mark.parametrize("case", sorted(NAVIGATION))
def test_an_unusable_pending_navigation_fails_one_read_only(tmp_path, case):
    service = started(tmp_path, lambda d: NAVIGATION[case](os.path.join(d, "pending-navigation.json")))
    try:
        link = service.link()
        link.request("desktop.navigation.pending", {})
        # Moved aside by that read: every later one answers, with nothing.
        again = link.request("desktop.navigation.pending", {})
        assert "result" in again, again
        assert again["result"].get("navigation") is None, again
        names = os.listdir(service.data_dir)
        assert "pending-navigation.json" not in names, names
        assert any(n.startswith("pending-navigation.json.") and n.endswith(".damaged") for n in names), names
        link.close()
    finally:
        service.close()
