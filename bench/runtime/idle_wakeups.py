#!/usr/bin/python3
"""Which threads of an idle service and its holders wake, and when: a few
shells are opened and left with no viewer, then the wake-ups (context
switches) of every thread are counted over consecutive windows after the
last prompt, so a bounded tail after a change (a holder's checkpoint, the
service's last looks at its store's log) reads apart from a periodic timer
(which would show in every window).

Usage: idle_wakeups.py [path of tarv-core]   (default: $TARV_CORE)
Environment: TARV_BENCH_SESSIONS (shells, 2), TARV_BENCH_WINDOW_SECONDS
(length of one window, 5), TARV_BENCH_WINDOWS (windows, 8).
Prints one line per window: the total, then each thread that woke."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import session_cost_bench as bench  # noqa: E402  (puts the e2e harness on the path)
import service_harness  # noqa: E402

SESSIONS = int(os.environ.get("TARV_BENCH_SESSIONS", "2"))
WINDOW = float(os.environ.get("TARV_BENCH_WINDOW_SECONDS", "5"))
WINDOWS = int(os.environ.get("TARV_BENCH_WINDOWS", "8"))


def switches(pid):
    """Context switches so far of each of the process's threads, by
    (pid, tid, name)."""
    out = {}
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            n = 0
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        n += int(line.split()[1])
            out[(pid, int(tid), name)] = n
        except OSError:
            pass
    return out


def all_switches(pids):
    out = {}
    for pid in pids:
        out.update(switches(pid))
    return out


def main():
    if not bench.CORE or not os.path.exists(bench.CORE):
        print("idle_wakeups: TARV_CORE is not set to the tarv-core binary; skipped")
        return 0
    root = bench.private_environment("tarv-idle-wakeups-")
    os.environ["PS1"] = "$ " if os.getuid() else "# "
    bench.CWD = os.path.join(root, "work")
    os.makedirs(bench.CWD)
    service = bench.Service(os.path.join(root, "data"))
    try:
        service.start()
        client = bench.Client(service.data_dir)
        channels = [client.attach(client.open(bench.SHELL, "idle-%d" % i)) for i in range(SESSIONS)]
        for ch in channels:
            client.wait(ch, os.environ["PS1"].encode())
        client.close()  # nobody watches them any more
        quiet_since = time.monotonic()
        pids = [service.proc.pid] + sorted(service.holder_pids())
        roles = {service.proc.pid: "service"}
        roles.update({pid: "holder" for pid in pids[1:]})
        print("%d shells, service %d, holders %s" % (SESSIONS, pids[0], " ".join(map(str, pids[1:]))))
        before = all_switches(pids)
        for _ in range(WINDOWS):
            start = time.monotonic() - quiet_since
            time.sleep(WINDOW)
            after = all_switches(pids)
            woke = {k: after[k] - before.get(k, 0) for k in after if after[k] != before.get(k, 0)}
            before = after
            detail = ", ".join("%s %d/%d %s: %d" % (roles[k[0]], k[0], k[1], k[2], n)
                               for k, n in sorted(woke.items()))
            print("%5.1f-%5.1f s after the last prompt: %3d  %s"
                  % (start, time.monotonic() - quiet_since, sum(woke.values()), detail))
    finally:
        service.stop()
        service.kill_holders()
        service_harness.remove_tree(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
