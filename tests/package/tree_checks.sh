# tree_checks.sh, sourced by the package and install tests: what an installed
# tree (ROOT/bin, ROOT/lib/wavemovie, ROOT/share/man/man1) must do, counted
# in $failures by fail.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The display modules in ROOT/lib/wavemovie find the libraries they need.
check_modules_link() {
    local root=$1 module missing
    for module in "$root"/lib/wavemovie/*.so; do
        [ -f "$module" ] || { fail "no display modules in ${root##*/}/lib/wavemovie"; continue; }
        missing=$(ldd "$module" 2>&1 | grep 'not found')
        [ -z "$missing" ] || fail "$(basename "$module") needs libraries that are not there: $missing"
    done
}

# The programs in ROOT/bin, run in the folder WORK: the movie maker piped,
# the viewer's help and version, and a GIF and PNG export of the movie.
check_programs_run() {
    local root=$1 work=$2
    mkdir -p "$work"
    (cd "$work" && printf 'y\nwave.mov\n' | "$root/bin/wavemovie" >maker.out 2>maker.err) ||
        fail "wavemovie piped: status $?: $(cat "$work/maker.err")"
    [ "$(stat -c %s "$work/wave.mov" 2>/dev/null)" = 280000 ] || fail "wavemovie did not write a 280000-byte movie"
    grep -q 'Enter  wave.mov  as the first file.' "$work/maker.out" || fail "wavemovie's closing text is missing"
    "$root/bin/kinevue" --help | grep -q '^Usage: kinevue ' || fail "kinevue --help"
    "$root/bin/kinevue" --version | grep -q '^kinevue ' || fail "kinevue --version"
    (cd "$work" && "$root/bin/kinevue" wave.mov --gif wave.gif && "$root/bin/kinevue" wave.mov --frame 9 --png f%d.png) ||
        fail "kinevue's export"
    [ "$(head -c 6 "$work/wave.gif" 2>/dev/null)" = GIF89a ] || fail "wave.gif is no GIF"
    [ "$(head -c 4 "$work/f9.png" 2>/dev/null | tail -c 3)" = PNG ] || fail "f9.png is no PNG"
}

# What the maker in ROOT/bin says on stderr when it is sent to a window on a
# desktop that is not there: whether its module could be loaded; the window
# then cannot open and the run goes on without a display.
window_attempt_report() {
    local root=$1 work=$2
    mkdir -p "$work"
    (cd "$work" && printf 'y\nwindow.mov\n' |
        WAVEMOVIE_DISPLAY=window DISPLAY=:99999 "$root/bin/wavemovie" >/dev/null 2>window.err) ||
        fail "wavemovie sent to a window that cannot open: status $?"
    cat "$work/window.err"
}
