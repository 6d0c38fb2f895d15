#!/usr/bin/python3
"""The desktop's terminal figures beside their peers, in one run on one
machine:
- a key press to the painted frame that shows its echo (`cat` in the
  session), beside the runtime's own echo figure (a viewer on the
  service's socket, as bench/runtime/live_relay_bench.py measures it);
- `cat` of 64 MiB in the visible pane: the bytes per second the view
  applies, beside the client library's stream figure for the same file
  (bench/client BM_ServiceStreamOutput), the frames painted per second
  meanwhile, and the window's resident memory before and at its most.

Usage: side_by_side.py [build directory]   (default: build/release)
Needs a build with -DTARV_BENCH=ON. Prints a Markdown table."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
CORE = os.path.join(BUILD, "core", "main", "tarv-core")
DESKTOP = os.path.join(BUILD, "bench", "desktop", "bench_desktop")
CLIENT = os.path.join(BUILD, "bench", "client", "bench_client")

# The runtime benchmark reads the service's path from its arguments or
# TARV_CORE when it is imported.
os.environ["TARV_CORE"] = CORE
sys.argv = [sys.argv[0]]
sys.path.insert(0, os.path.join(ROOT, "bench", "runtime"))
import live_relay_bench  # noqa: E402


def private_home(root):
    """Everything this run starts sees a home and XDG folders of its own."""
    home = os.path.join(root, "home")
    run = os.path.join(root, "run")
    os.makedirs(home)
    os.makedirs(run, mode=0o700)
    os.environ.update({
        "HOME": home, "XDG_RUNTIME_DIR": run, "SHELL": "/bin/sh",
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
    })
    for k in [k for k in os.environ if k.startswith("TARV_") and k != "TARV_CORE"]:
        del os.environ[k]


def runtime_echo():
    service = live_relay_bench.Service()
    service.start()
    try:
        return live_relay_bench.echo_latency(service)
    finally:
        service.close()


def google_benchmark(program, pattern):
    """The benchmarks' entries by name, from the program's JSON output."""
    done = subprocess.run([program, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                          capture_output=True, text=True, timeout=1800)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s" % (program, done.stderr[-2000:]))
    entries = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if "error_message" in b:
            sys.exit("%s: %s" % (b["name"], b["error_message"]))
        entries[b["name"].split("/")[0]] = b
    return entries


def main():
    for program in (CORE, DESKTOP, CLIENT):
        if not os.access(program, os.X_OK):
            sys.exit("missing %s (build with -DTARV_BENCH=ON)" % program)
    scratch = tempfile.mkdtemp(prefix="tarv-side-by-side-")
    private_home(scratch)

    echo = runtime_echo()
    desktop = google_benchmark(DESKTOP, "BM_KeyToPaintedEcho|BM_CatInVisiblePane/64/")
    client = google_benchmark(CLIENT, "BM_ServiceStreamOutput")

    key = desktop["BM_KeyToPaintedEcho"]
    pane = desktop["BM_CatInVisiblePane"]
    stream = client["BM_ServiceStreamOutput"]
    mib = 1 << 20
    view_rate = pane["bytes_per_second"] / mib
    client_rate = stream["bytes_per_second"] / mib

    print("| measure | desktop | peer | desktop / peer | target |")
    print("|---|---|---|---|---|")
    print("| key press to painted echo (`cat`), median ms | %.2f | runtime echo %.2f | - | < 8 |" % (
        key["median_ms"], statistics.median(echo)))
    print("| key press to painted echo (`cat`), p99 ms | %.2f | runtime echo %.2f | - | - |" % (
        key["p99_ms"], live_relay_bench.pct(echo, 0.99)))
    print("| `cat` 64 MiB in the visible pane, MiB/s (file bytes) | %.1f | client stream %.1f | %.0f%% | >= 90%% |"
          % (view_rate, client_rate, 100 * view_rate / client_rate))
    print("| bytes applied by the view meanwhile, MB/s | %.1f | - | - | - |" % pane["applied_mb_per_s"])
    print("| frames painted per second meanwhile | %.0f | - | - | >= 30 |" % pane["frames_per_s"])
    print("| window resident memory before / at most meanwhile, MiB | %.0f / %.0f | - | - | - |"
          % (pane["rss_before_mib"], pane["rss_peak_mib"]))

    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
