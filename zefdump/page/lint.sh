#!/bin/sh
# Checks the page's script: node parses it (node --check), then eslint (from
# zefdump/tests/browser, where 'npm ci' installs it at the version its lock
# names) applies eslint.config.mjs. Exits 77 (skipped) where node or eslint is
# missing, 1 when a check fails.
dir=$(cd "$(dirname "$0")" && pwd)
eslint=$dir/../tests/browser/node_modules/.bin/eslint
if ! command -v node >/dev/null 2>&1; then
    echo "skipped: node (Debian package nodejs) is not installed"
    exit 77
fi
if [ ! -x "$eslint" ]; then
    echo "skipped: eslint is not installed; run 'npm ci' in zefdump/tests/browser"
    exit 77
fi
node --check "$dir/page.js" || exit 1
cd "$dir" && "$eslint" --max-warnings 0 page.js
