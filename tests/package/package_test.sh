#!/bin/bash
# package_test.sh BUILD_DIR CMAKE: makes the Debian package of BUILD_DIR with
# CPack in a scratch folder, unpacks it with dpkg-deb -x and tries what it
# holds: the movie maker piped, the viewer's version and a GIF and PNG
# export, the display modules' libraries, and the manual pages.
set -u
build=$1
cmake=$2
cpack=$(dirname "$cmake")/cpack
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in dpkg-deb dpkg-shlibdeps man groff gzip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (make test installs it)"; exit 1; }
done

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
debs=("$scratch"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

# The control fields a Debian user sees.
for field in Package Version Architecture Maintainer Depends Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the control field $field is empty"
done
dpkg-deb -f "$deb" Maintainer | grep -q '^[^<]\+ <[^@>]\+@[^>]\+>$' || fail "Maintainer is not 'name <address>'"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends, from the shared libraries, lacks libc6"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 2 ] || fail "the Description has no long text"

# What it holds.
for program in wavemovie kinevue; do
    [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is missing or not executable"
done
modules=("$root"/usr/lib/wavemovie/*.so)
[ -f "${modules[0]}" ] || fail "no display modules in usr/lib/wavemovie"
for module in "${modules[@]}"; do
    [ -f "$module" ] || continue
    missing=$(ldd "$module" 2>&1 | grep 'not found')
    [ -z "$missing" ] || fail "$(basename "$module") needs libraries that are not there: $missing"
done
stray=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/lib/wavemovie/*' ! -path './usr/share/man/man1/*')
[ -z "$stray" ] || fail "files outside the programs, modules and pages: $stray"

# The programs, run from the unpacked tree.
work=$scratch/work
mkdir -p "$work"
(cd "$work" && printf 'y\nwave.mov\n' | "$root/usr/bin/wavemovie" >maker.out 2>maker.err) ||
    fail "wavemovie piped: status $?: $(cat "$work/maker.err")"
[ "$(stat -c %s "$work/wave.mov" 2>/dev/null)" = 280000 ] || fail "wavemovie did not write a 280000-byte movie"
grep -q 'Enter  wave.mov  as the first file.' "$work/maker.out" || fail "wavemovie's closing text is missing"
"$root/usr/bin/kinevue" --version | grep -q '^kinevue ' || fail "kinevue --version"
(cd "$work" && "$root/usr/bin/kinevue" wave.mov --gif wave.gif && "$root/usr/bin/kinevue" wave.mov --frame 9 --png f%d.png) ||
    fail "kinevue's export"
[ "$(head -c 6 "$work/wave.gif" 2>/dev/null)" = GIF89a ] || fail "wave.gif is no GIF"
[ "$(head -c 4 "$work/f9.png" 2>/dev/null | tail -c 3)" = PNG ] || fail "f9.png is no PNG"

# The manual pages: compressed, and rendered without a warning.
for page in wavemovie kinevue; do
    file=$root/usr/share/man/man1/$page.1.gz
    [ -f "$file" ] || { fail "usr/share/man/man1/$page.1.gz is missing"; continue; }
    gzip -t "$file" || fail "$page.1.gz is not gzip'd"
    # gzip -n: no flags (so no name) and no time stamp in the header.
    [ "$(od -An -tx1 -j3 -N5 "$file" | tr -d ' ')" = 0000000000 ] || fail "$page.1.gz keeps a name or a time"
    warnings=$(zcat "$file" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page(1): $warnings"
    text=$(MANWIDTH=80 man -l "$file" 2>&1)
    for section in NAME SYNOPSIS DESCRIPTION KEYS ENVIRONMENT FILES 'EXIT STATUS' EXAMPLES; do
        grep -q "^$section\$" <<<"$text" || fail "$page(1) has no $section section"
    done
    grep -q "^       $page - " <<<"$text" || fail "$page(1) does not render its NAME line"
    grep -q 'WAVEMOVIE_DISPLAY' <<<"$text" || fail "$page(1) does not name WAVEMOVIE_DISPLAY"
done

[ $failures -eq 0 ] && echo "the package holds and runs what it should"
exit $((failures > 0))
