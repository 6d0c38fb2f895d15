#!/bin/sh
# Every figure of a session's cost and a keystroke's path in one run, tarv
# beside tmux where tmux has the same measure: where a key's and an open's
# time go hop by hop (bench_key_path, the key probe on in every process),
# keystroke echo and 64 MiB cat shares through an attached viewer
# (echo_throughput_bench.py), session open and 50 idle shells
# (session_cost_bench.py).
#
# Usage: bench/probe/side_by_side.sh BUILD_DIR   (a tree built with
# TARV_BENCH=ON and `ninja bench_key_path`). The scripts' own environment
# variables (TARV_BENCH_ROUNDS, TARV_BENCH_KEYS, TARV_BENCH_STREAM_MIB,
# TARV_BENCH_IDLE_SECONDS, TARV_BENCH_LOAD, ...) pass through.
set -e
build=$(cd "${1:?usage: side_by_side.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
core="$build/core/main/tarv-core"
python=/usr/bin/python3  # Debian's, with pytest for the shared harness

echo "## Where the time goes (key probe)"
"$build/bench/probe/bench_key_path" "${TARV_BENCH_KEYS:-200}"
echo
echo "## Echo and throughput beside tmux"
"$python" "$here/runtime/echo_throughput_bench.py" "$core"
echo
echo "## What a session costs beside tmux"
"$python" "$here/runtime/session_cost_bench.py" "$core"
