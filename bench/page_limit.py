#!/usr/bin/python3
"""page_limit.py — the longest movie that a page of `kinevue --html` holds,
tried in each browser that the pages are tested in:

  bench/page_limit.py [build-dir] [--engines chromium,firefox,webkit]
                      [--frames N,...] [--scratch DIR]

kinevue says how many frames a page holds at most (asked with a sparse
movie one frame longer, which it refuses); for each adapter a movie of the
maker's ten frames repeated to that many frames is made (and 10,000 frames,
and any --frames asked for), and its page is loaded in each engine, one
engine at a time, a fresh browser for each page, from file://. For each:

- the first frame: seconds from the navigation to the caption naming a
  frame (goal: at most 30 s);
- the browser's memory: the most that its processes together held (the sum
  of their proportional set sizes, /proc/PID/smaps_rollup, every 0.1 s)
  until the first frame (goal: under 4 GB), and while the movie then plays
  for 5 s: what that is more than the same browser held before, on its
  blank page (goal: at most 2 x the movie's frame bytes + 200 MB);
- the player's WebAssembly memory, and what is left of its ceiling of
  2 GiB: the frames that one more page would need.

The movies and pages are made in a scratch folder (by default a new one in
the build folder) and removed. Each page of the limit is a few tens of
megabytes, its movie about 2.1 GB. Run with /usr/bin/python3.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'web'))
import driver  # noqa: E402
from driver import Failure  # noqa: E402

FRAME_BYTES = {'ega': 28000, 'herc': 32768}
ANSWERS = {'ega': b'y\n', 'herc': b'n\n'}
FIRST_FRAME_GOAL_S = 30
MEMORY_GOAL = 4e9
CEILING = 2 ** 31
CAPTION = "document.getElementById('caption').textContent"
SHOWN = f"{CAPTION}.includes(' frame ') || !document.getElementById('screen').hidden"


def process_tree(root):
    """The process `root` and all its descendants."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            pass
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def memory_of(root):
    """The bytes that the processes of the tree hold, each counted by its share."""
    total = 0
    for pid in process_tree(root):
        try:
            with open(f'/proc/{pid}/smaps_rollup') as rollup:
                for line in rollup:
                    if line.startswith('Pss:'):
                        total += int(line.split()[1]) * 1024
                        break
        except OSError:
            pass
    return total


class MemoryWatch(threading.Thread):
    """The most that the tree held since the last mark()."""

    def __init__(self, root):
        super().__init__(daemon=True)
        self.root, self.most, self.running = root, 0, True
        self.start()

    def run(self):
        while self.running:
            self.most = max(self.most, memory_of(self.root))
            time.sleep(0.1)

    def mark(self):
        most, self.most = self.most, 0
        return max(most, memory_of(self.root))

    def stop(self):
        self.running = False
        self.join()


def browser_root(engine, browser):
    return browser.driver.pid if engine == 'webkit' else browser.process.pid


def load(engine, page, frame_bytes):
    """The first frame's time and the memory figures of one load of `page`."""
    with driver.start(engine, str(page.parent)) as browser:
        watch = MemoryWatch(browser_root(engine, browser))
        try:
            time.sleep(2)
            blank = watch.mark()
            start = time.monotonic()
            browser.open(page.as_uri())
            browser.wait_for(SHOWN, 'the first frame', 300, 0.1)
            first_s = time.monotonic() - start
            shown = browser.evaluate(CAPTION)
            if ' frame ' not in shown:
                raise Failure(f'{page.name}: the page shows {browser.evaluate("document.body.innerText")!r}')
            loading = watch.mark()
            time.sleep(5)
            playing = watch.mark()
            later = browser.evaluate(CAPTION)
            wasm = browser.evaluate('HEAPU8.buffer.byteLength')
        finally:
            watch.stop()
    if later == shown:
        raise Failure(f'{page.name}: the movie does not play ({shown!r} stays)')
    return {'first_s': first_s, 'blank': blank, 'loading': loading, 'playing': playing, 'wasm': wasm}


def refusal(kinevue, adapter, frames, scratch):
    """What kinevue says when it refuses the page of a sparse movie of
    `frames` frames; None when it writes it."""
    probe, page = scratch / 'probe.mov', scratch / 'probe.html'
    with open(probe, 'wb') as out:
        out.truncate(FRAME_BYTES[adapter] * frames)
    done = subprocess.run([kinevue, str(probe), '--html', str(page)], stderr=subprocess.PIPE, text=True)
    probe.unlink()
    if done.returncode == 0:
        page.unlink()
        return None
    return done.stderr


def kinevue_limit(kinevue, adapter, scratch):
    """The frames of the adapter that kinevue says a page holds at most,
    checked on a movie one frame longer."""
    told = refusal(kinevue, adapter, 1000000, scratch) or ''
    found = re.search(r'a page holds at most (\d+) frames', told)
    if not found:
        raise Failure(f'kinevue did not refuse a page of 1,000,000 frames: {told!r}')
    most = int(found.group(1))
    if refusal(kinevue, adapter, most + 1, scratch) is None:
        raise Failure(f'kinevue wrote a page of {most + 1} frames')
    return most


def load_average():
    return ' '.join(f'{x:.1f}' for x in os.getloadavg())


def ten_frames(build, adapter, scratch):
    """The bytes of the maker's ten frames of the adapter."""
    subprocess.run([str(build / 'bin' / 'wavemovie')], input=ANSWERS[adapter] + b'ten.mov\n', cwd=scratch,
                   check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, WAVEMOVIE_DISPLAY='none'))
    return (scratch / 'ten.mov').read_bytes()


def write_repeated(path, ten, adapter, frames):
    """A movie of the ten frames repeated to `frames` frames at `path`."""
    with open(path, 'wb') as out:
        for _ in range(frames // 10):
            out.write(ten)
        out.write(ten[:FRAME_BYTES[adapter] * (frames % 10)])


def make_page(kinevue, ten, adapter, frames, scratch):
    """The page of the ten frames repeated to `frames`; None when refused."""
    movie = scratch / f'{adapter}-{frames}.mov'
    page = scratch / f'{adapter}-{frames}.html'
    write_repeated(movie, ten, adapter, frames)
    try:
        done = subprocess.run([kinevue, str(movie), '--html', str(page)], stderr=subprocess.PIPE, text=True)
    finally:
        movie.unlink()
    return page if done.returncode == 0 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build', nargs='?', default='build')
    parser.add_argument('--engines', default='chromium,firefox,webkit')
    parser.add_argument('--frames', default='', help='more frame counts to try, for both adapters')
    parser.add_argument('--scratch', help='the folder for the movies and pages (default: a new one in the build)')
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    kinevue = str(build / 'bin' / 'kinevue')
    engines = [e for e in args.engines.split(',') if e]
    print(f'load average at the start: {load_average()} ({os.cpu_count()} processors)')

    scratch = pathlib.Path(tempfile.mkdtemp(prefix='page-limit-', dir=args.scratch or build)).resolve()
    failures = []
    try:
        for adapter in FRAME_BYTES:
            ten = ten_frames(build, adapter, scratch)
            most = kinevue_limit(kinevue, adapter, scratch)
            frame_bytes = FRAME_BYTES[adapter]
            print(f'{adapter}: kinevue writes pages of at most {most} frames ({most * frame_bytes:,} bytes of them)')
            sizes = sorted({10000, most, *(int(f) for f in args.frames.split(',') if f)})
            for frames in sizes:
                page = make_page(kinevue, ten, adapter, frames, scratch)
                if page is None:
                    print(f'  {frames} frames: refused')
                    continue
                movie_bytes = frames * frame_bytes
                bound = 2 * movie_bytes + 200e6
                print(f'  {frames} frames ({movie_bytes:,} bytes of frames): the page {page.stat().st_size:,} bytes')
                for engine in engines:
                    try:
                        seen = load(engine, page, frame_bytes)
                    except Failure as failure:
                        print(f'    {engine}: FAILED: {failure}')
                        failures.append(f'{adapter} {frames} {engine}: {failure}')
                        continue
                    grown = seen['playing'] - seen['blank']
                    met = seen['first_s'] <= FIRST_FRAME_GOAL_S and seen['loading'] < MEMORY_GOAL and grown <= bound
                    left = (CEILING - seen['wasm']) // frame_bytes
                    print(f"    {engine}: first frame after {seen['first_s']:.1f} s (goal {FIRST_FRAME_GOAL_S} s); "
                          f"browser {seen['loading'] / 1e6:,.0f} MB at most until then (goal under "
                          f"{MEMORY_GOAL / 1e6:,.0f}); playing {seen['playing'] / 1e6:,.0f} MB, "
                          f"{grown / 1e6:,.0f} MB more than on its blank page (goal at most {bound / 1e6:,.0f}); "
                          f"WebAssembly {seen['wasm'] / 1e6:,.1f} MB, room for {left} more frames under 2 GiB: "
                          f"{'met' if met else 'NOT MET'}")
                    if not met and frames == most:
                        failures.append(f'{adapter} {frames} {engine}: the goals are not met')
                page.unlink()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f'load average at the end: {load_average()}')
    if failures:
        sys.exit('page_limit.py: ' + '; '.join(failures))


if __name__ == '__main__':
    try:
        main()
    except Failure as failure:
        sys.exit(f'page_limit.py: {failure}')
