#!/usr/bin/python3
"""Session open to first output of several tarv-core builds and tmux in one
run, rounds interleaved (the order reversed every other round), so that a
change is measured against the build before it under the same load.

Each build runs its own service with a private data directory; the opens
are those of session_cost_bench.py (session.open and terminal.attach on
one connection until the program's first line, against a tmux control
client's new-window until its %output line).

Usage: open_side_by_side.py LABEL=TARV_CORE [LABEL=TARV_CORE ...]
Environment: TARV_BENCH_ROUNDS (rounds, 30).
Prints the load, then one line per build and one for tmux."""

import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

BUILDS = [arg.split("=", 1) for arg in sys.argv[1:]]
sys.argv = sys.argv[:1]  # session_cost_bench reads a core from its arguments

import session_cost_bench as bench  # noqa: E402  (puts the e2e harness on the path)
import service_harness  # noqa: E402
from relay_client import pct  # noqa: E402

ROUNDS = int(os.environ.get("TARV_BENCH_ROUNDS", "30"))


def main():
    if not BUILDS or any(len(b) != 2 or not os.path.exists(b[1]) for b in BUILDS):
        print(__doc__)
        return 2
    root = bench.private_environment("tarv-open-side-by-side-")
    bench.CWD = os.path.join(root, "work")
    os.makedirs(bench.CWD)
    services, clients, control = [], [], None
    server = bench.Tmux("side-%d" % os.getpid())
    try:
        for i, (_, core) in enumerate(BUILDS):
            service_harness.CORE = os.path.abspath(core)
            service = bench.Service(os.path.join(root, "data-%d" % i))
            services.append(service)
            service.start()
            clients.append(bench.Client(service.data_dir))
        control = bench.ControlClient(server)
        took = {label: [] for label, _ in BUILDS}
        took["tmux"] = []
        # A warm-up of each, left out.
        for client in clients:
            bench.tarv_open(client, 999)
        bench.tmux_open(control, server, 900)
        for r in range(ROUNDS):
            order = list(range(len(clients) + 1))
            if r % 2:
                order.reverse()
            for k in order:
                if k == len(clients):
                    took["tmux"].append(bench.tmux_open(control, server, r))
                else:
                    took[BUILDS[k][0]].append(bench.tarv_open(clients[k], r))
        print("load %s, %d rounds" % (open("/proc/loadavg").read().split()[0], ROUNDS))
        tmux = statistics.median(took["tmux"])
        for label, values in took.items():
            med = statistics.median(values)
            print("%-12s median %.2f ms  p90 %.2f ms  %.2fx tmux" % (label, med, pct(values, 0.9), med / tmux))
    finally:
        if control:
            control.close()
        for client in clients:
            client.close()
        for service in services:
            service.stop()
            service.kill_holders()
        server.close()
        service_harness.remove_tree(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
