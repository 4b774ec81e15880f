#!/bin/bash
# Runs every command of a guide, so that the guide cannot drift from the
# programs.
#
#   guide_test.sh GUIDE BIN_DIR...
#
# The fenced blocks marked `sh` are taken from GUIDE in order and run one after
# the other, each by `bash -e -o pipefail`, in one scratch directory, with the
# BIN_DIRs (where the built programs are) first on the PATH. A block that
# fails fails the test, which shows the block and its output.
#
# `apt-get install -y PACKAGE...` in a block is checked, not run: the packages
# must be installed already (.ci/run installs them); the test is skipped (exit
# 77) when one is not. Every other command runs as written, on the real files
# those packages install.
set -u -o pipefail

guide=$1
shift
[ -f "$guide" ] || { echo "FAILED: no guide $guide" >&2; exit 1; }

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"

# The apt-get of the blocks: an install is a check that the packages are there.
cat >"$work/bin/apt-get" <<'SHIM'
#!/bin/bash
[ "${1:-}" = install ] || { echo "guide test: only 'apt-get install' may be used" >&2; exit 1; }
shift
for p in "$@"; do
    case $p in -*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        echo "guide test: package $p is not installed" >&2
        exit 77
    fi
done
SHIM
chmod +x "$work/bin/apt-get"

path=$work/bin
for dir in "$@"; do
    path=$path:$(cd "$dir" && pwd)
done
export PATH=$path:$PATH LC_ALL=C.UTF-8

# Each program the guide runs must have been built (zefxkb is built only where
# libxkbcommon is installed).
for program in zefconv zefdump zefxkb; do
    if grep -q "^$program " "$guide" && ! command -v "$program" >/dev/null; then
        echo "SKIPPED: the guide runs $program, which was not built"
        exit 77
    fi
done

# The blocks, one file each.
awk -v dir="$work" '
    /^```sh[ \t]*$/ { n++; file = sprintf("%s/block%02d.sh", dir, n); inside = 1; next }
    /^```/ && inside { inside = 0; close(file); next }
    inside { print > file }
    END { if (inside) { print "an unterminated block" > "/dev/stderr"; exit 1 } }
' "$guide" || { echo "FAILED: the guide cannot be read" >&2; exit 1; }
blocks=("$work"/block*.sh)
[ -f "${blocks[0]}" ] || { echo "FAILED: the guide has no sh blocks" >&2; exit 1; }

for block in "${blocks[@]}"; do
    (cd "$work/run" && bash -e -o pipefail "$block") >"$work/out" 2>&1
    status=$?
    name=${block##*/}
    if [ $status -eq 77 ] || grep -q '^guide test: package .* is not installed' "$work/out"; then
        echo "SKIPPED: $(grep -m1 '^guide test:' "$work/out")"
        exit 77
    fi
    if [ $status -ne 0 ]; then
        {
            echo "FAILED: ${name%.sh} of $guide ended with status $status:"
            sed 's/^/    /' "$block"
            echo "its output:"
            tail -n 40 "$work/out" | sed 's/^/    /'
        } >&2
        exit 1
    fi
    echo "ran ${name%.sh} ($(wc -l <"$block") lines)"
done
echo "PASSED: ${#blocks[@]} blocks of $guide"
