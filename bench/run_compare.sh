#!/usr/bin/env bash
# run_compare.sh — the headless whole run of the movie maker against the
# floor: a process that only writes the movie's 280000 bytes in ten writes.
# The goal is a headless run within 1.3 times the floor.
#
#   bench/run_compare.sh [build-dir]        (default: build)
#
# Both programs run with hyperfine's shell, which it measures and takes
# off, so that both can read their standard input from a file: the movie
# gets the dialogue's answers, EGA and a file name. Standard output goes
# to /dev/null, so the movie chooses no display, as in a pipe or CI.
set -euo pipefail

build=$(realpath "${1:-build}")
movie=$build/bin/movie
floor=$build/bin/bench_floor
for program in "$movie" "$floor"; do
  [[ -x $program ]] || { echo "run_compare.sh: $program is not built" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "run_compare.sh: needs hyperfine (Debian: hyperfine)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'y\nwave.mov\n' >answers
unset WAVEMOVIE_DISPLAY

hyperfine --warmup 50 --min-runs 500 --export-markdown "$work/result.md" --export-json "$work/result.json" \
  -n "movie (headless)" "'$movie' <answers" \
  -n "floor" "'$floor' floor.mov <answers"

# The run must have made the real movie, or the comparison means nothing.
size=$(stat -c %s wave.mov)
[[ $size -eq 280000 ]] || { echo "run_compare.sh: the movie file has $size bytes, not 280000" >&2; exit 1; }
echo
cat "$work/result.md"
# Means suffer from a busy machine; medians and minima less so.
python3 - "$work/result.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
movie, floor = runs["movie (headless)"], runs["floor"]
for what in ("median", "min"):
    print(f"{what}: movie {movie[what] * 1e3:.2f} ms, floor {floor[what] * 1e3:.2f} ms, "
          f"ratio {movie[what] / floor[what]:.2f}")
PY
