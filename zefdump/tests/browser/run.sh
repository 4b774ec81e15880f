#!/bin/sh
# Runs a script of this directory with node: page_test.mjs (the page in a
# headless chromium, against zefdump --type) or bench.mjs. Skips (77) where
# node, chromium or the installed puppeteer-core (npm ci here) is missing.
dir=$(dirname "$0")
script=$1
shift
if ! command -v node >/dev/null 2>&1; then
    echo "skipped: node (Debian package nodejs) is not installed"
    exit 77
fi
if [ ! -d "$dir/node_modules/puppeteer-core" ]; then
    echo "skipped: puppeteer-core is not installed; run 'npm ci' in $dir"
    exit 77
fi
exec node "$dir/$script" "$@"
