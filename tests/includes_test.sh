#!/usr/bin/env bash
# The shape of the tree, from its includes: the library (zefconv/ but
# main.cpp) includes only its own headers and names its part on its first
# line; a program's folder (zefdump/, zefxkb/, with its tests) includes only
# its own headers, the library's and, from its tests, the shared test helpers
# of tests/, never another program's header.
#   tests/includes_test.sh SOURCE_DIR
set -u
root=${1:?usage: includes_test.sh SOURCE_DIR}
cd "$root" || exit 1

programs=(zefdump zefxkb)
faults=0
fault() {
    echo "$1"
    faults=$((faults + 1))
}

# The program folders that hold a header of this name.
owners() {
    local name=$1 p sep=
    for p in "${programs[@]}"; do
        if [ -e "$p/$name" ] || [ -e "$p/tests/$name" ]; then
            printf '%s%s' "${sep:-}" "$p"; sep=' '
        fi
    done
}

# Each quoted include of a file, one a line.
includes() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

library_header() {
    [ "$1" != main.cpp ] && [ -e "zefconv/$1" ]
}

for file in zefconv/*.h zefconv/*.cpp zefconv/*.inc; do
    [ "$file" = zefconv/main.cpp ] && continue
    head -n 1 "$file" | grep -q -E '^(//|/\*) Library part: ' ||
        fault "$file: the first line does not name the part of the library ('// Library part: ...')"
    while read -r name; do
        [ -n "$name" ] || continue
        library_header "$name" && continue
        if [ -n "$(owners "$name")" ]; then
            fault "$file: the library includes a program's header: $name ($(owners "$name"))"
        else
            fault "$file: includes $name, which is no header of the library"
        fi
    done < <(includes "$file")
done

for program in "${programs[@]}"; do
    [ -d "$program" ] || continue
    while read -r file; do
        dir=$(dirname "$file")
        while read -r name; do
            [ -n "$name" ] || continue
            [ -e "$dir/$name" ] || [ -e "$program/$name" ] || library_header "$name" && continue
            case $file in
            "$program"/tests/*)
                [ -e "$program/tests/$name" ] || [ -e "tests/$name" ] && continue
                ;;
            esac
            others=$(owners "$name")
            if [ -n "$others" ]; then
                fault "$file: $program includes another program's header: $name ($others)"
            else
                fault "$file: includes $name, which is neither $program's nor the library's"
            fi
        done < <(includes "$file")
    done < <(find "$program" -name node_modules -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sort)
done

if [ "$faults" -gt 0 ]; then
    echo "$faults include faults"
    exit 1
fi
echo "includes: the library includes no program, and no program another's"
