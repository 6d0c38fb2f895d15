"""A notification clicked while no window runs: the installed service (from
`scripts/install` into a private prefix) shows a notification for a live
session through the stand-in notification server, the click starts the
installed window beside it on an Xvfb display, and the window takes the
navigation (it acknowledges it, so the pending file goes) and paints."""

import os
import shutil
import subprocess

import pytest

from service_harness import private_environment, wait_until
from test_linux_install import BUILD, PROGRAMS, SCRIPTS
from test_notifications import (DBUS_DAEMON, FAKE_SERVER, Bus, FakeServer, NotifyingService,
                                delivery, live_target)
from test_window_folder_picker import painted_colours
from window_harness import Display

pytestmark = pytest.mark.skipif(
    not BUILD or any(not os.access(os.path.join(BUILD, p), os.X_OK) for p in PROGRAMS)
    or not FAKE_SERVER or not DBUS_DAEMON
    or any(shutil.which(t) is None for t in ("rsvg-convert", "Xvfb", "xdotool")),
    reason="needs the built programs, the fake notification server, dbus-daemon, "
           "rsvg-convert, Xvfb and xdotool")


def windows_of_class(env, name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", name], env=env,
                           capture_output=True, text=True, timeout=30)
    return found.stdout.split()


def window_pid(env, window):
    out = subprocess.run(["xdotool", "getwindowpid", window], env=env, capture_output=True,
                         text=True, timeout=30)
    return int(out.stdout.strip()) if out.returncode == 0 and out.stdout.strip() else None


def test_a_click_with_no_window_starts_the_installed_window_on_the_run(tmp_path):
    root = str(tmp_path)
    prefix = os.path.join(root, "prefix")
    env = dict(os.environ, **private_environment(root))
    done = subprocess.run([os.path.join(SCRIPTS, "install"), BUILD, prefix], env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    bus = Bus(os.path.join(root, "bus"))
    server = FakeServer(bus)
    display = Display(root)
    service = NotifyingService(root, bus.address)
    service.core = os.path.join(prefix, "lib", "tarv", "bin", "tarv-core")
    service.env.update(private_environment(root))
    service.env.update({"DISPLAY": display.name, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"):
        service.env.pop(name, None)
    x_env = dict(service.env)
    started = None
    try:
        service.start()
        target = live_target(service, service.link())
        doc = delivery(target)
        service.put(doc)
        shown = server.notify()
        assert shown, "the notification was never shown"
        assert not windows_of_class(x_env, "tarv")
        server.command("click %d default" % shown["id"])

        assert wait_until(lambda: bool(windows_of_class(x_env, "tarv")), timeout=240), \
            "no window started"
        window = windows_of_class(x_env, "tarv")[0]
        started = window_pid(x_env, window)
        assert started and os.path.realpath("/proc/%d/exe" % started) == os.path.realpath(
            os.path.join(prefix, "lib", "tarv", "bin", "tarv"))
        pending = os.path.join(service.data_dir, "pending-navigation.json")
        assert wait_until(lambda: not os.path.exists(pending), timeout=120), \
            "the window never took the navigation"
        assert wait_until(lambda: painted_colours({"env": x_env}, window) > 8, timeout=120)
    finally:
        if started:
            try:
                os.kill(started, 15)
            except OSError:
                pass
            wait_until(lambda: not os.path.exists("/proc/%d" % started), timeout=30)
        service.close()
        server.close()
        display.close()
        bus.close()
