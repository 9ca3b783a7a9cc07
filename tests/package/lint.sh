#!/bin/bash
# lint.sh BUILD_DIR CPACK OUT_DIR: makes the Debian packages of BUILD_DIR
# with CPack in OUT_DIR (emptied first) and checks them with lintian, the
# pedantic and informational tags too. Any tag fails, but those that a
# package's lintian overrides (packaging/*.lintian-overrides) justify.
set -u
build=$1
cpack=$2
out=$3
command -v lintian >/dev/null || { echo "FAIL: lintian is missing (make test installs it)"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
debs=("$out"/*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack made no package"; exit 1; }
echo "lintian --pedantic: ${debs[*]##*/}"
# lintian warns when run as root, which a fresh machine's set-up may be.
lintian --pedantic --display-info --display-experimental --fail-on error,warning,info,pedantic "${debs[@]}" \
    2> >(grep -v '^running with root privileges is not recommended!$' >&2) ||
    { echo "FAIL: lintian finds fault with the packages"; exit 1; }
echo "lintian finds nothing"
