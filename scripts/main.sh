#!/usr/bin/env bash
# Installs everything, builds and installs the zerbin module, and solves the example instance.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/env.sh"
echo "== Set-up: packages and Python requirements for $PYTHON"
bash "$here/setup.sh"
# pip shows the compiler's progress only when verbose; the build is kept in build/wheel-*, so a
# second run compiles only what changed.
echo "== Building zerbin and installing it into $PYTHON (the compiler's progress follows)"
"$PYTHON" -m pip install -v --disable-pip-version-check --no-build-isolation "$ZERBIN_ROOT"
echo "== Solving the example"
cd "$ZERBIN_ROOT/examples"
"$PYTHON" vrptw.py "$@"
