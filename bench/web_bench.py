#!/usr/bin/python3
"""web_bench.py — the page's figures, in one run:

  bench/web_bench.py [build-dir] [web-build-dir]     (default: build, build-web)

- the drawing of the ten frames (bench/drawing.cpp: no display, no pacing,
  no yielding) in headless Chromium against the same drawing natively, as a
  ratio of medians (goal: at most 3 x), for each adapter, each part timed
  once the browser's optimising compiler has had time to compile it (a
  quarter of a second of runs first; Chromium is not held to one processor,
  where that compiler would wait for the drawing); beside it the same
  drawing as the page builds it (instrumented to yield) and the parts of a
  frame, so that the ratio can be followed to where it goes;
  and a profile of the WebAssembly's drawing: the share of its time in the
  128-bit floating point done in software (long double there; the x87's
  80-bit in hardware natively), in cos, and in the rest;
- the page's size (goal: at most 300,000 bytes), and gzipped.

The pages' time to their first text or picture is bench/page_bench.py's.
"""

import collections
import gzip
import json
import re
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'web'))
from chromium import Browser, Failure  # noqa: E402

ROUNDS = 3
# compiler-rt's software arithmetic of 128-bit floats and of the 128-bit
# integers under it.
SOFT_FLOAT = re.compile(r'^__(add|sub|mul|div|extend|trunc|fix|float|eq|ne|lt|le|gt|ge|unord|cmp)\w*tf\w*$'
                        r'|^__(ashl|ashr|lshr|mul|div|udiv|mod|umod)ti3$|^__clz\w*$')
PARTS = ('ten frames', 'frame and titles', 'curve heights', 'curve drawn')


def figures(lines):
    """The JSON lines of bench_drawing, by (adapter, part)."""
    result = {}
    for line in lines:
        record = json.loads(line)
        if 'adapter' in record:
            result[record['adapter'], record['part']] = record
    return result


def native_drawing(build):
    run = subprocess.run([str(build / 'bin' / 'bench_drawing')], stdout=subprocess.PIPE, text=True,
                         check=True, env=dict(os.environ, WAVEMOVIE_DISPLAY='none'))
    return figures(line for line in run.stdout.splitlines() if line.startswith('{'))


def quietest(runs):
    """Of several runs' figures, each figure from the run in which it was
    least: the machine is shared, and load only ever adds time."""
    return {key: min((run[key] for run in runs), key=lambda record: record['median_us']) for key in runs[0]}


def browser_drawing(page, profile=False):
    """bench_drawing's lines as the page logs them on the browser's console;
    with profile, the share of the samples in each function instead."""
    with Browser() as browser:
        if profile:
            browser.page('Profiler.enable')
            browser.page('Profiler.setSamplingInterval', interval=50)
            browser.page('Profiler.start')
        browser.open(page.resolve().as_uri())
        lines, deadline = [], time.monotonic() + 300
        while time.monotonic() < deadline:
            for event in browser.take_events('Runtime.consoleAPICalled'):
                text = ' '.join(str(arg.get('value', '')) for arg in event['args'])
                lines.extend(line for line in text.splitlines() if line.startswith('{'))
            if any('"done"' in line for line in lines):
                return shares(browser.page('Profiler.stop')['profile']) if profile else figures(lines)
            browser.pump(0.2)
    raise Failure(f'{page.name}: no figures from the page')


def shares(profile):
    """Each function's share of the samples that fell in the program."""
    names = {node['id']: node['callFrame']['functionName'] for node in profile['nodes']}
    counts = collections.Counter(names[sample] for sample in profile['samples'])
    for outside in ('(idle)', '(program)', '(garbage collector)', '(root)'):
        counts.pop(outside, None)
    total = sum(counts.values())
    return {name: count / total for name, count in counts.items()}


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else 'build').resolve()
    web_build = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else 'build-web').resolve()
    # In turns, so that both sides see the machine alike.
    natives, alones, yieldings = [], [], []
    for _ in range(ROUNDS):
        natives.append(native_drawing(build))
        alones.append(browser_drawing(web_build / 'bench_drawing.html'))
        yieldings.append(browser_drawing(web_build / 'bench_drawing_yielding.html'))
    native, alone, yielding = quietest(natives), quietest(alones), quietest(yieldings)

    print(f'The drawing of the ten frames, median (least) in microseconds, each figure from the quietest '
          f'of {ROUNDS} rounds:')
    print(f'{"":22} {"native":>15} {"Chromium":>15} {"ratio":>7} {"as the page (yielding)":>24} {"ratio":>7}')
    for adapter in ('ega', 'herc'):
        for part in PARTS:
            n, a, y = native[adapter, part], alone[adapter, part], yielding[adapter, part]
            print(f'{adapter + ", " + part:22} {n["median_us"]:8.1f} ({n["min_us"]:6.1f})'
                  f' {a["median_us"]:7.1f} ({a["min_us"]:6.1f}) {a["median_us"] / n["median_us"]:6.2f}x'
                  f' {y["median_us"]:15.1f} ({y["min_us"]:6.1f}) {y["median_us"] / n["median_us"]:6.2f}x')
    for adapter in ('ega', 'herc'):
        ratio = alone[adapter, 'ten frames']['median_us'] / native[adapter, 'ten frames']['median_us']
        print(f'{adapter}: the ten frames in Chromium take {ratio:.2f} x the native time (goal: at most 3 x): '
              f'{"met" if ratio <= 3 else "not met"}')

    profile = browser_drawing(web_build / 'bench_drawing.html', profile=True)
    soft = sum(share for name, share in profile.items() if SOFT_FLOAT.match(name))
    cos = sum(share for name, share in profile.items() if name in ('cos', '__cos', '__sin', '__rem_pio2'))
    top = ', '.join(f'{name} {share:.0%}' for name, share in sorted(profile.items(), key=lambda kv: -kv[1])[:8])
    print(f'where the WebAssembly drawing goes: 128-bit float in software {soft:.0%}, cos {cos:.0%}, '
          f'the rest {1 - soft - cos:.0%} (the most: {top})')
    for adapter in ('ega', 'herc'):
        rest = alone[adapter, 'ten frames']['median_us'] * (1 - soft)
        print(f'{adapter}: without the software 128-bit float, the ten frames would take about '
              f'{rest / native[adapter, "ten frames"]["median_us"]:.1f} x the native time')

    page = web_build / 'wavemovie.html'
    size = page.stat().st_size
    print(f'the page: {size} bytes (goal: at most 300000: {"met" if size <= 300000 else "not met"}), '
          f'{len(gzip.compress(page.read_bytes(), 9))} bytes gzipped')


if __name__ == '__main__':
    try:
        main()
    except Failure as failure:
        sys.exit(f'web_bench.py: {failure}')
