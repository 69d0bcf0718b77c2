#!/usr/bin/env bash
# Builds and runs the pricing benchmark on the Solomon 100-customer R1, C1 and RC1 instances
# (or on the files given). Needs Boost's graph headers for the reference pricer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
dpkg -s libboost-graph-dev >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq libboost-graph-dev; }
cmake -S "$ZERBIN_ROOT" -B "$ZERBIN_ROOT/build-bench" -G Ninja -DPython_EXECUTABLE="$PYTHON" \
      -Dpybind11_DIR="$("$PYTHON" -m pybind11 --cmakedir)" -DZERBIN_BUILD_BENCH=ON -DZERBIN_BUILD_TESTS=OFF \
      -DZERBIN_BUILD_PYTHON=OFF >/dev/null
cmake --build "$ZERBIN_ROOT/build-bench" --target pricing_bench -j "$JOBS"
data="$ZERBIN_ROOT/../shared/data/solomon/100"
if [ $# -eq 0 ]; then set -- "$data"/R1*.txt "$data"/C1*.txt "$data"/RC1*.txt; fi
"$ZERBIN_ROOT/build-bench/pricing_bench" "$@"
