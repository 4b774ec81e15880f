#!/bin/bash
# Checks an installed zefconv from the outside.
#
#   package_test.sh install|deb BUILD_DIR SOURCE_DIR CMAKE CPACK PROGRAMS
#
# install: `cmake --install BUILD_DIR` into a temporary prefix.
# deb:     `cpack -G DEB` on the build tree (zefconv, libzefmap0 and
#          libzefmap-dev); the packages' control fields are
#          checked, lintian (when installed) must find nothing to report
#          and the package is unpacked with `dpkg -x` into a temporary
#          root.
# Then, in both cases: the installed tree holds the programs, libzefmap (with
# its header, pkg-config file and CMake package), the compressed
# pages, the copyright file and the changelog and nothing else, the installed zefconv converts the example keymap into both
# output forms, the installed zefdump (if any) lists the result, the installed
# zefxkb (if any) converts an XKB layout when the XKB data is installed, and
# every installed manual page formats without a warning.
# Exits with 77 (skipped) when a tool that the check needs is missing.
set -u -o pipefail

mode=$1 build=$2 source=$3 cmake=$4 cpack=$5 programs=$6 # PROGRAMS: the built ones, by ';'

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
show_and_fail() {
    cat "$1" >&2
    fail "$2"
}
has_program() {
    case ";$programs;" in *";$1;"*) return 0 ;; esac
    return 1
}

command -v groff >/dev/null || skip "groff is not installed"
if [ "$mode" = deb ]; then
    command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
    "$cpack" --help 2>/dev/null | grep -q '^ *DEB  *=' || skip "cpack has no DEB generator"
fi

work=$(mktemp -d) || fail "could not make a temporary directory"
trap 'rm -rf "$work"' EXIT

case $mode in
install)
    "$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
        show_and_fail "$work/install.log" "cmake --install failed"
    root=$work/prefix
    prefix=$work/prefix
    ;;
deb)
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
        show_and_fail "$work/cpack.log" "cpack -G DEB failed"
    # Three packages: the programs, the runtime library and its -dev package.
    deb=$work/out/zefconv_*.deb
    names=$(for d in "$work"/out/*.deb; do dpkg-deb -f "$d" Package; done | sort | tr '\n' ' ')
    [ "$names" = "libzefmap-dev libzefmap0 zefconv " ] || fail "cpack made the packages $names"
    deb=$(echo $deb)
    [ -f "$deb" ] || fail "there is no zefconv package: $deb"

    description=$(dpkg-deb -f "$deb" Description)
    summary=$(printf '%s\n' "$description" | head -n 1)
    [ -n "$summary" ] || fail "the package description has no summary line"
    [ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] ||
        fail "the package description has no extended text: $description"
    # Nothing beyond the C and C++ runtime (libgcc-s1 is the C++ runtime's own),
    # zlib, and libxkbcommon for zefxkb.
    for d in "$work"/out/*.deb; do
        depends=$(dpkg-deb -f "$d" Depends)
        [ -n "$depends" ] || fail "$(basename "$d") declares no dependency"
        for dep in $(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/(.*)//' | tr -d ' '); do
            case $(dpkg-deb -f "$d" Package):$dep in
            *:libc6 | *:libstdc++6 | *:libgcc-s1 | *:zlib1g) ;;
            zefconv:libxkbcommon0) has_program zefxkb || fail "libxkbcommon0 without zefxkb in: $depends" ;;
            libzefmap-dev:libzefmap0 | libzefmap-dev:zefconv | libzefmap-dev:zlib1g-dev) ;;
            *) fail "unexpected dependency '$dep' of $(basename "$d") in: $depends" ;;
            esac
        done
    done
    [ "$(dpkg-deb -f "$work"/out/libzefmap-dev_*.deb Depends)" = \
        "libzefmap0 (= $(dpkg-deb -f "$deb" Version)), zefconv (= $(dpkg-deb -f "$deb" Version)), zlib1g-dev" ] ||
        fail "libzefmap-dev does not depend on this version of the library and the programs"
    dpkg-deb -I "$work"/out/libzefmap0_*.deb shlibs | grep -q '^libzefmap 0 libzefmap0' ||
        fail "libzefmap0 has no shlibs file naming libzefmap 0"

    # lintian, when it is installed, finds neither an error nor a warning, and
    # none of the hardening tags it gives at the info level.
    if command -v lintian >/dev/null; then
        lintian --info "$work"/out/*.deb >"$work/lintian.txt" 2>"$work/lintian.err"
        grep -E '^[EW]: |hardening' "$work/lintian.txt" >"$work/lintian.bad"
        [ -s "$work/lintian.bad" ] && show_and_fail "$work/lintian.txt" "lintian finds problems in the package"
        grep -q 'no-copyright-file\|malformed' "$work/lintian.err" && show_and_fail "$work/lintian.err" "lintian failed"
    else
        echo "lintian is not installed: the package is not checked by it"
    fi

    for d in "$work"/out/*.deb; do
        dpkg -x "$d" "$work/root" || fail "dpkg -x $d failed"
    done
    root=$work/root
    prefix=$work/root/usr
    ;;
*)
    fail "unknown mode '$mode'"
    ;;
esac

# The tree: exactly the programs and the pages of man/, each in its section.
[ -f "$source/man/zefconv.1" ] && [ -f "$source/man/zefmap.5" ] ||
    fail "the source tree lacks man/zefconv.1 or man/zefmap.5"
expected=$(printf '%s\n' "$programs" | tr ';' '\n' | sed '/^$/d; s|^|bin/|')
for page in "$source"/man/*.[1-9]; do
    name=${page##*/}
    # A program's own page comes with the program.
    [ "$name" = zefxkb.1 ] && ! has_program zefxkb && continue
    expected="$expected
share/man/man${name##*.}/$name.gz"
done
expected="$expected
share/doc/zefconv/copyright
share/doc/zefconv/changelog.gz"
# libzefmap: the library, its header, its pkg-config file and the CMake
# package, with the documents and lintian overrides of its two packages.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
# A build configured without a type builds as RelWithDebInfo (CMakeLists.txt),
# as the werror presets do.
config=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" | tr '[:upper:]' '[:lower:]')
config=${config:-relwithdebinfo}
version=$(sed -n 's/^project(zefconv VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
expected="$expected
include/zefmap.h
$libdir/libzefmap.so.$version
$libdir/libzefmap.a
$libdir/pkgconfig/zefmap.pc
$libdir/cmake/Zefconv/ZefconvConfig.cmake
$libdir/cmake/Zefconv/ZefconvConfigVersion.cmake
$libdir/cmake/Zefconv/ZefconvFunctions.cmake
$libdir/cmake/Zefconv/ZefconvRun.cmake
$libdir/cmake/Zefconv/ZefconvTargets.cmake
$libdir/cmake/Zefconv/ZefconvTargets-$config.cmake
share/lintian/overrides/libzefmap0"
for package in libzefmap0 libzefmap-dev; do
    expected="$expected
share/doc/$package/copyright
share/doc/$package/changelog.gz"
done
# The lintian overrides of the statically linked programs, when any is: each
# names an installed program.
overrides=$build/packaging/lintian-overrides
if [ -f "$overrides" ]; then
    expected="$expected
share/lintian/overrides/zefconv"
    for program in $(sed -n 's|^zefconv: [a-z-]* [a-z0-9]* *\[usr/bin/\(.*\)\]$|\1|p; s|^zefconv: [a-z-]* \[usr/bin/\(.*\)\]$|\1|p' "$overrides" | sort -u); do
        has_program "$program" || fail "the lintian overrides name $program, which is not built"
    done
fi
expected=$(printf '%s\n' "$expected" | sed "s|^|${prefix#"$root"}/|" | sort)
actual=$(cd "$root" && find . -type f | sed 's|^\.||' | sort)
[ "$actual" = "$expected" ] ||
    fail "the installed files differ from the expected ones
expected:
$expected
installed:
$actual"
for program in $(printf '%s\n' "$programs" | tr ';' ' '); do
    [ -x "$prefix/bin/$program" ] || fail "$program is installed without execute permission"
done
# The shared library's links: the soname for the loader, the plain name for a build.
[ "$(readlink "$prefix/$libdir/libzefmap.so.0")" = "libzefmap.so.$version" ] &&
    [ "$(readlink "$prefix/$libdir/libzefmap.so")" = libzefmap.so.0 ] ||
    fail "libzefmap.so and libzefmap.so.0 do not lead to libzefmap.so.$version"

# The installed program converts a keymap, with its includes, in both forms.
kmap=$source/examples/us.kmap
[ -f "$kmap" ] || fail "there is no example keymap $kmap"
(cd "$work" && "$prefix/bin/zefconv" "$kmap" "$work/us.zefmap") 2>"$work/zefconv.err" ||
    show_and_fail "$work/zefconv.err" "the installed zefconv failed on $kmap"
[ "$(head -c 4 "$work/us.zefmap")" = ZEFM ] || fail "the zefmap does not start with ZEFM"
read -r v1 v2 v3 v4 n1 n2 n3 n4 c1 c2 c3 c4 < <(od -An -tu1 -j4 -N12 "$work/us.zefmap" | tr '\n' ' ')
[ $(((v1 << 24) | (v2 << 16) | (v3 << 8) | v4)) -eq 1 ] || fail "the zefmap is not version 1"
mappings=$(((n1 << 24) | (n2 << 16) | (n3 << 8) | n4))
composes=$(((c1 << 24) | (c2 << 16) | (c3 << 8) | c4))
[ "$mappings" -gt 0 ] || fail "the zefmap holds no key mapping"
size=$(wc -c <"$work/us.zefmap")
[ "$size" -eq $((16 + 12 * mappings + 6 * composes)) ] ||
    fail "the zefmap is $size bytes, but holds $mappings mappings and $composes compose rules"

(cd "$work" && "$prefix/bin/zefconv" --header "$kmap" "$work/us.h") 2>"$work/zefconv.err" ||
    show_and_fail "$work/zefconv.err" "the installed zefconv --header failed on $kmap"
[ "$(head -n 1 "$work/us.h")" = '#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H' ] &&
    [ "$(tail -n 1 "$work/us.h")" = '#endif' ] || fail "the header output is not a complete header"
[ "$(grep -c '^    { ' "$work/us.h")" -eq $((mappings + composes)) ] ||
    fail "the header does not hold one line per record of the zefmap"

# The installed inspection tool, when there is one, reads what zefconv wrote.
if [ -e "$prefix/bin/zefdump" ]; then
    "$prefix/bin/zefdump" "$work/us.zefmap" >"$work/listing.txt" 2>"$work/zefdump.err" ||
        show_and_fail "$work/zefdump.err" "the installed zefdump failed on the zefmap"
    [ -s "$work/listing.txt" ] || fail "the installed zefdump listed nothing"
fi

# The installed XKB converter writes a zefmap of a layout, where the data is.
if [ -e "$prefix/bin/zefxkb" ] && [ -d /usr/share/X11/xkb/symbols ]; then
    "$prefix/bin/zefxkb" --layout us "$work/xkb-us.zefmap" 2>"$work/zefxkb.err" ||
        show_and_fail "$work/zefxkb.err" "the installed zefxkb failed on the layout us"
    [ "$(head -c 4 "$work/xkb-us.zefmap")" = ZEFM ] || fail "zefxkb wrote no zefmap"
fi

# Every installed page formats without a warning, and man finds it in the tree.
export LC_ALL=C.UTF-8 MANWIDTH=80
# The package documents: a machine-readable copyright file and a changelog
# whose first entry is this version.
copyright=$prefix/share/doc/zefconv/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
version=$(sed -n 's/^project(zefconv VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
gzip -dc "$prefix/share/doc/zefconv/changelog.gz" | head -n 1 | grep -q "^zefconv ($version) " ||
    fail "the changelog does not begin with version $version"

for page in "$prefix"/share/man/man*/*; do
    gzip -t "$page" || fail "$page is not compressed with gzip"
    gzip -dc "$page" | groff -ww -man -Tutf8 -z >"$work/groff.err" 2>&1 ||
        show_and_fail "$work/groff.err" "groff failed on $page"
    [ -s "$work/groff.err" ] && show_and_fail "$work/groff.err" "groff warns about $page"
    if command -v man >/dev/null; then
        man --warnings -l "$page" >"$work/page.txt" 2>"$work/man.err" ||
            show_and_fail "$work/man.err" "man -l failed on $page"
        [ -s "$work/man.err" ] && show_and_fail "$work/man.err" "man -l warns about $page"
        [ -s "$work/page.txt" ] || fail "man -l formats $page as nothing"
        name=${page##*/}
        name=${name%.gz}
        section=${name##*.}
        found=$(MANPATH=$prefix/share/man man -w "$section" "${name%.*}" 2>/dev/null)
        [ "$found" = "$page" ] || fail "man does not find ${name%.*}($section) in the tree: '$found'"
    fi
done

echo "PASSED: $mode"
