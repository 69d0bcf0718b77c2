#!/usr/bin/env bash
# Installs everything, builds and installs the zerbin module, and solves the example instance.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/env.sh"
bash "$here/setup.sh"
"$PYTHON" -m pip install -q --disable-pip-version-check --no-build-isolation "$ZERBIN_ROOT"
cd "$ZERBIN_ROOT/examples"
"$PYTHON" vrptw.py "$@"
