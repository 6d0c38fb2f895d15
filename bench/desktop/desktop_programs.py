"""Which desktop programs an X window benchmark measures: the build's own,
or several named in a variable as name=path,... (to compare builds in one
run)."""

import os


def desktop_programs(variable, default):
    """(name, path) of every desktop program to measure: those `variable`
    lists, else `default` as "desktop"."""
    listed = os.environ.get(variable, "")
    if not listed:
        return [("desktop", default)]
    out = []
    for item in listed.split(","):
        name, _, path = item.partition("=")
        out.append((name, os.path.abspath(path)))
    return out
