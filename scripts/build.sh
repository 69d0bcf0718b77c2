#!/usr/bin/env bash
# Configures and builds zerbin into build/ (or build-sanitize/ with --sanitize).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
# The sanitized build has no Python module, so it is not told where pybind11 is (CMake would warn
# of an unused variable).
if [ "${1:-}" = "--sanitize" ]; then
    dir="$ZERBIN_ROOT/build-sanitize"
    extra=(-DCMAKE_BUILD_TYPE=Debug -DZERBIN_SANITIZE=ON -DZERBIN_BUILD_PYTHON=OFF)
else
    dir="$ZERBIN_ROOT/build"
    extra=(-Dpybind11_DIR="$("$PYTHON" -m pybind11 --cmakedir)")
fi
cmake -S "$ZERBIN_ROOT" -B "$dir" -G Ninja -DPython_EXECUTABLE="$PYTHON" "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$JOBS"
