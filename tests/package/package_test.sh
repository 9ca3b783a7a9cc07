#!/bin/bash
# package_test.sh BUILD_DIR CPACK: makes the Debian packages of BUILD_DIR with
# CPack in a scratch folder and tries them as a user gets them: their control
# fields (the main package needs no SDL2 or X11), their copyright files and
# changelogs; the main package alone unpacked with dpkg-deb -x, its programs
# run from the unpacked tree, a window asked for naming the package that has
# it, and its manual pages rendered; then the window package unpacked over it.
set -u
build=$1
cpack=$2
source "$(dirname "$0")/tree_checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog man groff gzip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (make test installs it)"; exit 1; }
done

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
main= window=
for deb in "$scratch"/pkg/*.deb; do
    case $(dpkg-deb -f "$deb" Package) in
    wavemovie) main=$deb ;;
    wavemovie-window) window=$deb ;;
    *) fail "an unexpected package: $(basename "$deb")" ;;
    esac
done
[ -n "$main" ] && [ -n "$window" ] || { echo "FAIL: not both packages: $(ls "$scratch/pkg")"; exit 1; }
version=$(dpkg-deb -f "$main" Version)

# The control fields a Debian user sees.
for deb in "$main" "$window"; do
    package=$(dpkg-deb -f "$deb" Package)
    for field in Package Version Architecture Maintainer Depends Description; do
        [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "$package: the control field $field is empty"
    done
    dpkg-deb -f "$deb" Maintainer | grep -q '^[^<]\+ <[^@>]\+@[^>]\+>$' || fail "$package: Maintainer is not 'name <address>'"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "$package: Depends, from the shared libraries, lacks libc6"
    [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 2 ] || fail "$package: the Description has no long text"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$package: not version $version"
    # No maintainer scripts: nothing needs running at installation.
    scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v -x -e './' -e './control' -e './md5sums')
    [ -z "$scripts" ] || fail "$package: control files beyond control and md5sums: $scripts"
done
main_depends=$(dpkg-deb -f "$main" Depends)
! grep -Eiq 'sdl|libx11|libxcb|libxext' <<<"$main_depends" || fail "wavemovie depends on SDL2 or X11: $main_depends"
dpkg-deb -f "$main" Suggests | grep -q 'wavemovie-window' || fail "wavemovie does not suggest wavemovie-window"
window_depends=$(dpkg-deb -f "$window" Depends)
grep -q "wavemovie (= $version)" <<<"$window_depends" || fail "wavemovie-window does not depend on wavemovie $version"
grep -q 'libsdl2' <<<"$window_depends" || fail "wavemovie-window does not depend on SDL2: $window_depends"

# Each package's copyright file and changelog.
for deb in "$main" "$window"; do
    package=$(dpkg-deb -f "$deb" Package)
    unpacked=$scratch/unpacked-$package
    dpkg-deb -x "$deb" "$unpacked" || { fail "dpkg-deb -x $package"; continue; }
    doc=$unpacked/usr/share/doc/$package
    head -1 "$doc/copyright" 2>/dev/null | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
        fail "$package: no machine-readable copyright file"
    gzip -t "$doc/changelog.gz" 2>/dev/null || { fail "$package: no gzip'd changelog"; continue; }
    [ "$(od -An -tx1 -j3 -N5 "$doc/changelog.gz" | tr -d ' ')" = 0000000000 ] || fail "$package: changelog.gz keeps a name or a time"
    zcat "$doc/changelog.gz" >"$scratch/changelog"
    [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] ||
        fail "$package: the changelog's newest entry is not for $version"
done

# The main package alone: what it holds, and its programs run.
root=$scratch/root
dpkg-deb -x "$main" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for program in wavemovie kinevue; do
    [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is missing or not executable"
done
[ -f "$root/usr/lib/wavemovie/wm_display_terminal.so" ] || fail "wavemovie lacks the terminal display module"
[ ! -e "$root/usr/lib/wavemovie/wm_display_window.so" ] || fail "wavemovie holds the window display module"
stray=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/lib/wavemovie/*' ! -path './usr/share/man/man1/*' \
    ! -path './usr/share/doc/wavemovie/*' ! -path './usr/share/lintian/overrides/wavemovie')
[ -z "$stray" ] || fail "files outside the programs, modules, pages and documents: $stray"
check_modules_link "$root/usr"
check_programs_run "$root/usr" "$scratch/work"
report=$(window_attempt_report "$root/usr" "$scratch/work")
expected="wavemovie: cannot load the window display from $root/usr/bin/../lib/wavemovie/wm_display_window.so: not installed; it comes in the package wavemovie-window"
grep -Fxq "$expected" <<<"$report" && [ "$(grep -c 'cannot load' <<<"$report")" = 1 ] ||
    fail "without the window package, a window asked for is reported as '$report', not once as '$expected'"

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
    grep -q 'wavemovie-window' <<<"$text" || fail "$page(1) does not name the package of the window display"
done

# The window package added: its module is where the programs look, and loads.
dpkg-deb -x "$window" "$root" || fail "dpkg-deb -x wavemovie-window"
[ -f "$root/usr/lib/wavemovie/wm_display_window.so" ] || fail "wavemovie-window lacks the window display module"
check_modules_link "$root/usr"
report=$(window_attempt_report "$root/usr" "$scratch/work")
! grep -q 'cannot load' <<<"$report" || fail "with the window package, its module is not loaded: '$report'"

[ $failures -eq 0 ] && echo "the packages hold and run what they should"
exit $((failures > 0))
