#!/bin/bash
# Every warning message of the converter is explained in zefconv(1).
#
#   manpage_warnings_test.sh SOURCE_DIR
#
# The messages are the string constants named Warn... in the converter's
# sources; each must appear, word for word, in the formatted page.
set -u -o pipefail
source=$1
command -v groff >/dev/null || { echo "SKIPPED: groff is not installed"; exit 77; }

page=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$source/man/zefconv.1" 2>/dev/null | tr -s ' \n\t' '   ') ||
    { echo "FAILED: man/zefconv.1 does not format" >&2; exit 1; }
messages=$(sed -n 's/.*constexpr const char \*Warn[A-Za-z]* = "\(.*\)";.*/\1/p' "$source"/zefconv/*.cpp "$source"/zefconv/*.h)
[ -n "$messages" ] || { echo "FAILED: no warning messages found in $source/zefconv" >&2; exit 1; }
missing=0
count=0
while IFS= read -r message; do
    count=$((count + 1))
    message=${message%: } # a message followed by the token it quotes
    if [[ $page != *"$message"* ]]; then
        echo "FAILED: zefconv(1) does not explain the warning '$message'" >&2
        missing=1
    fi
done <<<"$messages"
[ $missing = 0 ] || exit 1
echo "PASSED: $count warnings explained"
