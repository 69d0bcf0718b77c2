#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ tests (plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer) and the Python tests.
#
# The sanitized build starts at once, beside the plain build, at the lowest priority: it takes only
# the processors that the plain build and the plain tests leave idle, and never slows them; once
# they are done it goes on at the usual priority. The sanitized C++ tests run last. A compiler
# warning in either build fails the run. JOBS (default: every processor) sets how many compilers,
# C++ tests and Python test workers run at once.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/env.sh"

start=$SECONDS
# A stage's heading, with the time since the start and the processor time of the finished stages
# (user + system, the sanitized build's once it is waited for).
mkdir -p "$ZERBIN_ROOT/build" "$ZERBIN_ROOT/build-sanitize"
times_file="$ZERBIN_ROOT/build/stage-times"
stage() {
    local cpu
    times >"$times_file"  # in this shell: a command substitution would read a subshell's times
    cpu=$(awk 'NR == 2 { gsub(/s/, ""); split($1, u, "m"); split($2, s, "m"); print int(u[1] * 60 + u[2] + s[1] * 60 + s[2]) }' "$times_file")
    printf '\n== %s (at %dm%02ds, processor time %dm%02ds)\n' "$1" $(((SECONDS - start) / 60)) \
        $(((SECONDS - start) % 60)) $((cpu / 60)) $((cpu % 60))
}

# Fails on any compiler, linker or CMake warning in a build's output.
no_warnings() {
    if grep -nE 'warning:|CMake Warning' "$1"; then
        echo "error: the $2 build printed the warnings above ($1)" >&2
        return 1
    fi
}

# A process and every process below it (ninja starts each compiler in a process group of its own).
descendants() {
    ps -eo pid=,ppid= | awk -v root="$1" '{ parent[$1] = $2 }
        END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]; if (q == root) print p } }'
}

stage "Set-up: packages and Python requirements"
bash "$here/setup.sh"

stage "Sanitized build started in the background at the lowest priority (build-sanitize/build.log)"
sanitize_log="$ZERBIN_ROOT/build-sanitize/build.log"
nice -n 19 bash -c 'bash "$1" --sanitize; status=$?; echo "== sanitized build ended after ${SECONDS}s"; exit $status' \
    _ "$here/build.sh" >"$sanitize_log" 2>&1 &
sanitize_build=$!
# A run that stops early ends that build (and nothing else).
trap 'kill -TERM $(descendants "$sanitize_build") 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

stage "Plain build: the module and the C++ tests (build/build.log)"
bash "$here/build.sh" 2>&1 | tee "$ZERBIN_ROOT/build/build.log"
no_warnings "$ZERBIN_ROOT/build/build.log" plain

stage "C++ tests"
(cd "$ZERBIN_ROOT/build" && ctest --output-on-failure -j "$JOBS")

stage "Python tests"
# Each worker runs in a scratch folder of its own (tests/python/conftest.py). The tests marked
# "alone" run at the end, with nothing beside them.
python_tests() {
    (cd "$ZERBIN_ROOT" && PYTHONPATH="$ZERBIN_ROOT/build${PYTHONPATH:+:$PYTHONPATH}" "$PYTHON" -m pytest -q "$@" tests/python)
}
python_tests -n "$JOBS" --dist worksteal -m "not alone"

stage "Waiting for the sanitized build"
# Nothing runs beside it any more: back to the usual priority where the user may raise it (root),
# so that other work on the machine does not starve it.
renice -n 0 -p $(descendants "$sanitize_build") >/dev/null 2>&1 || true
if ! wait "$sanitize_build"; then
    tail -n 60 "$sanitize_log"
    echo "error: the sanitized build failed ($sanitize_log)" >&2
    exit 1
fi
trap - EXIT
tail -n 1 "$sanitize_log"
no_warnings "$sanitize_log" sanitized

stage "C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
(cd "$ZERBIN_ROOT/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$JOBS")

stage "Python tests that need the processors to themselves"
python_tests -m alone

stage "All tests passed"
