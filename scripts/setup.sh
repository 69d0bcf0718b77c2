#!/usr/bin/env bash
# Installs everything zerbin needs on a fresh Debian machine; safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# procps: scripts/test.sh lists the processes of its background build with ps.
debs=(build-essential cmake ninja-build procps libspdlog-dev libfmt-dev libgtest-dev libgmock-dev)
missing=()
for p in "${debs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
"$PYTHON" -m pip install -q --disable-pip-version-check -r "$ZERBIN_ROOT/requirements-dev.txt"
