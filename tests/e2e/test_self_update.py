"""Self-update end to end: a local HTTPS feed signed with a test key, the
packed build as the new release, an older release installed in a private
home; check, download, verify, stage and hand over, and the refusals that
must leave the installed folder untouched."""

import atexit
import hashlib
import http.server
import io
import json
import os
import shutil
import ssl
import subprocess
import tarfile
import tempfile
import threading
import time
from pathlib import Path

import pytest

from feed_certificates import make_certificates

REPO = Path(__file__).resolve().parents[2]
BUILD = os.environ.get("TARV_BUILD_DIR")
DESKTOP = os.environ.get("TARV_DESKTOP")
TOOL = os.environ.get("TARV_UPDATE_CHECK")

pytestmark = pytest.mark.skipif(
    not (BUILD and DESKTOP and TOOL and shutil.which("curl") and shutil.which("openssl")),
    reason="needs the built desktop, tarv-update-check, curl and openssl")

nacl_signing = pytest.importorskip("nacl.signing")


# ---- the HTTPS feed server ----

class FeedHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the feed folder; a name ending in ".nolength" is sent without a
    length, closing the connection at the end, as a server that streams."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.endswith(".nolength"):
            body = (Path(self.directory) / self.path.lstrip("/")).read_bytes()
            self.protocol_version = "HTTP/1.0"
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            for at in range(0, len(body), 4096):
                self.wfile.write(body[at:at + 4096])
            return
        super().do_GET()


_PACKED = {}


def packed_once():
    """The built programs packed once per run: packing a sanitized build
    takes minutes, and every test packs the same programs."""
    if "archive" not in _PACKED:
        folder = Path(tempfile.mkdtemp(prefix="tarv-packed-"))
        atexit.register(shutil.rmtree, folder, True)
        args = [str(REPO / "scripts" / "package"), BUILD, str(folder / "out")]
        if not (Path(BUILD) / "core" / "main" / "tarv-core").exists():
            args.append("--without-service")
        done = subprocess.run(args, capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stderr
        _PACKED["archive"] = Path(done.stdout.splitlines()[0])
    return _PACKED["archive"]


@pytest.fixture
def world(tmp_path):
    w = World(tmp_path)
    yield w
    w.close()
    # Each test holds its own copies of the packed build (the archive, the
    # feed's copy, an installed folder): with a sanitized build that is most
    # of a gigabyte, and pytest keeps the folders of its last runs.
    shutil.rmtree(tmp_path, ignore_errors=True)


class World:
    def __init__(self, tmp):
        self.tmp = tmp
        self.home = tmp / "home"
        for sub in ("", ".config", ".cache", ".local/share", ".local/state", "run"):
            (self.home / sub).mkdir(parents=True, exist_ok=True)
        os.chmod(self.home / "run", 0o700)
        self.install = self.home / ".local" / "opt" / "tarv"
        self.data = self.home / ".local" / "share" / "TARV-Velm"
        self.cache = self.home / ".cache" / "TARV-Velm" / "updates"
        self.site = tmp / "site"
        self.feed_dir = self.site / "tarv" / "updates"
        self.feed_dir.mkdir(parents=True)
        self.key = nacl_signing.SigningKey.generate()
        ca, cert, key = make_certificates(tmp / "certs")
        self.ca = ca
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        handler = lambda *a, **k: FeedHandler(*a, directory=str(self.site), **k)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"https://127.0.0.1:{self.server.server_address[1]}/tarv/updates/latest.json"
        self.release = self.pack()
        self.version = json.loads(self.release_json(self.release))["version"]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=10)

    # The build packed by the project's own script: the new release.
    def pack(self):
        """This test's copy of the built programs' release archive."""
        packed = packed_once()
        out = self.tmp / "packed"
        out.mkdir()
        try:
            os.link(packed, out / packed.name)  # read only here: a link saves a copy
        except OSError:
            shutil.copyfile(packed, out / packed.name)
        return out / packed.name

    @staticmethod
    def release_json(archive):
        with tarfile.open(archive) as t:
            return t.extractfile("tarv/release.json").read()

    def install_old(self, version="0.0.1"):
        """An older release in the user's folder: the packed layout with a
        program of its own that reports the old version."""
        with tarfile.open(self.release) as t:
            t.extractall(self.install.parent, filter="data") if hasattr(tarfile, "data_filter") \
                else t.extractall(self.install.parent)
        info = json.loads((self.install / "release.json").read_text())
        info["version"] = version
        (self.install / "release.json").write_text(json.dumps(info))
        program = self.install / "bin" / "tarv"
        program.unlink()
        program.write_text(f"#!/bin/sh\necho 'tarv {version}'\n")
        program.chmod(0o755)
        return self.snapshot(self.install)

    @staticmethod
    def snapshot(folder):
        out = {}
        for path in sorted(folder.rglob("*")):
            rel = str(path.relative_to(folder))
            out[rel] = path.read_bytes() if path.is_file() and not path.is_symlink() else None
        return out

    def publish(self, archive_bytes, *, name=None, size=None, sign_with=None, suffix=""):
        """Puts an archive and a signed feed naming it on the server."""
        name = name or self.release.name
        folder = self.feed_dir / self.version
        folder.mkdir(exist_ok=True)
        (folder / (name + suffix)).write_bytes(archive_bytes)
        manifest = {
            "version": self.version, "build": "test", "released_at": "2026-12-17T00:00:00Z",
            "minimum_glibc": "2.36", "notes": ["测试版本"],
            "platforms": {"linux-x86_64": {
                "url": f"{self.version}/{name}{suffix}",
                "sha256": hashlib.sha256(archive_bytes).hexdigest(),
                "size": len(archive_bytes) if size is None else size}},
        }
        body = json.dumps(manifest, indent=2).encode()
        (self.feed_dir / "latest.json").write_bytes(body)
        signer = sign_with or self.key
        signature = signer.sign(body).signature
        import base64
        (self.feed_dir / "latest.json.sig").write_text(base64.b64encode(signature).decode() + "\n")

    def env(self):
        import base64
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home), "SHELL": "/bin/sh",
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_STATE_HOME": str(self.home / ".local" / "state"),
            "XDG_RUNTIME_DIR": str(self.home / "run"),
            "TARV_UPDATE_FEED_URL": self.url,
            "TARV_UPDATE_PUBLIC_KEY": base64.b64encode(bytes(self.key.verify_key)).decode(),
            "TARV_UPDATE_CA_FILE": str(self.ca),
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def check(self, *extra, env=None):
        self.data.mkdir(parents=True, exist_ok=True)
        return subprocess.run(
            [TOOL, "--program", str(self.install / "bin" / "tarv"), "--data-dir", str(self.data),
             *extra],
            env=env or self.env(), capture_output=True, text=True, timeout=120)


def wait_for(predicate, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def test_check_download_stage_and_hand_over(world):
    world.install_old()
    world.publish(world.release.read_bytes())
    done = world.check()
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [f"phase: ready {world.version}", "hand-over: started"]

    log = world.cache / "install.log"
    assert wait_for(lambda: log.exists() and log.read_text().startswith("updated"))
    assert log.read_text() == f"updated {world.install}\n"
    version = subprocess.run([str(world.install / "bin" / "tarv"), "-V"],
                             capture_output=True, text=True, timeout=10)
    assert version.stdout == f"TARV-vezu {world.version}\n"
    assert json.loads((world.install / "release.json").read_text())["version"] == world.version
    # The old folder is kept under "previous"; the staged copy was moved in.
    kept = list((world.cache / "previous").iterdir())
    assert len(kept) == 1 and kept[0].name.startswith("TARV-vezu 0.0.1 (")
    assert (kept[0] / "bin" / "tarv").read_text() == "#!/bin/sh\necho 'tarv 0.0.1'\n"
    assert not (world.cache / world.version / "app" / "tarv").exists()
    prefs = json.loads((world.data / "updates.json").read_text())
    assert prefs == {"auto": True, "pending": {"version": world.version, "notes": ["测试版本"]}}


def test_a_staged_release_is_proved_again_before_it_is_used(world):
    world.install_old()
    world.publish(world.release.read_bytes())
    done = world.check("--no-hand-over")
    assert done.stdout == f"phase: ready {world.version}\n", done.stderr
    # Staged and proved: the next check needs no download at all.
    (world.feed_dir / world.version / world.release.name).unlink()
    done = world.check("--no-hand-over")
    assert done.stdout == f"phase: ready {world.version}\n", done.stderr
    # A staged folder changed afterwards is not trusted: it is staged anew,
    # which needs the archive the server no longer has.
    staged = world.cache / world.version / "app" / "tarv"
    (staged / "bin" / "planted").write_text("x")
    done = world.check("--no-hand-over")
    assert done.returncode == 1
    assert "update check failed: update_fetch_failed: " in done.stderr
    assert not (world.cache / world.version / "ready").exists()
    assert (world.install / "bin" / "tarv").read_text() == "#!/bin/sh\necho 'tarv 0.0.1'\n"


FAILURE_TEXTS = {
    "plain http feed": "更新地址不是安全的 https 地址，已拒绝连接。",
    "certificate not trusted": "无法验证更新服务的证书，已拒绝连接，请检查系统时间和网络环境。",
    "signature of another key": "无法验证更新信息，已取消下载，稍后会自动重试。",
    "host unreachable": "暂时无法连接更新服务，请检查网络或稍后重试。",
}


@pytest.mark.parametrize("case", sorted(FAILURE_TEXTS))
def test_each_kind_of_failure_reads_its_own_text(world, case):
    world.install_old()
    world.publish(world.release.read_bytes(),
                  sign_with=nacl_signing.SigningKey.generate() if case.startswith("signature")
                  else None)
    env = world.env()
    if case == "plain http feed":
        env["TARV_UPDATE_FEED_URL"] = world.url.replace("https://", "http://")
    elif case == "certificate not trusted":
        del env["TARV_UPDATE_CA_FILE"]
    elif case == "host unreachable":
        # Port 1 on the loopback refuses at once.
        env["TARV_UPDATE_FEED_URL"] = "https://127.0.0.1:1/tarv/updates/latest.json"
    done = world.check(env=env)
    assert done.returncode == 1, done.stderr
    assert done.stdout.splitlines()[0] == "phase: failed " + FAILURE_TEXTS[case], done.stderr


def test_nothing_newer_prunes_staged_versions(world):
    world.install_old(world.version)
    world.publish(world.release.read_bytes())
    for name in ("9.9.9", "previous"):
        (world.cache / name).mkdir(parents=True)
    done = world.check()
    assert (done.returncode, done.stdout) == (0, "phase: up-to-date\n"), done.stderr
    assert not (world.cache / "9.9.9").exists()
    assert (world.cache / "previous").exists()
    assert (world.cache / "latest.json").exists()


def tar_with(members):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as t:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = 0o755
            t.addfile(info, io.BytesIO(data))
    return out.getvalue()


def tampered(data):
    """The archive with one byte of a program changed, same length."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(data)) as src, tarfile.open(fileobj=raw, mode="w:gz") as t:
        for member in src.getmembers():
            body = src.extractfile(member).read() if member.isfile() else None
            if body and member.name == "tarv/bin/tarv":
                body = body[:100] + bytes([body[100] ^ 1]) + body[101:]
            t.addfile(member, io.BytesIO(body) if body is not None else None)
    return raw.getvalue()


REFUSALS = {
    "wrong signature": "update_signature_mismatch",
    "tampered archive": "update_payload_mismatch",
    "archive with dot dot": "update_unpack_failed",
    "archive too large": "update_payload_mismatch",
    "archive too large without a length": "update_payload_mismatch",
}


@pytest.mark.parametrize("case", sorted(REFUSALS))
def test_refusals_leave_the_installation_untouched(world, case):
    before = world.install_old()
    archive = world.release.read_bytes()
    if case == "wrong signature":
        world.publish(archive, sign_with=nacl_signing.SigningKey.generate())
    elif case == "tampered archive":
        # Signed digest and size of the real archive, other bytes served.
        world.publish(archive)
        bad = tampered(archive)
        (world.feed_dir / world.version / world.release.name).write_bytes(
            bad[:len(archive)].ljust(len(archive), b"\0"))
    elif case == "archive with dot dot":
        world.publish(tar_with([("tarv/release.json", b"{}"), ("tarv/../../escaped", b"x")]),
                      name="dotdot.tar.gz")
    elif case == "archive too large":
        world.publish(archive, size=len(archive) - 1)
    else:
        # Far past the signed size: the download stops at the limit.
        world.publish(archive, size=len(archive) // 2, suffix=".nolength")

    done = world.check()
    assert done.returncode == 1
    assert done.stdout.splitlines()[0].startswith("phase: failed ")
    assert "hand-over" not in done.stdout
    line = [l for l in done.stderr.splitlines() if l.startswith("tarv: update check failed: ")]
    assert len(line) == 1, done.stderr
    code = line[0].removeprefix("tarv: update check failed: ").split(":")[0]
    assert code == REFUSALS[case], done.stderr
    assert World.snapshot(world.install) == before
    assert not (world.cache / "install.log").exists()
    assert not (world.cache / "escaped").exists()
    assert not (world.cache / world.version / "escaped").exists()
    # Nothing half-staged is left to be installed.
    assert not (world.cache / world.version / "ready").exists()
