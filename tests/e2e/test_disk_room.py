"""Before it builds, make test says when the disk holds less room than a
cold run writes: the warning names the folder and the free room, and a
disk with room enough hears nothing."""

import os
import re
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD = os.path.join(SOURCE, "build")


def disk_room(need_gib):
    # A temporary folder on the build's own disk: that disk is named once.
    env = dict(os.environ, TMPDIR=BUILD)
    return subprocess.run(
        ["make", "--no-print-directory", "-s", "-C", SOURCE, "disk-room",
         "TEST_DISK_GIB=%d" % need_gib],
        env=env, capture_output=True, text=True, timeout=60)


def test_less_room_than_a_run_writes_is_said_and_enough_room_is_not():
    free_gib = shutil.disk_usage(BUILD).free // 2**30
    short = disk_room(free_gib + 1000)
    assert short.returncode == 0, short.stderr
    lines = short.stdout.splitlines()
    assert len(lines) == 1, short.stdout
    said = re.match(r"warning: (\d+) GiB free where build is; make test writes about (\d+) GiB",
                    lines[0])
    assert said, lines[0]
    # The tests beside this one write and remove files meanwhile.
    assert abs(int(said.group(1)) - free_gib) <= 2, lines[0]
    assert int(said.group(2)) == free_gib + 1000
    assert "No space left on device" in lines[0]

    roomy = disk_room(0)
    assert roomy.returncode == 0, roomy.stderr
    assert roomy.stdout == ""
