"""A process's proportional memory (PSS) by kind, from /proc/PID/smaps:
the malloc heap and other anonymous memory, thread stacks, the program's
own file, shared libraries, fonts, shared memory (images, window buffers)
and other mapped files. The benchmarks print the largest shares of each
process before and after a change, so a saving is put where it was made."""

import os

KINDS = ("heap", "stacks", "program", "libraries", "fonts", "shared memory", "files")


def _kind(path, size_kb, exe):
    if path in ("", "[heap]"):
        # glibc gives every thread's stack 8 MiB, mapped anonymous.
        return "stacks" if size_kb == 8192 else "heap"
    if path.startswith("[stack"):
        return "stacks"
    if path.startswith("["):
        return "files" if path in ("[vvar]", "[vdso]", "[vsyscall]") else "heap"
    if path.startswith(("/memfd:", "/dev/shm/", "/SYSV")) or "(deleted)" in path:
        return "shared memory"
    if path == exe:
        return "program"
    name = os.path.basename(path)
    if "/fonts/" in path or name.endswith((".ttf", ".otf", ".ttc", ".pcf.gz", ".cache-8")):
        return "fonts"
    if ".so" in name:
        return "libraries"
    return "files"


def memory_kinds(pid):
    """{kind: PSS bytes} of one process; empty when it is gone."""
    kinds = dict.fromkeys(KINDS, 0)
    try:
        exe = os.readlink("/proc/%d/exe" % pid)
        with open("/proc/%d/smaps" % pid) as f:
            kind = "heap"
            for line in f:
                first = line.split(None, 1)[0]
                if "-" in first and not first.endswith(":"):
                    fields = line.split(None, 5)
                    path = fields[5].strip() if len(fields) > 5 else ""
                    lo, hi = (int(x, 16) for x in first.split("-"))
                    kind = _kind(path, (hi - lo) // 1024, exe)
                elif first == "Pss:":
                    kinds[kind] += int(line.split()[1]) * 1024
    except OSError:
        return {}
    return kinds


def add_kinds(total, kinds):
    for k, v in kinds.items():
        total[k] = total.get(k, 0) + v
    return total


def largest(kinds, n=3):
    """The n largest shares as "kind MB, kind MB, kind MB"."""
    top = sorted(kinds.items(), key=lambda kv: -kv[1])[:n]
    return ", ".join("%s %.1f" % (k, v / 1e6) for k, v in top)
