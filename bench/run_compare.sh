#!/usr/bin/env bash
# run_compare.sh — whole processes against the floor: a process that only
# writes the movie's 280000 bytes in ten writes (bench_floor).
#   - the headless movie maker, EGA and Hercules (goal: 1.15 times the floor);
#   - the GIF export of the EGA movie by the replay tool (goal: 2.5 times).
#
#   bench/run_compare.sh [build-dir] [pairs]     (default: build, 200 pairs)
#
# First hyperfine, as a cross-check: every program runs through its shell,
# which it measures and takes off, so that the movie can read the
# dialogue's answers from a file. That correction is about as large as the
# runs themselves, so the figures to quote come after: each program and the
# floor spawned directly (python3), in turns, a pair at a time; the median
# of the pairs' ratios, for wall time and for CPU time (user + system).
# Standard output goes to /dev/null, so the movie chooses no display, as in
# a pipe or CI.
set -euo pipefail

build=$(realpath "${1:-build}")
pairs=${2:-200}
movie=$build/bin/wavemovie
replay=$build/bin/kinevue
floor=$build/bin/bench_floor
for program in "$movie" "$replay" "$floor"; do
  [[ -x $program ]] || { echo "run_compare.sh: $program is not built" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "run_compare.sh: needs hyperfine (Debian: hyperfine)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "run_compare.sh: needs python3" >&2; exit 1; }
(( pairs >= 40 )) || { echo "run_compare.sh: at least 40 pairs" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'y\nwave.mov\n' >ega.answers
printf 'n\nherc.mov\n' >herc.answers
unset WAVEMOVIE_DISPLAY

hyperfine -N --warmup 20 --min-runs 100 --export-markdown "$work/result.md" \
  -n "movie EGA (headless)" "sh -c 'exec \"$movie\" <ega.answers'" \
  -n "movie Hercules (headless)" "sh -c 'exec \"$movie\" <herc.answers'" \
  -n "replay --gif (EGA movie)" "sh -c 'exec \"$replay\" wave.mov --gif wave.gif'" \
  -n "floor" "sh -c 'exec \"$floor\" floor.mov'" >/dev/null

# The runs must have made the real movies, or the comparison means nothing.
for file in wave.mov herc.mov; do
  size=$(stat -c %s "$file")
  expected=$([[ $file == wave.mov ]] && echo 280000 || echo 327680)
  [[ $size -eq $expected ]] || { echo "run_compare.sh: $file has $size bytes, not $expected" >&2; exit 1; }
done
cat "$work/result.md"

echo
echo "Direct spawns, each against the floor in turns, $pairs pairs (median of the pairs' ratios):"
python3 - "$movie" "$replay" "$floor" "$pairs" <<'PY'
import os, statistics, sys, time

movie, replay, floor, pairs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
warmup = 20
null = os.open(os.devnull, os.O_WRONLY)

def spawn(command, answers=None):
    """Wall and CPU seconds of one run of command, stdin from answers."""
    stdin = os.open(answers, os.O_RDONLY) if answers else os.open(os.devnull, os.O_RDONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=[
        (os.POSIX_SPAWN_DUP2, stdin, 0), (os.POSIX_SPAWN_DUP2, null, 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(stdin)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"run_compare.sh: {command[0]} failed")
    return wall, usage.ru_utime + usage.ru_stime

cases = [
    ("movie EGA (headless)", [movie], "ega.answers", 1.15),
    ("movie Hercules (headless)", [movie], "herc.answers", 1.15),
    ("replay --gif (EGA movie)", [replay, "wave.mov", "--gif", "wave.gif"], None, 2.5),
]
for name, command, answers, goal in cases:
    wall_ratios, cpu_ratios, walls, floors = [], [], [], []
    for i in range(warmup + pairs):
        w, c = spawn(command, answers)
        fw, fc = spawn([floor, "floor.mov"])
        if i < warmup:
            continue
        walls.append(w)
        floors.append(fw)
        wall_ratios.append(w / fw)
        if fc > 0:
            cpu_ratios.append(c / fc)
    cpu = f"{statistics.median(cpu_ratios):.2f}" if cpu_ratios else "n/a"
    print(f"  {name}: wall {statistics.median(wall_ratios):.2f} x the floor, CPU {cpu} x"
          f" (goal {goal}); medians {statistics.median(walls) * 1e3:.2f} ms against"
          f" {statistics.median(floors) * 1e3:.2f} ms")
PY
