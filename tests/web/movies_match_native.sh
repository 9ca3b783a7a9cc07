#!/bin/sh
# The movies that the drawing makes as WebAssembly under node against the
# native program's, byte for byte, for both adapters:
#   movies_match_native.sh NODE movie_frames.js WAVEMOVIE SCRATCH_DIR
# long double (128-bit in software there, 80-bit here) and cos (musl there,
# glibc here) differ between the two; the stored frames must not.
set -eu
node=$1 frames=$2 wavemovie=$(realpath "$3") dir=$4
rm -rf "$dir" && mkdir -p "$dir"
status=0
for adapter in ega herc; do
  case $adapter in ega) answer=y ;; herc) answer=n ;; esac
  (cd "$dir" && printf '%s\nnative-%s.mov\n\n' "$answer" "$adapter" |
     WAVEMOVIE_DISPLAY=none "$wavemovie" >/dev/null)
  "$node" "$frames" "$adapter" "$dir/web-$adapter.mov"
  if cmp "$dir/native-$adapter.mov" "$dir/web-$adapter.mov"; then
    echo "ok   $adapter: $(wc -c <"$dir/web-$adapter.mov") bytes, the same as the native movie"
  else
    echo "FAIL $adapter: the WebAssembly movie differs from the native one"
    status=1
  fi
done
exit $status
