"""A codex session's conversation title comes from codex itself: once the
session-start hook names the thread, the service starts the session's codex
as an app server, reads the thread's name and shows it as the session's
provider title. Each app server is killed once it has answered, and the
service stops its readers when it shuts down."""

import json
import os
import shlex

import pytest

from service_harness import Service, needs_core, wait_until
from test_agent_events import REVISION, emitter, session_env

pytestmark = needs_core

TITLE = "整理发布说明"


def stand_in_codex(path, servers, variables):
    """As the agent it waits for the launch's variables, runs its
    session-start hook (hooks run inside the agent's process tree) and
    waits; as "app-server --stdio" it notes its pid, answers the handshake
    and "thread/read" for thread x1 in its own folder, then hangs until it
    is killed."""
    start = json.dumps({"hook_event_name": "SessionStart", "session_id": "x1", "source": "startup"})
    script = "#!/bin/sh\n"
    # Asked whether it runs in-process: it has no such option.
    script += 'if [ "$1" = "--help" ]; then echo "Usage: codex"; exit 0; fi\n'
    script += 'if [ "$1 $2" != "app-server --stdio" ]; then\n'
    script += "  while [ ! -e %s ]; do sleep 0.05; done\n" % shlex.quote(variables)
    script += "  . %s\n" % shlex.quote(variables)
    script += ('  printf %%s %s | "$EMITTER" --provider codex --integration-revision %s\n'
               % (shlex.quote(start), REVISION))
    script += "  exec sleep 120\nfi\n"
    script += "echo $$ >> '%s'\n" % servers
    script += "read line; echo '{\"id\":1,\"result\":{}}'\n"
    script += "read line; read line\n"
    script += ("printf '{\"id\":2,\"result\":{\"thread\":{\"id\":\"x1\",\"ephemeral\":false,"
               "\"cwd\":\"%%s\",\"name\":\"%s\"}}}\\n' \"$(pwd)\"\n") % TITLE
    script += "exec sleep 120\n"
    with open(path, "w") as f:
        f.write(script)
    os.chmod(path, 0o755)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie has ended; only its parent has not collected it yet.
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] != "Z"


@pytest.fixture
def codex_service(tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARV_")}
    env.update({"HOME": str(home), "SHELL": "/bin/sh", "TARV_DATA_DIR": str(tmp_path / "data")})
    s = Service(data_dir=tmp_path / "data", env=env)
    s.start()
    yield s
    s.kill_holders()
    s.close()


def test_the_codex_thread_name_becomes_the_session_title(codex_service, tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    servers = str(tmp_path / "app-servers")
    # The stand-in takes the place of codex where the codex launcher finds it.
    bin_dir = tmp_path / "home" / ".local" / "bin"
    bin_dir.mkdir(parents=True)
    codex = str(bin_dir / "codex")
    variables = str(tmp_path / "variables.sh")
    stand_in_codex(codex, servers, variables)
    link = codex_service.link()
    opened = link.request("session.open", {
        "caller_id": "e2e", "request_id": "codex-1", "cwd": str(work), "executable": codex,
        "args": [], "provider_id": "codex", "integration_revision": REVISION})
    assert "result" in opened, opened
    session = opened["result"]["session"]
    assert session["details"]["integration_enabled"] is True

    exports = {name: value for name, value in session_env(codex_service, session).items()
               if name.startswith("TARV_VEZU_")}
    exports["EMITTER"] = str(emitter(tmp_path, codex_service))
    with open(variables + ".part", "w") as f:
        f.writelines("export %s=%s\n" % (name, shlex.quote(value)) for name, value in exports.items())
    os.rename(variables + ".part", variables)

    def provider_title():
        for s in link.request("session.list", {})["result"]["sessions"]:
            if s["launch_id"] == session["launch_id"]:
                return s["details"].get("provider_session_title")
        return None

    assert wait_until(provider_title) == TITLE
    started = [int(p) for p in open(servers).read().split()]
    assert started
    # The first read has answered; its server does not outlive it.
    assert wait_until(lambda: not alive(started[0]), timeout=10)
    codex_service.stop()
    assert codex_service.proc.returncode == 0  # shut down, not killed
    for pid in [int(p) for p in open(servers).read().split()]:
        assert not alive(pid)
