"""Helpers for tests that run a real tarv-core service in a temporary data
directory and talk to it over its socket with the frame protocol.

Every program these tests start runs with a private HOME, XDG folders and
login shell inside the test's temporary folder (conftest.py installs them
for each test), so the user's own start-up files never slow a service down
or change what it finds."""

import fcntl
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

CORE = os.environ.get("TARV_CORE", "")

HEADER = struct.Struct("<IBI")
KIND_DATA, KIND_CREDIT, KIND_CLOSE = 0, 1, 2


XDG_FOLDERS = {"XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "config", "XDG_STATE_HOME": "state",
               "XDG_CACHE_HOME": "cache", "XDG_RUNTIME_DIR": "runtime"}


def sanitized_tree(build=None):
    """Whether the build tree (TARV_BUILD_DIR) is a sanitized one."""
    build = os.environ.get("TARV_BUILD_DIR", "") if build is None else build
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("TARV_SANITIZE:"):
                    return line.strip().split("=", 1)[1] not in ("", "OFF")
    except OSError:
        pass
    return False


def private_environment(root, shell="/bin/bash"):
    """The variables that keep a program away from the user's own files:
    HOME, the XDG folders and SHELL, all made under `root`. SHELL is a link
    named like `shell` to it, so the login-shell probe reads the private
    HOME's start-up files only. A user's session bus is left out too."""
    root = str(root)
    home = os.path.join(root, "home")
    os.makedirs(home, mode=0o700, exist_ok=True)
    env = {"HOME": home}
    for name, folder in XDG_FOLDERS.items():
        path = os.path.join(root, "xdg", folder)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    login_shell = os.path.join(bin_dir, os.path.basename(shell))
    if not os.path.lexists(login_shell):
        os.symlink(shell, login_shell)
    env["SHELL"] = login_shell
    return env


def use_private_environment(root, environ=None):
    """Puts a private environment under `root` into `environ` (the process's
    own by default), dropping the user's session bus address."""
    environ = os.environ if environ is None else environ
    environ.update(private_environment(root))
    environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return environ


def wait_until(check, timeout=30.0, step=0.05):
    """Polls `check` until it gives a true value, which is returned; after
    `timeout` seconds the last value is returned, whatever it is."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(step)
    return check()


def wait_for(check, timeout=30.0, step=0.05):
    """Like `wait_until`, but a condition never met raises TimeoutError."""
    value = wait_until(check, timeout, step)
    if not value:
        raise TimeoutError("condition not met: %r" % (check,))
    return value


class Project:
    """A git repository in a temporary folder, with HOME pointed beside it
    so that worktrees land in the test's own folder."""

    def __init__(self, root, data_dir=None):
        self.root = str(root)
        self.home = os.path.join(self.root, "home")
        self.path = os.path.join(self.root, "proj")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(self.path)
        self.env = dict(os.environ, HOME=self.home, GIT_CONFIG_NOSYSTEM="1", GIT_AUTHOR_NAME="t",
                        GIT_AUTHOR_EMAIL="t@example.invalid", GIT_COMMITTER_NAME="t",
                        GIT_COMMITTER_EMAIL="t@example.invalid")
        if data_dir is not None:
            self.env["TARV_DATA_DIR"] = str(data_dir)
        self.git("init", "-q", "-b", "main")
        self.write("a.txt", "one\n")
        self.write("src/lib.txt", "alpha\nbeta\n")
        self.commit()

    def git(self, *args, cwd=None):
        return subprocess.run(["git", "-C", cwd or self.path, *args], check=True, capture_output=True,
                              env=self.env, timeout=20).stdout.decode()

    def write(self, rel, text):
        full = os.path.join(self.path, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def commit(self, message="first"):
        self.git("add", ".")
        self.git("commit", "-q", "-m", message)


def frame(channel, kind, payload):
    return HEADER.pack(channel, kind, len(payload)) + payload


def json_frame(message):
    if isinstance(message, (dict, list)):
        message = json.dumps(message, separators=(",", ":"))
    if isinstance(message, str):
        message = message.encode()
    return frame(0, KIND_DATA, message)


def run_cli(*args, data_dir=None, timeout=20, env=None):
    """Runs tarv-core with `--data-dir data_dir` before any "--" separator.
    The default data directory is pointed into the test's directory too, so
    a mistake never reaches the user's own service."""
    args = list(args)
    if data_dir is not None:
        at = args.index("--") if "--" in args else len(args)
        args[at:at] = ["--data-dir", str(data_dir)]
        env = dict(env if env is not None else os.environ)
        env.setdefault("TARV_DATA_DIR", str(data_dir))
    return subprocess.run([CORE, *args], capture_output=True, timeout=timeout, env=env)


class Link:
    """One client connection to core.sock."""

    def __init__(self, data_dir, timeout=10):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(os.path.join(data_dir, "core.sock"))
        self.next_id = 100

    def close(self):
        self.sock.close()

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, message):
        self.sock.sendall(json_frame(message))

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError("connection closed")
            data += chunk
        return data

    def read_frame(self):
        channel, kind, length = HEADER.unpack(self._exact(HEADER.size))
        return channel, kind, self._exact(length)

    def read_json(self):
        while True:
            channel, kind, payload = self.read_frame()
            if channel == 0 and kind == KIND_DATA:
                return json.loads(payload)

    def request(self, method, params=None, request_id=None):
        if request_id is None:
            request_id = self.next_id
            self.next_id += 1
        message = {"jsonrpc": "2.0", "id": request_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        while True:
            reply = self.read_json()
            if reply.get("id") == request_id:
                return reply

    def hello(self):
        reply = self.request("hello", {"protocol_version": 1}, request_id=0)
        assert "result" in reply, reply
        return reply["result"]

    def closed_by_peer(self):
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True


def place_program(source, target):
    """Puts a built program at `target` as a hard link when it can: a
    sanitized service is several hundred megabytes, and a copy per test
    fills a small disk. The link runs under its own path, as a copy would;
    across file systems it falls back to a copy."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def remove_tree(path, attempts=50):
    """Removes a test's folder. A service killed with SIGKILL can leave a
    git child of its turn-snapshot worker writing there for a moment, so
    a folder that refills is tried again, for at most five seconds."""
    for _ in range(attempts):
        try:
            shutil.rmtree(path)
            return
        except FileNotFoundError:
            return
        except OSError:
            time.sleep(0.1)
    shutil.rmtree(path, ignore_errors=True)


class Service:
    """A `tarv-core serve` child in its own data directory; killed at the end."""

    def __init__(self, data_dir=None, env=None, core=None):
        self.core = core or CORE
        self._tmp = None
        if data_dir is None:
            self._tmp = tempfile.mkdtemp(prefix="tarv-e2e-")
            data_dir = os.path.join(self._tmp, "data")
        self.data_dir = str(data_dir)
        self.env = env
        self.proc = None

    def start(self, wait=True):
        log = open(os.path.join(os.path.dirname(self.data_dir), "serve.log"), "ab")
        self.proc = subprocess.Popen([self.core, "serve", "--data-dir", self.data_dir], stdout=subprocess.DEVNULL,
                                     stderr=log, env=self.env)
        log.close()
        if wait:
            self.wait_ready()
        return self

    def wait_ready(self, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                link = Link(self.data_dir, timeout=2)
                link.hello()
                link.close()
                return
            except (FileNotFoundError, ConnectionRefusedError, EOFError, OSError):
                if self.proc is not None and self.proc.poll() is not None:
                    raise RuntimeError("service exited: %s\n%s" % (self.proc.returncode, self.log_tail()))
                time.sleep(0.02)
        raise TimeoutError("service did not answer hello")

    def log_tail(self, lines=20):
        # A service that exits at start says why only in its log, which the
        # test's temporary folder takes with it.
        try:
            with open(os.path.join(os.path.dirname(self.data_dir), "serve.log"), "rb") as log:
                return b"".join(log.readlines()[-lines:]).decode("utf-8", "replace")
        except OSError as e:
            return "(no service log: %s)" % e

    def link(self):
        link = Link(self.data_dir)
        link.hello()
        return link

    def kill9(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(timeout=10)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                link = Link(self.data_dir, timeout=3)
                link.hello()
                link.request("core.shutdown", {"stop_sessions": False})
                link.close()
                self.proc.wait(timeout=5)
            except Exception:
                self.kill9()
        self.kill_started_services()

    def kill_started_services(self):
        # Services started by clients (connect-or-start) run detached; find
        # them by their data directory argument and end them. They are not
        # our children, so their end is seen in /proc, and in their lock:
        # a leader shown as a zombie may still have threads ending, which
        # hold the service's files until the last of them is gone.
        killed = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            if b"serve" in argv and self.data_dir.encode() in argv:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                    killed.append(pid)
                except OSError:
                    pass

        def ended(pid):
            try:
                with open("/proc/%s/stat" % pid) as f:
                    return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
            except OSError:
                return True
        def lock_free():
            try:
                fd = os.open(os.path.join(self.data_dir, "core.lock"), os.O_RDWR)
            except OSError:
                return True
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return True
            except OSError:
                return False
            finally:
                os.close(fd)
        assert wait_until(lambda: all(ended(pid) for pid in killed) and lock_free(), timeout=10)

    def holder_pids(self):
        """Holders whose spec file lies in this data directory."""
        found = []
        prefix = self.data_dir.encode() + b"/"
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            if b"holder" in argv and any(a.startswith(prefix) for a in argv):
                found.append(int(pid))
        return found

    def kill_holders(self):
        # Holders outlive the service by design; a test ends its own.
        for pid in self.holder_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def sanitizer_reports(self):
        """Sanitizer reports of every service that wrote to this directory."""
        found = []
        for log in (os.path.join(os.path.dirname(self.data_dir), "serve.log"),
                    os.path.join(self.data_dir, "core.log")):
            try:
                text = open(log, "rb").read()
            except OSError:
                continue
            for marker in (b"AddressSanitizer", b"LeakSanitizer", b"runtime error:"):
                if marker in text:
                    found.append(log)
        return found

    def close(self):
        self.stop()
        self.kill_holders()
        reports = self.sanitizer_reports()
        if self._tmp:
            remove_tree(self._tmp)
        assert not reports, "sanitizer reports in %s" % reports

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---- pytest fixtures (imported by the test modules) ----

import pytest  # noqa: E402

needs_core = pytest.mark.skipif(not CORE or not os.path.exists(CORE),
                                reason="TARV_CORE is not set to the tarv-core binary")


@pytest.fixture
def service():
    s = Service()
    s.start()
    yield s
    s.close()


@pytest.fixture
def fresh():
    """A data directory with no service yet (clients may start one)."""
    s = Service()
    yield s
    s.close()
