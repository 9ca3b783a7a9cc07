#!/bin/bash
# install_test.sh BUILD_DIR CMAKE: installs BUILD_DIR with cmake --install
# under a scratch prefix, as `make install PREFIX=...` does, and runs the
# programs from PREFIX/bin: they find their display modules in
# PREFIX/lib/wavemovie, and the manual pages are in PREFIX/share/man/man1.
set -u
build=$1
cmake=$2
source "$(dirname "$0")/tree_checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

prefix=$scratch/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
for file in bin/wavemovie bin/kinevue lib/wavemovie/wm_display_terminal.so lib/wavemovie/wm_display_window.so \
    share/man/man1/wavemovie.1.gz share/man/man1/kinevue.1.gz; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
check_modules_link "$prefix"
check_programs_run "$prefix" "$scratch/work"
report=$(window_attempt_report "$prefix" "$scratch/work")
! grep -q 'cannot load' <<<"$report" || fail "the installed window module is not loaded: '$report'"

[ $failures -eq 0 ] && echo "the installed tree runs"
exit $((failures > 0))
