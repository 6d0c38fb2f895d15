"""The real desktop window under Xvfb against a real service: a window
moved keeps its new place for the next start, and a termination signal
closes it as closing does, keeping the running sessions, without the
one-time explanation nobody is there to read."""

import json
import os
import signal
import subprocess
import sys

from service_harness import Service, run_cli, wait_until
from test_window_folder_picker import painted_colours
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import DESKTOP, Display
from test_window_start_quit import shown_window


def started(tmp_path):
    root = str(tmp_path)
    data_dir = os.path.join(root, "data")
    os.makedirs(data_dir, mode=0o700)
    project = os.path.join(root, "project")
    os.makedirs(project)
    env = dict(os.environ, TARV_DATA_DIR=data_dir, LANG="C.UTF-8", LC_ALL="C.UTF-8",
               QT_QPA_PLATFORM="xcb", PROJECT=project)
    for name in ("QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    service = Service(data_dir, env=env).start()
    opened = run_cli("rpc", "session.open", json.dumps({
        "caller_id": "signals", "request_id": "signals-sleeper", "cwd": project,
        "executable": sys.executable, "args": ["-c", "import time\nwhile True: time.sleep(1)"],
        "title": "sleeper"}), data_dir=data_dir, env=env)
    assert opened.returncode == 0, opened.stderr
    answer = json.loads(opened.stdout)
    session = answer.get("result", answer)["session"]
    # The window opens on the project showing the sleeper ("--cwd" would
    # open a new session there).
    with open(os.path.join(data_dir, "desktop-view.json"), "w") as f:
        json.dump({"cwd": project, "launch_id": session["launch_id"]}, f)
    return root, data_dir, env, service, session


def phase_of(data_dir, env, session_id):
    listed = run_cli("rpc", "session.list", "{}", data_dir=data_dir, env=env)
    answer = json.loads(listed.stdout)
    for s in answer.get("result", answer)["sessions"]:
        if s["session_id"] == session_id:
            return s["phase"]
    return None


def saved_place(data_dir):
    try:
        with open(os.path.join(data_dir, "desktop-window.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def test_a_moved_window_is_saved_and_a_termination_signal_closes_it_keeping_sessions(tmp_path):
    root, data_dir, env, service, session = started(tmp_path)
    display = Display(root, "1600x1000x24")
    env = dict(env, DISPLAY=display.name)
    log_path = os.path.join(root, "window.log")
    desktop = None
    try:
        with open(log_path, "wb") as log:
            desktop = subprocess.Popen([DESKTOP], env=env, stdout=log,
                                       stderr=log)
        window = shown_window(env, desktop.pid)
        assert window, open(log_path, "rb").read().decode("utf-8", "replace")
        assert wait_until(lambda: painted_colours({"env": env}, window) > 8, timeout=120)

        # Moved only, not resized: the new place is kept.
        subprocess.run(["xdotool", "windowmove", "--sync", window, "123", "77"], env=env,
                       timeout=60, check=True)
        assert wait_until(lambda: (saved_place(data_dir) or {}).get("bounds", [0, 0])[:2] == [123, 77],
                          timeout=30), saved_place(data_dir)

        # A session runs and the window never explained that closing keeps
        # it: the signal closes the window all the same.
        desktop.send_signal(signal.SIGTERM)
        status = desktop.wait(timeout=60)
        desktop = None
        assert status == 0, open(log_path, "rb").read().decode("utf-8", "replace")[-5000:]
        assert phase_of(data_dir, env, session["session_id"]) == "running"
    finally:
        if desktop is not None:
            desktop.kill()
            desktop.wait()
        display.close()
        run_cli("rpc", "core.shutdown", json.dumps({"stop_sessions": True}), data_dir=data_dir,
                env=env)
        service.stop()
