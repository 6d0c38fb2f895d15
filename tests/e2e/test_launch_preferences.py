"""What the user's preferences decide about a new session's start: its
program runs through the user's login shell (so the shell's exported
proxy and model-service settings reach it) unless that is switched off,
and its terminal starts in the colours of the chosen theme."""

import json
import os
import stat

import pytest

from service_harness import needs_core, service, wait_until  # noqa: F401
from test_session_recovery import open_session, plain_screen
from test_terminal_viewers import open_link, request

pytestmark = needs_core


@pytest.fixture
def reporter(private_environment):
    """A login profile exporting a model address, and a program (not a
    shell) that prints what it was given."""
    home = os.environ["HOME"]
    with open(os.path.join(home, ".bash_profile"), "w") as f:
        f.write("export MY_MODEL_URL=http://models.internal:8080/v1\n")
    program = os.path.join(str(private_environment), "bin", "report-model")
    with open(program, "w") as f:
        f.write('#!/bin/sh\nprintf "model=[%s]\\n" "$MY_MODEL_URL"\nexec sleep 60\n')
    os.chmod(program, stat.S_IRWXU)
    return program


@pytest.mark.parametrize("login_shell, seen", [
    (None, "model=[http://models.internal:8080/v1]"),   # the default: on
    (True, "model=[http://models.internal:8080/v1]"),
    (False, "model=[]"),
])
def test_the_login_shell_preference_decides_what_the_program_sees(service, reporter, login_shell, seen):
    link = open_link(service)
    if login_shell is not None:
        updated = request(link, "settings.update", {"patch": {"launch_in_login_shell": login_shell}})
        assert "result" in updated, updated
    session = open_session(link, "model-%s" % login_shell, [], executable=reporter)
    launch = session["launch_id"]
    assert wait_until(lambda: "model=[" in plain_screen(link, launch), 20), plain_screen(link, launch)
    assert seen in plain_screen(link, launch)


def spec_facts(service, launch):
    key = "h-" + launch.replace("-", "")[:12]
    return json.load(open(os.path.join(service.data_dir, key + ".json")))["facts"]


@pytest.mark.parametrize("theme, foreground, background", [
    (None, [232, 234, 237], [23, 25, 29]),
    ("system", [232, 234, 237], [23, 25, 29]),
    ("light", [29, 29, 31], [255, 255, 255]),
    ("black", [245, 245, 245], [0, 0, 0]),
    ("dark", [232, 234, 237], [23, 25, 29]),
])
def test_a_new_terminal_starts_in_the_preferred_theme(service, theme, foreground, background):
    link = open_link(service)
    if theme is not None:
        updated = request(link, "settings.update", {"patch": {"terminal_theme": theme}})
        assert "result" in updated, updated
    session = open_session(link, "theme-%s" % theme, ["60"], executable="/bin/sleep")
    facts = spec_facts(service, session["launch_id"])
    assert (facts["cell_width"], facts["cell_height"], facts["scale"]) == (10, 20, None)
    assert (facts["foreground"], facts["background"]) == (foreground, background)


def test_a_reported_desktop_theme_outranks_the_preference(service):
    link = open_link(service)
    assert "result" in request(link, "settings.update", {"patch": {"terminal_theme": "light"}})
    reported = request(link, "desktop.presence", {"active": True, "theme": "black"})
    assert "result" in reported, reported
    session = open_session(link, "theme-reported", ["60"], executable="/bin/sleep")
    facts = spec_facts(service, session["launch_id"])
    assert (facts["foreground"], facts["background"]) == ([245, 245, 245], [0, 0, 0])


def scheme_watcher(folder):
    """Asks its terminal for the colour scheme ten times a second: prints
    the first dark answer, then the first light one."""
    program = os.path.join(str(folder), "bin", "scheme-watch")
    with open(program, "w") as f:
        f.write("#!/bin/bash\n"
                "stty -echo -icanon min 0 time 1\n"
                "dark=\n"
                "for i in $(seq 1 1200); do\n"
                "  printf '\\033[?996n'\n"
                "  reply=$(dd bs=32 count=1 2>/dev/null)\n"
                "  case \"$reply\" in\n"
                "    *'997;2n'*) echo scheme-light; exec sleep 60 ;;\n"
                "    *'997;1n'*) [ -n \"$dark\" ] || echo scheme-dark; dark=1 ;;\n"
                "  esac\n"
                "  sleep 0.1\n"
                "done\n")
    os.chmod(program, stat.S_IRWXU)
    return program


def test_a_running_terminal_follows_the_desktop_theme(service, private_environment):
    link = open_link(service)
    session = open_session(link, "follows", [], executable=scheme_watcher(private_environment))
    launch = session["launch_id"]
    # No desktop viewer has attached: the terminal answers in the theme the
    # service resolved, graphite.
    assert wait_until(lambda: "scheme-dark" in plain_screen(link, launch), 20), plain_screen(link, launch)
    reported = request(link, "desktop.presence", {"active": True, "theme": "paper"})
    assert "result" in reported, reported
    assert wait_until(lambda: "scheme-light" in plain_screen(link, launch), 20), plain_screen(link, launch)


def test_a_program_asking_before_any_viewer_is_told_the_preferred_scheme(service, private_environment):
    link = open_link(service)
    assert "result" in request(link, "settings.update", {"patch": {"terminal_theme": "light"}})
    session = open_session(link, "asks-first", [], executable=scheme_watcher(private_environment))
    launch = session["launch_id"]
    assert wait_until(lambda: "scheme-light" in plain_screen(link, launch), 20), plain_screen(link, launch)
    assert "scheme-dark" not in plain_screen(link, launch)
