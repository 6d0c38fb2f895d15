"""The real desktop window started and quit over and over under Xvfb, at
scale 1 and 2, against one real service: each start must show a painted
window and each quit must end the program cleanly (status 0, no sanitizer
report). Heap damage from a race between the window's threads at start or
at quit shows as a crash in one start of many.

Each start opens a fresh screen, as a user's first start on a new display
does; quits alternate between the quit key and a termination signal, the
two ways a window is asked to end.

TARV_WINDOW_CYCLES sets the starts per scale (default 5); the long run is
scripts/window-start-quit-cycles."""

import json
import os
import signal
import subprocess
import sys

import pytest

from service_harness import Service, run_cli, wait_until
from test_window_folder_picker import painted_colours
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import DESKTOP, Display

CYCLES = int(os.environ.get("TARV_WINDOW_CYCLES", "5"))
# What a sanitizer writes when it finds a fault; the program then exits
# with an error, but a report from a helper thread at exit may not.
REPORTS = (b"ERROR: AddressSanitizer", b"ERROR: LeakSanitizer", b"runtime error:",
           b"WARNING: ThreadSanitizer", b"malloc(): ", b"free(): ", b"double free")
SCREENS = {1: "1600x1000x24", 2: "3200x2000x24"}
# What system libraries keep until the process ends, for the leak checker.
LEAKS_KEPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lsan.supp")


def shown_window(env, pid):
    """The id of the program's visible window, once it is mapped."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                           env=env, capture_output=True, timeout=240, text=True)
    return found.stdout.split()[0] if found.returncode == 0 else None


def one_cycle(root, env, scale, index):
    """Starts the window on a fresh screen, waits for its picture, quits it
    and returns its exit status and log."""
    display = Display(root, SCREENS[scale])
    env = dict(env, DISPLAY=display.name)
    log_path = os.path.join(root, "window-%d-%d.log" % (scale, index))
    desktop = None
    try:
        with open(log_path, "wb") as log:
            desktop = subprocess.Popen([DESKTOP], env=env, stdout=log,
                                       stderr=log)
        window = shown_window(env, desktop.pid)
        assert window, open(log_path, "rb").read().decode("utf-8", "replace")
        # A painted window holds many colours; an unpainted one, one.
        assert wait_until(lambda: painted_colours({"env": env}, window) > 8, timeout=120), \
            "window %s never painted" % window
        if index % 2 == 0:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, timeout=60,
                           check=True)
            # The quit key: the platform key (Ctrl+Shift here) with Q.
            subprocess.run(["xdotool", "key", "ctrl+shift+q"], env=env, timeout=60, check=True)
        else:
            desktop.send_signal(signal.SIGTERM)
        status = desktop.wait(timeout=120)
        desktop = None
        return status, open(log_path, "rb").read()
    finally:
        if desktop is not None:
            desktop.kill()
            desktop.wait()
        display.close()


@pytest.mark.parametrize("scale", [1, 2])
def test_the_window_starts_and_quits_cleanly_again_and_again(tmp_path, scale):
    root = str(tmp_path)
    data_dir = os.path.join(root, "data")
    os.makedirs(data_dir, mode=0o700)
    project = os.path.join(root, "project")
    os.makedirs(project)
    env = dict(os.environ, TARV_DATA_DIR=data_dir, LANG="C.UTF-8", LC_ALL="C.UTF-8",
               QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=str(scale), PROJECT=project,
               LSAN_OPTIONS="suppressions=" + os.path.realpath(LEAKS_KEPT))
    for name in ("QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    service = Service(data_dir, env=env).start()
    try:
        # A session that keeps drawing, so each start attaches a terminal
        # stream and paints its screen.
        opened = run_cli("rpc", "session.open", json.dumps({
            "caller_id": "cycles", "request_id": "cycles-ticker", "cwd": project,
            "executable": sys.executable,
            "args": ["-c", "import time\nwhile True:\n    print('\\x1b[32mtick\\x1b[0m', "
                     "time.monotonic(), flush=True)\n    time.sleep(0.2)"],
            "title": "ticker"}), data_dir=data_dir, env=env)
        assert opened.returncode == 0, opened.stderr
        answer = json.loads(opened.stdout)
        session = answer.get("result", answer)["session"]
        # Told once already that sessions go on after the window closes:
        # a quit then needs no answer. The window opens on the project
        # ("--cwd" would open a new session at each start).
        with open(os.path.join(data_dir, "desktop-view.json"), "w") as f:
            json.dump({"cwd": project, "launch_id": session["launch_id"],
                       "close_background_explained": True}, f)
        for index in range(CYCLES):
            status, log = one_cycle(root, env, scale, index)
            found = [r for r in REPORTS if r in log]
            assert status == 0 and not found, "start %d of %d at scale %d: status %d\n%s" % (
                index + 1, CYCLES, scale, status, log.decode("utf-8", "replace")[-20000:])
    finally:
        run_cli("rpc", "core.shutdown", json.dumps({"stop_sessions": True}), data_dir=data_dir,
                env=env)
        service.stop()
