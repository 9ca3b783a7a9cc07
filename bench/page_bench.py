#!/usr/bin/python3
"""page_bench.py — what a user waits for in the pages, each figure a ratio to
its yardstick measured in the same run:

  bench/page_bench.py [build-dir] [web-build-dir] [--pairs N] [--loads N]
                                                   (default: build, build-web)

- `kinevue --html` of a 1,000-frame EGA movie (the maker's ten frames a
  hundred times) against `kinevue --gif` of the same movie: the medians of
  the ratios of wall and CPU time of N pairs of runs in turns (goal: at most
  3 x);
- the bytes: that page's movie, deflated as it stands in the page, against
  what zlib's level 9 makes of the movie itself (goal: at most 1.15); the
  page of the ten EGA frames against its budget of 40,000 bytes;
- the first picture, in headless Chromium from file://, a fresh browser for
  each load, the three pages in turns, N loads each: from the start of the
  navigation (performance.now() in the page) to the first lit pixel on the
  canvas of the ten-frame `--html` page, and to the first text that the
  maker writes on its page (build-web/wavemovie.html), against the first
  image shown by the plotting library's `Animation.to_jshtml()` page of the
  same ten frames (from `kinevue --png`, the outside stylesheet it links
  removed: no page here reaches the network); the ratios of the medians
  (goal: at most 1.0), with where the time went on the way (medians too).

The plotting library is Debian's (python3-matplotlib): run with
/usr/bin/python3.
"""

import argparse
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'web'))
from chromium import Browser, Failure  # noqa: E402

LONG_COPIES = 100  # of the ten frames: 1,000 frames
WARMUP = 3
HTML_PAGE_BUDGET = 40000  # bytes, the ten EGA frames' page
FIRST_TEXT = 'This program demonstrates two things:'

# Put in every page before its own scripts run: when the first picture or
# text appears, and the steps of a packed page's start on the way (its
# loader starts, at the end of the page; its parts inflated; its script run;
# its WebAssembly instantiated).
# Each is performance.now(): milliseconds from the start of the navigation.
PROBE = r"""
(() => {
  const seen = window.__seen = {};
  const once = (what) => { if (!(what in seen)) seen[what] = performance.now(); };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const result = put.call(this, image, ...rest);
    if (!('lit' in seen)) {
      const d = image.data;
      for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) { once('lit'); break; }
    }
    return result;
  };
  document.addEventListener('load', (event) => {
    if (event.target instanceof HTMLImageElement && event.target.isConnected) once('image');
  }, true);
  let screen = null;
  new MutationObserver(() => {
    screen = screen || document.getElementById('screen');
    const text = screen && !screen.hidden ? screen.textContent.trim() : '';
    if (text && !('text' in seen)) { once('text'); seen.firstText = text.slice(0, 80); }
  }).observe(document, {subtree: true, childList: true, characterData: true});
  const all = Document.prototype.querySelectorAll;
  Document.prototype.querySelectorAll = function (selector) {
    if (selector.includes('page-wasm')) once('loader');
    return all.call(this, selector);
  };
  const arrayBuffer = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = function () {
    const done = arrayBuffer.call(this);
    done.then(() => { seen.inflated = performance.now(); });
    return done;
  };
  const evaluate = window.eval;
  window.eval = function (source) {
    const result = (0, evaluate)(source);
    once('script run');
    return result;
  };
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (...args) {
    const done = instantiate.apply(this, args);
    done.then(() => once('instantiated'));
    return done;
  };
})();
"""


def spawn(command, null):
    """CPU and wall seconds of one run of command."""
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, dict(os.environ, WAVEMOVIE_DISPLAY='none'),
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise Failure(f"{' '.join(command)} failed")
    return usage.ru_utime + usage.ru_stime, wall


def in_turns(first, second, pairs):
    """Medians of the pairs' wall and CPU ratios first / second, and of each
    side's wall time; the order swapped every other pair."""
    walls, cpus, first_walls, second_walls = [], [], [], []
    with open(os.devnull, 'wb') as null:
        for i in range(WARMUP + pairs):
            if i % 2:
                b_cpu, b_wall = spawn(second, null.fileno())
                a_cpu, a_wall = spawn(first, null.fileno())
            else:
                a_cpu, a_wall = spawn(first, null.fileno())
                b_cpu, b_wall = spawn(second, null.fileno())
            if i < WARMUP:
                continue
            walls.append(a_wall / b_wall)
            cpus.append(a_cpu / b_cpu)
            first_walls.append(a_wall)
            second_walls.append(b_wall)
    return (statistics.median(walls), statistics.median(cpus), statistics.median(first_walls),
            statistics.median(second_walls))


def packed_part(page, name):
    """The bytes of a packed part of a page (web/loader.js): the texts of
    its elements, one after another; '=' and a byte with bit 6 flipped
    stand for that byte."""
    text = b''.join(re.findall(rb'data-part="' + name.encode() + rb'">(.*?)</script>', page, re.S))
    return re.sub(rb'=(.)', lambda m: bytes((m.group(1)[0] ^ 0x40,)), text, flags=re.S)


def expanded(coded):
    """The bytes of a zero-run coded movie (kinevue/zero_runs.h)."""
    out, at = bytearray(), 0
    while at < len(coded):
        zero = coded.find(0, at)
        if zero < 0:
            zero = len(coded)
        out += coded[at:zero]
        if zero < len(coded):
            out += bytes(coded[zero + 1])
        at = zero + 2
    return bytes(out)


def jshtml_page(frames, out):
    """The plotting library's page of the frames (PNG files), as
    Animation.to_jshtml() writes it, in a document of its own, without the
    outside stylesheet that it links."""
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.animation
    import matplotlib.image
    import matplotlib.pyplot

    pictures = [matplotlib.image.imread(str(frame)) for frame in frames]
    height, width = pictures[0].shape[:2]
    dpi = 100
    figure = matplotlib.pyplot.figure(figsize=(width / dpi, height / dpi), dpi=dpi)
    axes = figure.add_axes([0, 0, 1, 1])
    axes.axis('off')
    shown = axes.imshow(pictures[0], interpolation='nearest')

    def show(index):
        shown.set_data(pictures[index])
        return [shown]

    animation = matplotlib.animation.FuncAnimation(figure, show, frames=len(pictures), interval=100)
    html = re.sub(r'<link rel="stylesheet"\s+href="[^"]*">', '', animation.to_jshtml())
    if re.search(r'\b(?:https?|ftp)://', html):
        raise Failure('the plotting library\'s page still names something outside it')
    out.write_text('<!doctype html>\n<html><head><meta charset="utf-8"><title>to_jshtml</title></head><body>\n' +
                   html + '\n</body></html>\n', encoding='utf-8')
    return sum(len(m) for m in re.findall(r'data:image/png;base64,[^"]*', html))


def first_picture(pages, loads):
    """For each page (name: (path, what to wait for)), the times seen in each
    load; the pages in turns, a fresh browser for each load."""
    seen = {name: [] for name in pages}
    for _ in range(loads):
        for name, (path, waited) in pages.items():
            with Browser() as browser:
                browser.page('Page.addScriptToEvaluateOnNewDocument', source=PROBE)
                browser.open(path.resolve().as_uri())
                browser.wait_for(f'window.__seen && window.__seen[{waited!r}]', f'{name}: the first {waited}', 60)
                times = browser.evaluate('window.__seen')
                times['parsed'] = browser.evaluate(
                    "performance.getEntriesByType('navigation')[0].domContentLoadedEventStart")
                seen[name].append(times)
    return seen


def median_of(times, what):
    values = [t[what] for t in times if what in t]
    return statistics.median(values) if values else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build', nargs='?', default='build')
    parser.add_argument('web_build', nargs='?', default='build-web')
    parser.add_argument('--pairs', type=int, default=21)
    parser.add_argument('--loads', type=int, default=7)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    web_build = pathlib.Path(args.web_build).resolve()
    kinevue = str(build / 'bin' / 'kinevue')
    print(f'load average at the start: {" ".join(f"{x:.1f}" for x in os.getloadavg())} '
          f'({os.cpu_count()} processors)')

    with tempfile.TemporaryDirectory(prefix='wavemovie-page-bench-') as scratch:
        work = pathlib.Path(scratch)
        subprocess.run([str(build / 'bin' / 'wavemovie')], input=b'y\nega.mov\n', cwd=work, check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, WAVEMOVIE_DISPLAY='none'))
        ten = (work / 'ega.mov').read_bytes()
        long_movie = work / 'long.mov'
        long_movie.write_bytes(ten * LONG_COPIES)
        frames = len(ten) * LONG_COPIES // 28000

        # 1. The long movie's page against its GIF.
        html, gif = work / 'long.html', work / 'long.gif'
        wall, cpu, html_s, gif_s = in_turns([kinevue, str(long_movie), '--html', str(html)],
                                            [kinevue, str(long_movie), '--gif', str(gif)], args.pairs)
        print(f'kinevue --html of {frames} EGA frames: {html_s:.3f} s against --gif of them {gif_s:.3f} s: '
              f'{wall:.2f} x wall, {cpu:.2f} x CPU (medians of {args.pairs} pairs; goal: at most 3 x): '
              f'{"met" if wall <= 3 else "not met"}')

        page = html.read_bytes()
        deflated = packed_part(page, 'movie')
        if expanded(zlib.decompress(deflated)) != long_movie.read_bytes():
            raise Failure('the long page does not hold the movie')
        best = len(zlib.compress(long_movie.read_bytes(), 9))
        ratio = len(deflated) / best
        print(f'its movie: {len(deflated)} bytes deflated in the page (the page {len(page)}) against {best} that '
              f'level 9 makes of the movie: {ratio:.2f} (goal: at most 1.15): {"met" if ratio <= 1.15 else "not met"}')

        ten_page = work / 'ega.html'
        subprocess.run([kinevue, str(work / 'ega.mov'), '--html', str(ten_page)], check=True)
        size = ten_page.stat().st_size
        print(f'the page of the ten EGA frames: {size} bytes against its budget of {HTML_PAGE_BUDGET}: '
              f'{size / HTML_PAGE_BUDGET:.3f} (at most 1: {"met" if size <= HTML_PAGE_BUDGET else "not met"}); '
              f'its movie {len(packed_part(ten_page.read_bytes(), "movie"))} bytes')

        # 2. The first picture.
        pngs = work / 'frames'
        pngs.mkdir()
        subprocess.run([kinevue, str(work / 'ega.mov'), '--png', str(pngs / 'frame-%d.png')], check=True)
        jshtml = work / 'to_jshtml.html'
        images = jshtml_page([pngs / f'frame-{i}.png' for i in range(10)], jshtml)
        pages = {'to_jshtml': (jshtml, 'image'), '--html': (ten_page, 'lit'),
                 "the maker's": (web_build / 'wavemovie.html', 'text')}
        seen = first_picture(pages, args.loads)
        for times in seen["the maker's"]:
            if not times.get('firstText', '').startswith(FIRST_TEXT):
                raise Failure(f"the maker's page first wrote {times.get('firstText')!r}, not {FIRST_TEXT!r}")

        yardstick = median_of(seen['to_jshtml'], 'image')
        print(f'the first picture, from the start of the navigation, medians of {args.loads} fresh loads of each '
              f'page in turns (Chromium, file://):')
        print(f'  to_jshtml page ({jshtml.stat().st_size} bytes, {images} of them PNG in base64): first image '
              f'shown {yardstick:.1f} ms (its DOMContentLoaded at {median_of(seen["to_jshtml"], "parsed"):.1f} ms)')
        for name, what, shown in (('--html', 'lit', 'first lit canvas pixel'),
                                  ("the maker's", 'text', 'first text the maker writes')):
            at = median_of(seen[name], what)
            steps = ', '.join(f'{step} {median_of(seen[name], step):.1f}'
                              for step in ('loader', 'inflated', 'script run', 'instantiated')
                              if median_of(seen[name], step) is not None)
            print(f'  {name} page ({pages[name][0].stat().st_size} bytes): {shown} {at:.1f} ms: '
                  f'{at / yardstick:.2f} x the to_jshtml page (goal: at most 1.0): '
                  f'{"met" if at <= yardstick else "not met"}; on the way (ms): {steps}')
        spread = {name: f'{min(t[w] for t in seen[name]):.0f}-{max(t[w] for t in seen[name]):.0f}'
                  for name, (_, w) in pages.items()}
        print('  least to most: ' + ', '.join(f'{name} {r} ms' for name, r in spread.items()))
    print(f'load average at the end: {" ".join(f"{x:.1f}" for x in os.getloadavg())}')


if __name__ == '__main__':
    try:
        main()
    except Failure as failure:
        sys.exit(f'page_bench.py: {failure}')
