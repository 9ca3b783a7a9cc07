#!/usr/bin/env bash
# run_compare.sh — the headless whole run of the movie maker against the
# floor: a process that only writes the movie's 280000 bytes in ten writes.
# The goal is a headless run within 1.3 times the floor.
#
#   bench/run_compare.sh [build-dir]        (default: build)
#
# First hyperfine: both programs run through its shell, which it measures
# and takes off, so that the movie can read the dialogue's answers (EGA, a
# file name) from a file. That correction is about as large as the runs
# themselves, so the script then spawns both programs directly, in turns
# (python3), and compares their medians: that figure is the one to quote.
# Standard output goes to /dev/null, so the movie chooses no display, as in
# a pipe or CI.
set -euo pipefail

build=$(realpath "${1:-build}")
movie=$build/bin/wavemovie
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

command -v python3 >/dev/null || exit 0
echo
echo "Direct spawns, in turns:"
python3 - "$movie" "$floor" <<'PY'
import os, statistics, subprocess, sys, time

movie, floor = sys.argv[1], sys.argv[2]
warmup, runs = 50, 1000
times = {"movie": [], "floor": []}
with open(os.devnull, "w") as null:
    def spawn(command):
        with open("answers") as answers:
            start = time.perf_counter()
            subprocess.run(command, stdin=answers, stdout=null, check=True)
            return time.perf_counter() - start
    for i in range(warmup + runs):
        m, f = spawn([movie]), spawn([floor, "floor.mov"])
        if i >= warmup:
            times["movie"].append(m)
            times["floor"].append(f)
median = {k: statistics.median(v) for k, v in times.items()}
for k, v in times.items():
    print(f"  {k}: median {median[k] * 1e3:.2f} ms, min {min(v) * 1e3:.2f} ms ({runs} runs)")
print(f"  movie / floor (medians): {median['movie'] / median['floor']:.2f}")
PY
