#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ tests (plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer) and the Python tests.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/env.sh"
bash "$here/setup.sh"

bash "$here/build.sh"
(cd "$ZERBIN_ROOT/build" && ctest --output-on-failure -j "$JOBS")

bash "$here/build.sh" --sanitize
(cd "$ZERBIN_ROOT/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$JOBS")

cd "$ZERBIN_ROOT"
PYTHONPATH="$ZERBIN_ROOT/build${PYTHONPATH:+:$PYTHONPATH}" "$PYTHON" -m pytest -q tests/python
