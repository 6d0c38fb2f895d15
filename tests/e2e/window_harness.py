"""The real desktop window on a private Xvfb display and service, showing a
session whose program writes down every byte it reads (no echo, no line
editing), so a test sees exactly what reached the terminal. Keys go in
through XTEST (xdotool), as a keyboard's do."""

import contextlib
import json
import os
import shlex
import subprocess
import sys
import textwrap
import time

from service_harness import Service, run_cli, wait_until

DESKTOP = os.environ.get("TARV_DESKTOP", "")


def reading_program(start="", each_read=""):
    """The source of a program that reads the terminal raw (no echo, no line
    editing) and keeps every byte in the file it is given: `start` runs
    once the terminal is raw, `each_read` after each read, with the bytes
    read as `data` (both written as at the top level)."""
    return ("import os, sys, tty\ntty.setraw(0)\n" + textwrap.dedent(start) +
            'with open(sys.argv[1], "ab", buffering=0) as out:\n'
            "    while True:\n"
            "        data = os.read(0, 4096)\n"
            "        if not data:\n"
            "            break\n"
            "        out.write(data)\n" +
            textwrap.indent(textwrap.dedent(each_read), " " * 8))


READER = reading_program()


class Display:
    """A private Xvfb display; its number is the one the server picked. It
    does not reset when its last client leaves: a test that starts the
    window again would meet the server mid-reset (refused, or cut off)."""

    def __init__(self, root, screen="1280x800x24", wrapper=()):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            [*wrapper, "Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-noreset", "-nolisten",
             "tcp", "-auth", "/dev/null"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(root, "xvfb.log"), "wb"))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        assert number, "Xvfb did not start"
        self.name = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def window_manager_ready(display_name):
    """Whether a window manager has announced itself on the display's root."""
    from Xlib import display
    d = display.Display(display_name)
    try:
        prop = d.screen().root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), 0)
        return bool(prop and prop.value)
    finally:
        d.close()


def start_window_manager(command, env, root, display_name, attempts=3):
    """The window manager, once it has taken the display over: a window
    mapped while it is still doing so is never managed and stays unmapped. A
    manager that ended before it announced itself (a machine short of memory
    ends the newest processes first) is started again."""
    log_path = os.path.join(root, "manager.log")
    # Openbox announces itself on the root before it has managed what is
    # already there and entered its loop; what it runs at start comes after
    # both, so that is the sign it is ready.
    started = os.path.join(root, "manager-started")
    if os.path.basename(command[0]) == "openbox":
        command = [*command, "--startup", "touch " + shlex.quote(started)]

    def ready():
        if not window_manager_ready(display_name):
            return False
        return os.path.basename(command[0]) != "openbox" or os.path.exists(started)

    for _ in range(attempts):
        manager = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=open(log_path, "ab"))
        if wait_until(lambda: ready() or manager.poll() is not None,
                      timeout=60) and manager.poll() is None:
            return manager
        if manager.poll() is None:
            manager.kill()
            manager.wait(timeout=10)
            break
    with open(log_path, "rb") as f:
        log = f.read()[-2000:].decode(errors="replace")
    raise AssertionError("the window manager never took the display (ended with %s): %s"
                         % (manager.returncode, log))


@contextlib.contextmanager
def desktop_window(root, screen="1280x800x24", scale=None, place=None, window_manager=None,
                   input_method=None, reader_source=None, display_wrapper=()):
    """The window on a private display and service, showing a session whose
    program writes down every byte it reads; `place` is the window's saved
    place, written before it opens; `window_manager` (a command) runs on the
    display before the window opens; `input_method` (a context manager
    given the window's environment) runs on the display while the window
    is open, and the variables it yields reach the window; `reader_source`
    replaces the program the session runs (given the file to write to);
    `display_wrapper` is a command the Xvfb server runs under."""
    root = str(root)
    data_dir = os.path.join(root, "data")
    os.makedirs(data_dir, mode=0o700)
    project = os.path.join(root, "project")
    os.makedirs(project)
    received = os.path.join(root, "received")
    open(received, "wb").close()
    env = dict(os.environ)
    env["TARV_DATA_DIR"] = data_dir
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    for name in ("QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"):
        env.pop(name, None)
    if scale:
        env["QT_SCALE_FACTOR"] = str(scale)
    service = Service(data_dir, env=env).start()
    display = manager = desktop = state = None
    stack = contextlib.ExitStack()
    # Whatever fails on the way, the display, the manager and the service
    # started so far end with the test.
    try:
        display = Display(root, screen, display_wrapper)
        env["DISPLAY"] = display.name
        env["QT_QPA_PLATFORM"] = "xcb"
        if window_manager:
            manager = start_window_manager(window_manager, env, root, display.name)
        if input_method:
            env.update(stack.enter_context(input_method(env)))
        reader = os.path.join(root, "reader.py")
        with open(reader, "w") as f:
            f.write(reader_source or READER)
        opened = run_cli("rpc", "session.open", json.dumps({
            "caller_id": "layouts", "request_id": "layouts-reader", "cwd": project,
            "executable": sys.executable, "args": [reader, received], "title": "reader"}),
            data_dir=data_dir, env=env)
        assert opened.returncode == 0, opened.stderr
        answer = json.loads(opened.stdout)
        session = answer.get("result", answer)["session"]
        # The window opens on the project showing the reader; "--cwd" would
        # open a new session there.
        with open(os.path.join(data_dir, "desktop-view.json"), "w") as f:
            json.dump({"cwd": project, "launch_id": session["launch_id"]}, f)
        if place is not None:
            with open(os.path.join(data_dir, "desktop-window.json"), "w") as f:
                json.dump(place, f)
        log = open(os.path.join(root, "window.log"), "wb")
        desktop = subprocess.Popen([DESKTOP], env=env, stdout=log, stderr=log)
        log.close()
        state = {"env": env, "received": received, "desktop": desktop, "root": root,
                 "service": service}
        yield state
    finally:
        # A test may have started the window again: the one to end is the
        # one it left (a window left running starts a service of its own).
        if state is not None:
            desktop = state["desktop"]
        if desktop is not None:
            desktop.terminate()
            try:
                desktop.wait(timeout=20)
            except subprocess.TimeoutExpired:
                desktop.kill()
                desktop.wait()
        stack.close()
        if manager is not None:
            manager.terminate()
            manager.wait(timeout=10)
        if display is not None:
            display.close()
        # The sessions go with the service: their holders would outlive it.
        run_cli("rpc", "core.shutdown", json.dumps({"stop_sessions": True}),
                data_dir=data_dir, env=env)
        service.stop()


def x(state, *args):
    subprocess.run(list(args), env=state["env"], check=True, timeout=30, capture_output=True)


def received(state):
    with open(state["received"], "rb") as f:
        return f.read()


def window_id(state):
    # The limit only bounds a hang: a window starting on a machine with
    # every core busy took more than a minute to show.
    pid = str(state["desktop"].pid)

    def search(*only):
        return subprocess.run(["xdotool", "search", *only, "--pid", pid], env=state["env"],
                              capture_output=True, timeout=30, text=True)

    deadline = time.monotonic() + 240
    while True:
        found = search("--onlyvisible")
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        if time.monotonic() > deadline or state["desktop"].poll() is not None:
            break
        time.sleep(0.2)
    # Why not: whether the program still runs, the windows it has that are
    # not shown, and what it wrote.
    hidden = search()
    raise AssertionError("no shown window of the program (exit status %s; its windows: %r)\n%s" % (
        state["desktop"].poll(), hidden.stdout.split(),
        open(os.path.join(state["root"], "window.log")).read()))


def focus_terminal(state):
    """Waits for the window and gives it the keyboard; then sends a probe
    key until the program has read it, so the terminal is known to take
    keys before the text under test is typed."""
    x(state, "xdotool", "windowfocus", "--sync", window_id(state))
    x(state, "setxkbmap", "us")

    def probe_arrived():
        if b"@" in received(state):
            return True
        x(state, "xdotool", "key", "at")
        return wait_until(lambda: b"@" in received(state), timeout=1.0)

    assert wait_until(probe_arrived, timeout=60, step=0.1), received(state)


