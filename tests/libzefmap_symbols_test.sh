#!/usr/bin/env bash
# The shared libzefmap exports the functions of zefmap.h and nothing else (none
# of the C++ library under them), under its soname.
# Usage: libzefmap_symbols_test.sh LIBRARY HEADER
set -euo pipefail
library=$1 header=$2
status=0
exported=$(nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort)
others=$(grep -v '^zefmap_' <<<"$exported" || true)
if [ -n "$others" ]; then
    echo "exported beside the zefmap_ functions:" >&2
    echo "$others" >&2
    status=1
fi
# Every function the header declares, and only those.
declared=$(grep -oE '\bzefmap_[a-z_]+\(' "$header" | tr -d '(' | sort -u)
if [ "$declared" != "$exported" ]; then
    echo "declared and exported differ (< declared, > exported):" >&2
    diff <(echo "$declared") <(echo "$exported") >&2 || true
    status=1
fi
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != libzefmap.so.0 ]; then
    echo "soname '$soname', not libzefmap.so.0" >&2
    status=1
fi
exit $status
