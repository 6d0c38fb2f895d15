"""`tarv --cwd DIR --command PROGRAM` opens a session in DIR at once, also
when the service lists others and the window would otherwise show the last
one: in a window of its own when none is open, else in the window already
open on the same data directory, which comes to the front while the
second start ends without a window. The real service and window on a
private Xvfb display, with a private HOME, XDG folders and SHELL."""

import contextlib
import json
import os
import subprocess
import sys

import pytest

from service_harness import Link, Service, private_environment, run_cli, wait_until
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import DESKTOP, Display, window_id

SLEEPER = ["-c", "import time\nwhile True: time.sleep(1)"]


def sessions(data_dir):
    link = Link(data_dir, timeout=10)
    try:
        link.hello()
        return link.request("session.list", {})["result"]["sessions"]
    finally:
        link.close()


def shown_launch(data_dir):
    """The run the window last selected, as it saved it."""
    try:
        with open(os.path.join(data_dir, "desktop-view.json")) as f:
            return json.load(f).get("launch_id")
    except (OSError, ValueError):
        return None


@contextlib.contextmanager
def workspace(root):
    """A service that lists one session in `project` and a view that shows
    it, on a private display; `elsewhere` is a folder no session uses."""
    root = str(root)
    data_dir = os.path.join(root, "data")
    os.makedirs(data_dir, mode=0o700)
    project, elsewhere = os.path.join(root, "project"), os.path.join(root, "elsewhere 另一处")
    os.makedirs(project)
    os.makedirs(elsewhere)
    env = dict(os.environ, TARV_DATA_DIR=data_dir, LANG="C.UTF-8", LC_ALL="C.UTF-8",
               QT_QPA_PLATFORM="xcb", **private_environment(root))
    for name in ("QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    service = Service(data_dir, env=env).start()
    display = None
    started = []
    try:
        opened = run_cli("rpc", "session.open", json.dumps({
            "caller_id": "launch", "request_id": "launch-listed", "cwd": project,
            "executable": sys.executable, "args": SLEEPER, "title": "listed"}),
            data_dir=data_dir, env=env)
        assert opened.returncode == 0, opened.stderr
        answer = json.loads(opened.stdout)
        listed = answer.get("result", answer)["session"]
        with open(os.path.join(data_dir, "desktop-view.json"), "w") as f:
            json.dump({"cwd": project, "launch_id": listed["launch_id"],
                       "close_background_explained": True}, f)
        display = Display(root)
        env["DISPLAY"] = display.name

        def start(*args):
            log = open(os.path.join(root, "window-%d.log" % len(started)), "wb")
            proc = subprocess.Popen([DESKTOP, *args], env=env, stdout=log, stderr=log)
            log.close()
            started.append(proc)
            return proc

        yield {"env": env, "root": root, "data_dir": data_dir, "project": project,
               "elsewhere": elsewhere, "listed": listed, "start": start}
    finally:
        for proc in started:
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if display is not None:
            display.close()
        run_cli("rpc", "core.shutdown", json.dumps({"stop_sessions": True}),
                data_dir=data_dir, env=env)
        service.stop()


def opened_in(state, folder):
    return [s for s in sessions(state["data_dir"]) if s["cwd"] == folder]


def logs(state):
    out = []
    for name in sorted(os.listdir(state["root"])):
        if name.startswith("window-") or name == "serve.log":
            with open(os.path.join(state["root"], name), "rb") as f:
                out.append("%s:\n%s" % (name, f.read().decode("utf-8", "replace")[-4000:]))
    return "\n".join(out)


@pytest.mark.parametrize("window_open", [False, True], ids=["no window open", "window open"])
def test_a_start_for_a_folder_opens_a_session_there_and_shows_it(tmp_path, window_open):
    with workspace(tmp_path) as state:
        first = None
        if window_open:
            # A plain start: the window shows the listed session.
            first = state["start"]()
            window_id({"desktop": first, "env": state["env"], "root": state["root"]})
        launch = state["start"]("--cwd", state["elsewhere"], "--command", sys.executable,
                                "--", *SLEEPER)
        if window_open:
            # Handed to the open window: this start ends at once, opening none.
            assert launch.wait(timeout=60) == 0, logs(state)
        found = wait_until(lambda: opened_in(state, state["elsewhere"]), timeout=120, step=0.5)
        assert len(found) == 1, (found, logs(state))
        session = found[0]
        assert session["executable"] == sys.executable, session
        assert session["args"] == SLEEPER, session
        # The window shows it: it is the run the window selected and kept.
        assert wait_until(lambda: shown_launch(state["data_dir"]) == session["launch_id"],
                          timeout=60), (shown_launch(state["data_dir"]), logs(state))
        assert len(opened_in(state, state["project"])) == 1
        shower = first if window_open else launch
        assert shower.poll() is None, logs(state)
        if window_open:
            # One window on the display, the first start's.
            listed = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "TARV-vezu"],
                                    env=state["env"], capture_output=True, text=True, timeout=30)
            assert len(listed.stdout.split()) == 1, listed.stdout
