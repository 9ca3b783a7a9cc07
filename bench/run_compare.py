#!/usr/bin/env python3
"""Every figure of the performance table, each a ratio to its yardstick
measured in the same run.

Whole processes, each spawned directly against its yardstick in turns, a
pair at a time (the order swapped every other pair), after a warm-up:
  - the headless movie maker, EGA and Hercules, against the run limit
    (bench_run_limit: the least a whole headless run can do);
  - the viewer's GIF export of the ten EGA frames, its PNG export of them
    (ten files) and its start-up (--version), against the floor
    (bench_floor: a process that only writes the movie's 280000 bytes in
    ten writes).
The figures are the medians of the pairs' ratios of wall time (what the
goals are set in) and of CPU time (user + system, the kernel's own
accounting of each process). Wall time carries the few tens of
microseconds that starting and reaping a process cost this script on both
sides of a pair, so its ratio lies a little nearer 1. Standard output goes to /dev/null, so the
maker chooses no display, as in a pipe or CI.

One frame, EGA and Hercules, against the limit kernel (bench_frame, which
runs the two in turns in one loop): the median of the repetitions'
frame_per_limit.

hyperfine times the same processes on their own first, as a cross-check of
the absolute times.

    bench/run_compare.py [BUILD_DIR] [--pairs N] [--pin CPU] [--table FILE]

--pin runs everything on one processor. The table (Markdown) is printed and
written to FILE (default BUILD_DIR/bench/results.md).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WARMUP = 20
FRAME_REPETITIONS = 40


def spawn(command, stdin_path, null):
    """CPU and wall seconds of one run of command."""
    stdin = os.open(stdin_path or os.devnull, os.O_RDONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, stdin, 0), (os.POSIX_SPAWN_DUP2, null, 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(stdin)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"run_compare.py: {' '.join(command)} failed")
    return usage.ru_utime + usage.ru_stime, wall


def pair_ratios(program, yardstick, pairs, null):
    """Medians of the pairs' CPU and wall ratios, and of each side's CPU time."""
    cpu_ratios, wall_ratios, cpus, yard_cpus = [], [], [], []
    for i in range(WARMUP + pairs):
        if i % 2:
            y_cpu, y_wall = spawn(*yardstick, null)
            cpu, wall = spawn(*program, null)
        else:
            cpu, wall = spawn(*program, null)
            y_cpu, y_wall = spawn(*yardstick, null)
        if i < WARMUP:
            continue
        cpus.append(cpu)
        yard_cpus.append(y_cpu)
        wall_ratios.append(wall / y_wall)
        if y_cpu > 0:
            cpu_ratios.append(cpu / y_cpu)
    return (statistics.median(cpu_ratios), statistics.median(wall_ratios),
            statistics.median(cpus), statistics.median(yard_cpus))


def frame_ratios(bench_frame):
    """Median frame_per_limit of each adapter's frame, and the medians' times."""
    out = subprocess.run([bench_frame, "--benchmark_filter=BM_frame", f"--benchmark_repetitions={FRAME_REPETITIONS}",
                          "--benchmark_min_time=0.05", "--benchmark_report_aggregates_only=true",
                          "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    figures = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            adapter = run["run_name"].split("/")[1]
            figures[adapter] = (run["frame_per_limit"], run["real_time"], run["limit_ns"])
    return figures


def check_size(path, expected):
    size = os.path.getsize(path) if os.path.exists(path) else -1
    if size != expected:
        sys.exit(f"run_compare.py: {path} has {size} bytes, not {expected}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--pairs", type=int, default=200)
    parser.add_argument("--pin", type=int)
    parser.add_argument("--table")
    args = parser.parse_args()
    if args.pairs < 40:
        sys.exit("run_compare.py: at least 40 pairs")
    build = os.path.realpath(args.build)
    binary = {name: os.path.join(build, "bin", name)
              for name in ("wavemovie", "kinevue", "bench_floor", "bench_run_limit", "bench_frame")}
    for path in binary.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"run_compare.py: {path} is not built")
    if not shutil.which("hyperfine"):
        sys.exit("run_compare.py: needs hyperfine (Debian: hyperfine)")
    if args.pin is not None:
        os.sched_setaffinity(0, {args.pin})
    table_path = args.table or os.path.join(build, "bench", "results.md")

    work = tempfile.mkdtemp(prefix="wm_run_compare_")
    try:
        os.chdir(work)
        os.environ.pop("WAVEMOVIE_DISPLAY", None)
        with open("ega.answers", "w") as f:
            f.write("y\nwave.mov\n")
        with open("herc.answers", "w") as f:
            f.write("n\nherc.mov\n")
        null = os.open(os.devnull, os.O_WRONLY)

        # The yardsticks must do the runs' work, and the runs make the real
        # movies and say as much as the maker does, or nothing compares.
        movie, limit, floor, viewer = (binary[n] for n in ("wavemovie", "bench_run_limit", "bench_floor", "kinevue"))
        for answers, name, size in (("ega.answers", "wave.mov", 280000), ("herc.answers", "herc.mov", 327680)):
            said = []
            for program in (movie, limit):
                with open(answers) as stdin:
                    said.append(subprocess.run([program], stdin=stdin, capture_output=True, check=True).stdout)
                check_size(name, size)
            if len(said[0]) != len(said[1]):
                sys.exit(f"run_compare.py: the maker says {len(said[0])} bytes, the run limit {len(said[1])}")
        os.mkdir("png")
        # What is measured, its yardstick, the goal, and its name on its own.
        cases = [
            ("headless run, EGA / run limit", ([movie], "ega.answers"), ([limit], "ega.answers"), 1.05,
             "movie EGA (headless)"),
            ("headless run, Hercules / run limit", ([movie], "herc.answers"), ([limit], "herc.answers"), 1.15,
             "movie Hercules (headless)"),
            ("`kinevue --gif`, 10 frames / floor", ([viewer, "wave.mov", "--gif", "wave.gif"], None),
             ([floor, "floor.mov"], None), 4.5, "kinevue --gif"),
            ("`kinevue --png`, 10 files / floor", ([viewer, "wave.mov", "--png", "png/frame%d.png"], None),
             ([floor, "floor.mov"], None), 7.0, "kinevue --png"),
            ("`kinevue --version` / floor (start-up)", ([viewer, "--version"], None), ([floor, "floor.mov"], None),
             None, "kinevue --version"),
        ]
        yardsticks = [("run limit EGA", ([limit], "ega.answers")), ("run limit Hercules", ([limit], "herc.answers")),
                      ("floor", ([floor, "floor.mov"], None))]

        hyperfine = ["hyperfine", "-N", "--warmup", "20", "--min-runs", "100", "--export-markdown", "hyperfine.md"]
        for name, (command, answers) in [(c[4], c[1]) for c in cases] + yardsticks:
            shell = " ".join(f"'{c}'" for c in command) + (f" <{answers}" if answers else "")
            hyperfine += ["-n", name, f"sh -c \"exec {shell}\""]
        subprocess.run(hyperfine, check=True, stdout=subprocess.DEVNULL)
        print("hyperfine, each through its shell (the absolute times):")
        with open("hyperfine.md") as f:
            print(f.read())

        rows = []
        print(f"Each against its yardstick in turns, {args.pairs} pairs (medians of the pairs' ratios):")
        for name, program, yardstick, goal, _ in cases:
            cpu, wall, program_cpu, yard_cpu = pair_ratios(program, yardstick, args.pairs, null)
            rows.append((name, wall, cpu, goal, f"CPU {program_cpu * 1e3:.2f} ms against {yard_cpu * 1e3:.2f} ms"))
            print(f"  {name}: wall {wall:.2f}, CPU {cpu:.2f}", flush=True)
        png_bytes = sum(os.path.getsize(os.path.join("png", f)) for f in os.listdir("png"))
        gif_bytes = os.path.getsize("wave.gif")
        frames = frame_ratios(binary["bench_frame"])
        # In the table the frames come after the runs they are part of.
        rows[2:2] = [(f"{adapter} frame / limit kernel", frames[adapter][0], frames[adapter][0], goal,
                      f"{frames[adapter][1] / 1e3:.1f} µs against {frames[adapter][2] / 1e3:.1f} µs")
                     for adapter, goal in (("EGA", 1.4), ("Hercules", 1.6))]
        os.close(null)
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)

    pinned = f", pinned to processor {args.pin}" if args.pin is not None else ""
    lines = [f"Medians of {args.pairs} pairs of whole-process runs, of {FRAME_REPETITIONS} repetitions of the frame "
             f"loop{pinned}. A goal is met when the wall ratio meets it.", "",
             "| what | wall | CPU | goal | met | beside it |", "|---|---|---|---|---|---|"]
    for name, wall, cpu, goal, note in rows:
        judged = f"≤ {goal:g} | {'yes' if wall <= goal else 'no'}" if goal is not None else "— | —"
        lines.append(f"| {name} | {wall:.2f} | {cpu:.2f} | {judged} | {note} |")
    lines += ["", f"GIF: {gif_bytes} bytes; PNG: {png_bytes} bytes in 10 files."]
    table = "\n".join(lines) + "\n"
    print()
    print(table, end="")
    os.makedirs(os.path.dirname(table_path), exist_ok=True)
    with open(table_path, "w") as f:
        f.write(table)


if __name__ == "__main__":
    main()
