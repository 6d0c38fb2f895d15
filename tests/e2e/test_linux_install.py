"""The program installed as a Linux desktop finds it: `scripts/install` into
a private prefix lays out a desktop entry and AppStream metadata that their
validators accept and the icon in the hicolor theme; the window started
from the entry's Exec under Xvfb maps with the entry's window class and
starts the installed service beside it; `scripts/uninstall` then leaves the
prefix as it was. The Debian package of the same tree passes lintian with
no errors and names its libraries' packages as dependencies.

A tool missing here skips its check with a line naming the tool (each is
in scripts/packages.txt, which `make test` installs)."""

import configparser
import json
import os
import shlex
import shutil
import sqlite3
import subprocess

import pytest

from service_harness import Service, private_environment, sanitized_tree, wait_until
from test_window_folder_picker import painted_colours
from window_harness import Display

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.normpath(os.path.join(HERE, "..", "..", "scripts"))
BUILD = os.environ.get("TARV_BUILD_DIR", "")
PROGRAMS = ["app/tarv", "core/main/tarv-core", "core/main/tarv-holder", "core/main/TARVHookEmitter"]
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]

pytestmark = pytest.mark.skipif(
    not BUILD or any(not os.access(os.path.join(BUILD, p), os.X_OK) for p in PROGRAMS)
    or shutil.which("rsvg-convert") is None,
    reason="needs the built programs and rsvg-convert (librsvg2-bin)")


def need(tool, package):
    if shutil.which(tool) is None:
        pytest.skip("%s is not installed (Debian package %s)" % (tool, package))




def tree(root):
    """Every path under root, relative to it."""
    out = set()
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            out.add(os.path.relpath(os.path.join(base, name), root))
    return out


def entry(path):
    parser = configparser.RawConfigParser(strict=False)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def services_of(data_dir):
    """The executables of the services running on data_dir."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
            if b"serve" in argv and data_dir.encode() in argv:
                found.append(os.readlink("/proc/%s/exe" % pid))
        except OSError:
            continue
    return found


def window_class(env, window):
    from Xlib import display
    d = display.Display(env["DISPLAY"])
    try:
        return d.create_resource_object("window", int(window)).get_wm_class()
    finally:
        d.close()


@pytest.fixture
def installed(tmp_path):
    """A prefix with one file of someone else's in it, then the install."""
    prefix = str(tmp_path / "prefix")
    os.makedirs(os.path.join(prefix, "share", "applications"))
    other = os.path.join(prefix, "share", "applications", "other.desktop")
    open(other, "w").close()
    before = tree(prefix)
    env = dict(os.environ, **private_environment(tmp_path))
    done = subprocess.run([os.path.join(SCRIPTS, "install"), BUILD, prefix], env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return {"prefix": prefix, "before": before, "env": env, "root": str(tmp_path)}


def test_the_install_lays_out_what_a_desktop_finds_and_the_uninstall_takes_exactly_it(installed):
    prefix = installed["prefix"]
    share = os.path.join(prefix, "share")
    for name in ("tarv", "tarv-core"):
        assert os.access(os.path.join(prefix, "bin", name), os.X_OK), name
    desktop = os.path.join(share, "applications", "tarv.desktop")
    metainfo = os.path.join(share, "metainfo", "tarv.metainfo.xml")
    icons = os.path.join(share, "icons", "hicolor")
    assert os.path.isfile(os.path.join(icons, "scalable", "apps", "tarv.svg"))
    for size in ICON_SIZES:
        png = os.path.join(icons, "%dx%d" % (size, size), "apps", "tarv.png")
        with open(png, "rb") as f:
            head = f.read(24)
        assert head[:8] == b"\x89PNG\r\n\x1a\n", png
        assert int.from_bytes(head[16:20], "big") == size, png
    fields = entry(desktop)
    assert fields["Exec"].split()[0] == os.path.join(prefix, "bin", "tarv")
    assert fields["Icon"] == "tarv"
    # Software centres and menus file the program under the same headings.
    import xml.etree.ElementTree as ElementTree
    listed = [c.text for c in ElementTree.parse(metainfo).getroot().iter("category")]
    assert listed == [c for c in fields["Categories"].split(";") if c], listed
    assert fields["StartupWMClass"] == "tarv"
    assert "zh_CN" in "".join(fields.keys())

    need("desktop-file-validate", "desktop-file-utils")
    valid = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    assert valid.returncode == 0 and not valid.stdout.strip(), valid.stdout + valid.stderr
    need("appstreamcli", "appstream")
    valid = subprocess.run(["appstreamcli", "validate", "--no-net", "--explain", metainfo],
                           capture_output=True, text=True)
    assert valid.returncode == 0, valid.stdout + valid.stderr

    done = subprocess.run([os.path.join(SCRIPTS, "uninstall"), prefix], env=installed["env"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr
    assert tree(prefix) == installed["before"]


def test_the_window_started_from_the_installed_entry_maps_and_starts_the_installed_service(
        installed):
    need("Xvfb", "xvfb")
    need("xdotool", "xdotool")
    prefix, root = installed["prefix"], installed["root"]
    env = dict(installed["env"])
    data_dir = os.path.join(root, "data")
    os.makedirs(data_dir, mode=0o700)
    env["TARV_DATA_DIR"] = data_dir
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "TARV_CORE",
                 "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    fields = entry(os.path.join(prefix, "share", "applications", "tarv.desktop"))
    # The entry's command with its field codes left out, as a launcher runs it.
    command = [a for a in shlex.split(fields["Exec"]) if not a.startswith("%")]
    display = Display(root)
    env["DISPLAY"] = display.name
    service = Service(data_dir, env=env)
    log = open(os.path.join(root, "window.log"), "wb")
    desktop = subprocess.Popen(command, env=env, stdout=log, stderr=log, cwd=root)
    log.close()
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(desktop.pid)], env=env, capture_output=True, text=True,
                               timeout=240)
        assert found.returncode == 0, open(os.path.join(root, "window.log")).read()
        window = found.stdout.split()[0]
        assert window_class(env, window)[1] == fields["StartupWMClass"]
        assert wait_until(lambda: painted_colours({"env": env}, window) > 8, timeout=120), \
            "the window never painted"
        installed_core = os.path.realpath(os.path.join(prefix, "bin", "tarv-core"))
        assert wait_until(lambda: services_of(data_dir) == [installed_core], timeout=120), \
            services_of(data_dir)
    finally:
        desktop.terminate()
        try:
            desktop.wait(timeout=30)
        except subprocess.TimeoutExpired:
            desktop.kill()
            desktop.wait()
        service.stop()
        display.close()


def processes_of(data_dir, command):
    """The executables of the processes running `command` on data_dir."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
            if command.encode() in argv and data_dir.encode() in argv:
                found.append(os.readlink("/proc/%s/exe" % pid))
        except OSError:
            continue
    return found


def test_the_installed_copy_connects_an_agent_opens_a_session_and_its_window_reaches_it(
        installed):
    """The road a new user takes, on the installed programs alone: the
    service writes an agent's hooks and the installed emitter delivers its
    events, a session opens through the installed CLI, the window finds the
    installed service, and the versions answer."""
    prefix, root = installed["prefix"], installed["root"]
    core = os.path.join(prefix, "bin", "tarv-core")
    env = dict(installed["env"])
    for name in ("TARV_CORE", "TARV_RESOURCE_DIR", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    data_dir = os.path.join(root, "data")
    os.makedirs(data_dir, mode=0o700)
    env["TARV_DATA_DIR"] = data_dir
    # A stand-in for the agent's program where a user's own install puts it.
    agent_bin = os.path.join(env["HOME"], ".local", "bin")
    os.makedirs(agent_bin)
    with open(os.path.join(agent_bin, "claude"), "w") as f:
        f.write("#!/bin/sh\necho '2.1.0 (Claude Code)'\n")
    os.chmod(os.path.join(agent_bin, "claude"), 0o755)

    service = Service(data_dir, env=env, core=core).start()
    desktop = None
    try:
        link = service.link()
        diagnosis = wait_until(lambda: (lambda d: d if d["installed"] else None)(
            link.request("integration.diagnose", {"provider_id": "claude-code"})["result"]),
            timeout=60)
        assert diagnosis and diagnosis["ready"], \
            link.request("integration.diagnose", {"provider_id": "claude-code"})["result"]
        with open(diagnosis["config_path"]) as f:
            commands = {name: entries[0]["hooks"][0]["command"]
                        for name, entries in json.load(f)["hooks"].items()}
        assert os.path.join(data_dir, "tools", "TARVHookEmitter") in commands["SessionStart"]

        status = link.request("core.status", {})["result"]
        assert status["executable"] == os.path.realpath(core)
        assert status["runtime_mode"] == "in_bundle", status

        # An agent's hook run through the installed emitter reaches the store.
        link.request("session.open", {"caller_id": "e2e", "request_id": "agent", "cwd": root,
                                      "executable": "/bin/sh", "args": ["-c", "true"],
                                      "provider_id": "claude-code",
                                      "integration_revision": diagnosis["revision"]})

        def ended_agent():
            sessions = link.request("session.list", {})["result"]["sessions"]
            return next((s for s in sessions if s["details"].get("provider_id") == "claude-code"
                         and s["phase"] not in ("starting", "running")), None)
        agent = wait_until(ended_agent, timeout=60)
        assert agent, "the agent's stand-in did not end"
        hook_env = dict(env, TARV_VEZU_SESSION_ID=agent["session_id"],
                        TARV_VEZU_LAUNCH_ID=agent["launch_id"],
                        TARV_VEZU_AGENT_EVENT_INBOX=os.path.join(data_dir, "agent-events", "inbox"),
                        TARV_VEZU_CORE_EXECUTABLE=os.path.realpath(core))
        ran = subprocess.run(["/bin/sh", "-c", commands["SessionStart"]], env=hook_env,
                             input=json.dumps({"hook_event_name": "SessionStart",
                                               "session_id": "abc", "source": "startup"}).encode(),
                             capture_output=True, timeout=30)
        assert (ran.returncode, ran.stdout, ran.stderr) == (0, b"", b"")

        def event_stored():
            db = sqlite3.connect(os.path.join(data_dir, "sessions.sqlite3"), timeout=10)
            try:
                return db.execute("SELECT count(*) FROM official_events").fetchone()[0] == 1
            finally:
                db.close()
        assert wait_until(event_stored, timeout=30), os.listdir(os.path.join(data_dir, "agent-events"))

        # A session opened with the installed CLI runs, and its holder is
        # the installed one, judged current.
        opened = subprocess.run([core, "open", "--data-dir", data_dir, "--cwd", root, "--",
                                 "/bin/sh", "-c", "echo installed-ok; sleep 120"],
                                env=env, capture_output=True, text=True, timeout=60)
        assert opened.returncode == 0, opened.stdout + opened.stderr
        launch = json.loads(opened.stdout)["session"]["launch_id"]

        def screen():
            read = subprocess.run([core, "read", launch, "--data-dir", data_dir], env=env,
                                  capture_output=True, text=True, timeout=30)
            return "installed-ok" in read.stdout
        assert wait_until(screen, timeout=60)
        status = link.request("core.status", {})["result"]
        assert (status["live_sessions"], status["stale_holders"]) == (1, 0), status
        holders = [os.readlink("/proc/%d/exe" % pid) for pid in service.holder_pids()]
        assert holders == [os.path.join(os.path.dirname(os.path.realpath(core)), "tarv-holder")]
        link.close()

        desktop_program = os.path.join(prefix, "bin", "tarv")
        version = subprocess.run([desktop_program, "--version"], env=env, capture_output=True,
                                 text=True, timeout=30)
        assert version.returncode == 0 and version.stdout.startswith("TARV-vezu "), version
        usage = subprocess.run([core, "--help"], env=env, capture_output=True, text=True,
                               timeout=30)
        assert usage.returncode == 0 and usage.stdout.startswith("TARV core\n"), usage

        # The window, started from the installed program, reaches the
        # service through a bridge of the installed service program.
        window_env = dict(env, QT_QPA_PLATFORM="offscreen")
        log = open(os.path.join(root, "window.log"), "wb")
        desktop = subprocess.Popen([desktop_program, "--data-dir", data_dir], env=window_env,
                                   stdout=log, stderr=log, cwd=root)
        log.close()
        assert wait_until(lambda: processes_of(data_dir, "connect") == [os.path.realpath(core)],
                          timeout=120), open(os.path.join(root, "window.log")).read()
    finally:
        if desktop is not None:
            desktop.terminate()
            try:
                desktop.wait(timeout=30)
            except subprocess.TimeoutExpired:
                desktop.kill()
                desktop.wait()
            # The window's bridge ends with it; one still on its way out
            # when the service stops would start another.
            wait_until(lambda: not processes_of(data_dir, "connect"), timeout=30)
        service.close()


def test_an_install_over_an_install_leaves_uninstall_nothing_behind(installed):
    prefix = installed["prefix"]
    again = subprocess.run([os.path.join(SCRIPTS, "install"), BUILD, prefix], env=installed["env"],
                           capture_output=True, text=True, timeout=300)
    assert again.returncode == 0, again.stdout + again.stderr
    done = subprocess.run([os.path.join(SCRIPTS, "uninstall"), prefix], env=installed["env"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr
    assert tree(prefix) == installed["before"]


def test_the_release_archive_carries_what_the_service_reads_beside_it(tmp_path):
    made = subprocess.run([os.path.join(SCRIPTS, "package"), BUILD, str(tmp_path)],
                          capture_output=True, text=True, timeout=300)
    assert made.returncode == 0, made.stdout + made.stderr
    archive = made.stdout.strip().splitlines()[0]
    listing = subprocess.run(["tar", "-tzf", archive], capture_output=True, text=True).stdout
    for path in ("tarv/bin/tarv-core", "tarv/bin/package-manifest.json",
                 "tarv/bin/resources/agent-integrations.json", "tarv/bin/resources/AgentPlugins/",
                 "tarv/release.json"):
        assert path in listing.split(), path


def test_the_debian_package_passes_lintian_and_names_its_libraries(tmp_path):
    if sanitized_tree(BUILD):
        pytest.skip("a sanitized tree's programs are not packaged")
    need("dpkg-shlibdeps", "dpkg-dev")
    need("lintian", "lintian")
    made = subprocess.run([os.path.join(SCRIPTS, "package-deb"), BUILD, str(tmp_path)],
                          capture_output=True, text=True, timeout=600)
    assert made.returncode == 0, made.stdout + made.stderr
    deb = made.stdout.strip().splitlines()[-1]
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True,
                             text=True).stdout
    assert "libqt6gui6" in depends and "libsqlite3-0" in depends, depends
    names = [d.strip().split()[0] for d in depends.split(",")]
    assert len(names) == len(set(names)), depends
    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True).stdout
    for path in ("./usr/share/applications/tarv.desktop", "./usr/bin/tarv",
                 "./usr/lib/tarv/bin/resources/agent-integrations.json",
                 "./usr/lib/tarv/bin/package-manifest.json",
                 "./usr/share/metainfo/tarv.metainfo.xml",
                 "./usr/share/icons/hicolor/512x512/apps/tarv.png"):
        assert path in listing, path
    checked = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb],
                             capture_output=True, text=True, timeout=600)
    assert checked.returncode == 0, checked.stdout + checked.stderr
