# Sourced by the other scripts: finds pyenv's Python 3.9 and the build folders.
# Python 3.9 is the only interpreter the module is built for.
ZERBIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
find_python39() {
    local root candidate
    if command -v pyenv >/dev/null 2>&1; then root="$(pyenv root)"; else root="${PYENV_ROOT:-$HOME/.pyenv}"; fi
    for candidate in $(ls -d "$root"/versions/3.9.* 2>/dev/null | sort -V -r); do
        if [ -x "$candidate/bin/python3.9" ]; then echo "$candidate/bin/python3.9"; return 0; fi
    done
    if command -v python3.9 >/dev/null 2>&1; then command -v python3.9; return 0; fi
    return 1
}
PYTHON="${ZERBIN_PYTHON:-$(find_python39)}" || {
    echo "error: zerbin needs CPython 3.9 (pyenv's \$(pyenv root)/versions/3.9.*); none was found." >&2
    echo "       install it with 'pyenv install 3.9' or set ZERBIN_PYTHON to a python3.9 executable." >&2
    exit 1
}
export PYTHON ZERBIN_ROOT
JOBS="${JOBS:-$(nproc)}"
