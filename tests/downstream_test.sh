#!/usr/bin/env bash
# A project of a zefconv user (tests/downstream), against zefconv installed to
# a temporary prefix: find_package(Zefconv) converts its keymap (with an
# include) and an XKB layout at build time, and its C program on libzefmap
# types a word through each; with Ninja and with Make. Touching the include
# makes the map again (and a changed include changes what is typed), touching
# nothing rebuilds nothing, and a stray copy of the include in the directory
# the build runs from changes no byte. The same program is then built through
# pkg-config, against the shared and the static library, and so is the C
# example of docs/guide.md.
# Usage: downstream_test.sh BUILD_DIR SOURCE_DIR CMAKE
set -euo pipefail
build=$1 source=$2 cmake=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install"; }
prefix=$work/prefix
libdir=$prefix/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
xkb=no
[ -x "$prefix/bin/zefxkb" ] && [ -d /usr/share/X11/xkb/symbols ] && xkb=yes
expected="zefmap"
[ $xkb = yes ] && expected=$'zefmap\nyefmap' # the German layout swaps Y and Z

typed() { # the program's output on the maps the project made
    local dir=$1 maps
    mapfile -t maps <"$dir/maps.txt"
    "$dir/typeword" "${maps[@]}"
}
stamp() { # the modification times of the project's outputs
    stat -c '%n %Y.%y' "$1/typeword" "$1/typeword_static" "$1/board_header.h" $(cat "$1/maps.txt")
}

generators=()
command -v ninja >/dev/null && generators+=(Ninja)
command -v make >/dev/null && generators+=("Unix Makefiles")
[ ${#generators[@]} -gt 0 ] || { echo "SKIPPED: neither ninja nor make"; exit 77; }

for generator in "${generators[@]}"; do
    project=$work/project-${generator// /}
    cp -r "$source/tests/downstream" "$project"
    out=$project/build
    [ $xkb = yes ] || sed -i '/zefxkb_add_layout/,/endif/d' "$project/CMakeLists.txt"
    "$cmake" -S "$project" -B "$out" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
        >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "$generator: configure"; }
    "$cmake" --build "$out" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; fail "$generator: build"; }
    [ "$(typed "$out")" = "$expected" ] || fail "$generator: typed '$(typed "$out")'"
    mapfile -t maps <"$out/maps.txt"
    [ "$(LD_LIBRARY_PATH= "$out/typeword_static" "${maps[@]}")" = "$expected" ] ||
        fail "$generator: the program on the static library typed otherwise"
    ! ldd "$out/typeword_static" | grep -q libzefmap || fail "$generator: the static program needs libzefmap.so"
    [ "$(head -n 1 "$out/board_header.h")" = '#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H' ] ||
        fail "$generator: no header made"

    # Nothing touched: nothing is made again.
    before=$(stamp "$out")
    sleep 1
    "$cmake" --build "$out" >"$work/build.log" 2>&1 || fail "$generator: second build"
    [ "$(stamp "$out")" = "$before" ] || { cat "$work/build.log" >&2; fail "$generator: a build with nothing changed made something again"; }
    if [ "$generator" = Ninja ]; then
        grep -q 'no work to do' "$work/build.log" || { cat "$work/build.log" >&2; fail "Ninja had work to do"; }
    fi

    # The include touched: the map is made again.
    board=$(head -n 1 "$out/maps.txt")
    map_before=$(stat -c %y "$board")
    touch "$project/keymaps/board-layout.inc"
    "$cmake" --build "$out" >"$work/build.log" 2>&1 || fail "$generator: build after touching the include"
    [ "$(stat -c %y "$board")" != "$map_before" ] ||
        { cat "$work/build.log" >&2; fail "$generator: touching the include did not make the map again"; }
    # ... and changed: what it types changes.
    sed -i 's/keycode 44 = +z/keycode 44 = +q/' "$project/keymaps/board-layout.inc"
    "$cmake" --build "$out" >"$work/build.log" 2>&1 || fail "$generator: build after changing the include"
    [ "$("$out/typeword" "$board")" = qefmap ] || fail "$generator: the changed include was not read"
    sed -i 's/keycode 44 = +q/keycode 44 = +z/' "$project/keymaps/board-layout.inc"
    "$cmake" --build "$out" >"$work/build.log" 2>&1 || fail "$generator: build"

    # A stray copy of the include where the build is started changes nothing.
    digest=$(sha256sum <"$board")
    mkdir -p "$work/stray"
    printf 'keycode 44 = +x\n' >"$work/stray/board-layout.inc"
    touch "$project/keymaps/board.kmap"
    (cd "$work/stray" && "$cmake" --build "$out" >"$work/build.log" 2>&1) || fail "$generator: build from elsewhere"
    [ "$(sha256sum <"$board")" = "$digest" ] || fail "$generator: a stray include changed the map"
    rm -rf "$work/stray"
done

# The same program through pkg-config, shared and static.
if command -v pkg-config >/dev/null && command -v cc >/dev/null; then
    export PKG_CONFIG_PATH=$libdir/pkgconfig
    pkg-config --exists zefmap || fail "pkg-config does not find zefmap"
    [ "$(pkg-config --modversion zefmap)" = "$(cat "$source/CMakeLists.txt" | sed -n 's/^project(zefconv VERSION \([0-9.]*\).*/\1/p')" ] ||
        fail "pkg-config gives version $(pkg-config --modversion zefmap)"
    maps=()
    mapfile -t maps <"$project/build/maps.txt"
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/typeword" "$source/tests/downstream/typeword.c" \
        $(pkg-config --cflags --libs zefmap) || fail "building through pkg-config"
    [ "$("$work/typeword" "${maps[@]}")" = "$expected" ] || fail "the pkg-config build typed otherwise"
    ldd "$work/typeword" | grep -q "$libdir/libzefmap.so.0" || fail "not linked with the installed library"
    # shellcheck disable=SC2046
    cc -std=c99 -o "$work/typeword-static" "$source/tests/downstream/typeword.c" $(pkg-config --cflags zefmap) \
        -L"$libdir" -Wl,-Bstatic -lzefmap -Wl,-Bdynamic $(pkg-config --static --libs-only-l zefmap | sed 's/-lzefmap//') ||
        fail "building against the static library through pkg-config"
    ! ldd "$work/typeword-static" | grep -q libzefmap || fail "the static build needs libzefmap.so"
    [ "$(LD_LIBRARY_PATH= "$work/typeword-static" "${maps[@]}")" = "$expected" ] || fail "the static build typed otherwise"

    # The C example of the guide types the word too.
    awk '/^```c$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$source/docs/guide.md" >"$work/guide.c"
    [ -s "$work/guide.c" ] || fail "the guide has no C example"
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/guide" "$work/guide.c" $(pkg-config --cflags --libs zefmap) ||
        fail "the guide's C example does not build"
    [ "$("$work/guide" "${maps[0]}")" = zefmap ] || fail "the guide's C example typed '$("$work/guide" "${maps[0]}")'"
fi
echo "downstream project built and typed with: ${generators[*]}; XKB layout: $xkb"
