#!/usr/bin/python3
"""web_bench.py — the page's figures, in one run:

  bench/web_bench.py [build-dir] [web-build-dir]     (default: build, build-web)

- the drawing of the ten frames (bench/drawing.cpp: no display, no pacing,
  no yielding) in headless Chromium against the same drawing natively, as a
  ratio of medians (goal: at most 4 x), for each adapter; beside it the same
  drawing as the page builds it (instrumented to yield) and the parts of a
  frame, so that the ratio can be followed to where it goes;
- the page's size (goal: at most 300,000 bytes), and gzipped;
- its time to first text: from the start of the navigation to the first
  text on the text screen, opened from file:// in a fresh browser each time.
"""

import gzip
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'web'))
from chromium import Browser, Failure  # noqa: E402

FIRST_TEXT_LOADS = 7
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


def browser_drawing(page):
    """bench_drawing's lines as the page logs them on the browser's console."""
    with Browser() as browser:
        browser.open(page.resolve().as_uri())
        lines, deadline = [], time.monotonic() + 300
        while time.monotonic() < deadline:
            for event in browser.take_events('Runtime.consoleAPICalled'):
                text = ' '.join(str(arg.get('value', '')) for arg in event['args'])
                lines.extend(line for line in text.splitlines() if line.startswith('{'))
            if any('"done"' in line for line in lines):
                return figures(lines)
            browser.pump(0.2)
    raise Failure(f'{page.name}: no figures from the page')


def first_text_ms(page):
    times = []
    for _ in range(FIRST_TEXT_LOADS):
        with Browser() as browser:
            browser.open(page.resolve().as_uri())
            times.append(float(browser.wait_for('document.body.dataset.firstText', 'the first text', 60)))
    return times


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else 'build').resolve()
    web_build = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else 'build-web').resolve()
    native = native_drawing(build)
    alone = browser_drawing(web_build / 'bench_drawing.html')
    yielding = browser_drawing(web_build / 'bench_drawing_yielding.html')

    print('The drawing of the ten frames, median (least) in microseconds:')
    print(f'{"":22} {"native":>15} {"Chromium":>15} {"ratio":>7} {"as the page (yielding)":>24} {"ratio":>7}')
    for adapter in ('ega', 'herc'):
        for part in PARTS:
            n, a, y = native[adapter, part], alone[adapter, part], yielding[adapter, part]
            print(f'{adapter + ", " + part:22} {n["median_us"]:8.1f} ({n["min_us"]:6.1f})'
                  f' {a["median_us"]:7.1f} ({a["min_us"]:6.1f}) {a["median_us"] / n["median_us"]:6.2f}x'
                  f' {y["median_us"]:15.1f} ({y["min_us"]:6.1f}) {y["median_us"] / n["median_us"]:6.2f}x')
    for adapter in ('ega', 'herc'):
        ratio = alone[adapter, 'ten frames']['median_us'] / native[adapter, 'ten frames']['median_us']
        print(f'{adapter}: the ten frames in Chromium take {ratio:.2f} x the native time (goal: at most 4 x): '
              f'{"met" if ratio <= 4 else "not met"}')

    page = web_build / 'wavemovie.html'
    size = page.stat().st_size
    print(f'the page: {size} bytes (goal: at most 300000: {"met" if size <= 300000 else "not met"}), '
          f'{len(gzip.compress(page.read_bytes(), 9))} bytes gzipped')
    times = first_text_ms(page)
    print(f'time to first text: median {statistics.median(times):.0f} ms, least {min(times):.0f} ms, '
          f'most {max(times):.0f} ms ({len(times)} loads from file://, a fresh browser each)')


if __name__ == '__main__':
    try:
        main()
    except Failure as failure:
        sys.exit(f'web_bench.py: {failure}')
