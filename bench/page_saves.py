#!/usr/bin/python3
"""page_saves.py — the largest file that the maker's page saves, tried in
each browser that the page is tested in:

  bench/page_saves.py [build-dir] [web-build-dir] [--engines chromium,firefox,webkit]
                      [--scratch DIR]                 (default: build, build-web)

The page says how many bytes a file of its may hold (web_largest_file); an
EGA movie of the maker's ten frames repeated to half of that is made and
given to the page with its file picker, and `kinevue` on the page joins it
with itself and saves the two as one movie, a file as large as a file of
the page's may be but for less than a frame. One engine at a time, a fresh
browser for each, from file://. For each:

- the given file: seconds from the files picked to the page naming it;
- the save: seconds from the name's Enter to the line below the screen
  telling the download (in Chromium once it keeps Blobs of more than 500
  MiB, which it does only a few seconds after it starts), which must be
  the two joined, byte for byte: the file the browser saved (Chromium,
  Firefox), or the Blob that the page hands to the browser, read back a
  piece at a time in the page (WebKit, whose driver cannot see downloads;
  its CRC-32 against the file's);
- the program's memory (the WebAssembly heap): what it grew by over the save
  (goal: at most two frames, 56,000 bytes);
- the browser's memory: the most that its processes together held (the sum
  of their proportional set sizes) from the file given to the save told,
  and what it held while the saved movie then played;
- the page going on: the saved movie plays, and q brings the maker's prompt
  back.

The movie, the page's downloads and the browsers' profiles are made in a
scratch folder (by default a new one in the build folder) and removed; they
take twice the bound on the disc at most. Run with /usr/bin/python3.
"""

import argparse
import json
import os
import pathlib
import shutil
import sys
import tempfile
import time
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'web'))
import driver  # noqa: E402
from driver import Failure  # noqa: E402
from page_limit import FRAME_BYTES, MemoryWatch, browser_root, load_average, ten_frames, write_repeated  # noqa: E402
from page_test import AGAIN, SCREEN  # noqa: E402
from viewer_test import same_bytes  # noqa: E402

GIVEN, SAVED = 'given.mov', 'saved.mov'
HEAP = 'HEAPU8.buffer.byteLength'
HEAP_GOAL = 2 * FRAME_BYTES['ega']
TOLD = "document.getElementById('told').textContent"
CAPTION = "document.getElementById('caption').textContent"
SAVE_DEADLINE_S = 900

# For an engine whose downloads cannot be seen (WebKit): the Blob that the
# page hands over by a click on a download link is kept in window.keptBlob,
# and nothing is downloaded (the driver's own catch, which would read the
# whole file into one string, is not called).
KEEP_BLOB = """(() => {
  const blobs = new Map(), make = URL.createObjectURL;
  URL.createObjectURL = object => { const url = make.call(URL, object); blobs.set(url, object); return url; };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download && blobs.has(this.href)) window.keptBlob = blobs.get(this.href);
    else click.call(this);
  };
  return true;
})()"""

# The kept Blob's size and CRC-32, read a mebibyte at a time.
BLOB_CRC = """(async () => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  const blob = window.keptBlob;
  let crc = -1;
  for (let at = 0; at < blob.size; at += 1 << 20) {
    const bytes = new Uint8Array(await blob.slice(at, at + (1 << 20)).arrayBuffer());
    for (let i = 0; i < bytes.length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
  }
  return [blob.size, (crc ^ -1) >>> 0];
})()"""


def wait_until(browser, expression, what, deadline_s=60):
    return browser.wait_for(expression, what, deadline_s, 0.1)


def screen_count(text, count):
    """Whether the screen shows `text` more than `count` times."""
    return f'{SCREEN}.split({json.dumps(text)}).length > {count + 1}'


def crc_of(path, times):
    """The CRC-32 of the file at `path` repeated `times` times."""
    crc = 0
    for _ in range(times):
        with open(path, 'rb') as whole:
            while piece := whole.read(1 << 22):
                crc = zlib.crc32(piece, crc)
    return crc


def saved_download(engine, browser, downloads, size, deadline_s):
    """The path of the file that the browser saved the download as, once
    it is `size` bytes (Firefox makes the file under its name before it
    writes it, beside a .part file)."""
    if engine == 'chromium':
        return downloads / browser.take_download_path('the saved movie', deadline_s)[0]
    deadline = time.monotonic() + deadline_s
    while time.monotonic() < deadline:
        names = set(os.listdir(downloads))
        for name in names:
            if not name.endswith('.part') and name + '.part' not in names and \
                    (downloads / name).stat().st_size == size:
                return downloads / name
        time.sleep(0.2)
    raise Failure(f'the saved movie: no download of {size} bytes '
                  f'({ {n: (downloads / n).stat().st_size for n in os.listdir(downloads)} })')


def save(engine, page, given, expected_crc, scratch):
    """The figures of one save of the given movie joined with itself."""
    downloads = scratch / f'downloads-{engine}'
    downloads.mkdir()
    seen = {}
    try:
        with driver.start(engine, str(downloads)) as browser:
            watch = MemoryWatch(browser_root(engine, browser))
            try:
                browser.open(page.as_uri())
                if engine == 'webkit':
                    browser.evaluate(KEEP_BLOB)
                wait_until(browser, screen_count('abort this program.', 0), 'the maker\'s question')
                browser.press('Escape')
                wait_until(browser, screen_count(AGAIN, 0), 'the maker\'s prompt')
                blank = watch.mark()
                start = time.monotonic()
                browser.set_files('#file-picker', [given])
                wait_until(browser, "document.getElementById('files-given').textContent === "
                           f"'On the page: {GIVEN}.'", 'the movie given to the page', 300)
                seen['given_s'] = time.monotonic() - start
                browser.type_text('kinevue')
                browser.press('Enter')
                wait_until(browser, screen_count("Type 'r' or 'R'", 0), 'kinevue')
                browser.press('r')
                for number in range(2):
                    wait_until(browser, screen_count(' file:', number), 'a file asked for')
                    browser.type_text(GIVEN)
                    browser.press('Enter')
                browser.type_text('DONE')
                browser.press('Enter')
                wait_until(browser, screen_count('Save the movie?', 0), 'the save question')
                browser.press('y')
                wait_until(browser, screen_count('Name the file you want to hold the movie.', 0),
                           'the name of the saved movie')
                if engine == 'chromium':
                    browser.wait_for_long_blobs()
                heap = browser.evaluate(HEAP)
                browser.type_text(SAVED)
                start = time.monotonic()
                browser.press('Enter')
                told = wait_until(browser, f"{TOLD}.startsWith('{SAVED}: ') && {TOLD}", 'the save told',
                                  SAVE_DEADLINE_S)
                seen['save_s'] = time.monotonic() - start
                if not told.endswith(" bytes, given to the browser's downloads"):
                    raise Failure(f'the save is told as {told!r}')
                seen['told'] = told
                seen['heap'] = heap
                seen['grown'] = browser.evaluate(HEAP) - heap
                seen['saving'] = watch.mark()
                seen['blank'] = blank
                if engine == 'webkit':
                    seen['download'] = browser.evaluate(BLOB_CRC) == [2 * given.stat().st_size, expected_crc]
                    browser.evaluate('delete window.keptBlob')
                else:
                    path = saved_download(engine, browser, downloads, 2 * given.stat().st_size, SAVE_DEADLINE_S)
                    seen['download'] = same_bytes(path, [given, given])
                    path.unlink()
                wait_until(browser, f'{CAPTION}.includes(" frame ")', 'the saved movie playing')
                watch.mark()
                time.sleep(5)
                seen['playing'] = watch.mark()
                browser.press('q')
                wait_until(browser, f"document.getElementById('canvas').hidden && {screen_count(AGAIN, 0)}",
                           'the maker\'s prompt again')
                seen['file'] = browser.evaluate(f"FS.stat('/home/web_user/{SAVED}').size")
            finally:
                watch.stop()
    finally:
        shutil.rmtree(downloads, ignore_errors=True)
    return seen


def largest_file(page):
    """The bytes that a file of the page's may hold, as the page says."""
    with driver.start('chromium', None) as browser:
        browser.open(page.as_uri())
        return int(browser.wait_for('_web_largest_file()', 'the page\'s largest file', 60))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build', nargs='?', default='build')
    parser.add_argument('web_build', nargs='?', default='build-web')
    parser.add_argument('--engines', default='chromium,firefox,webkit')
    parser.add_argument('--scratch', help='the folder for the movie and the downloads (default: a new one in the '
                        'build)')
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    page = pathlib.Path(args.web_build).resolve() / 'wavemovie.html'
    engines = [e for e in args.engines.split(',') if e]
    print(f'load average at the start: {load_average()} ({os.cpu_count()} processors)')

    scratch = pathlib.Path(tempfile.mkdtemp(prefix='page-saves-', dir=args.scratch or build)).resolve()
    failures = []
    try:
        largest = largest_file(page)
        frames = largest // FRAME_BYTES['ega'] // 2
        given = scratch / GIVEN
        write_repeated(given, ten_frames(build, 'ega', scratch), 'ega', frames)
        saved_bytes = 2 * given.stat().st_size
        print(f'a file of the page holds at most {largest:,} bytes; {GIVEN}: {frames} EGA frames, '
              f'{given.stat().st_size:,} bytes, saved joined with itself: {saved_bytes:,} bytes')
        expected_crc = crc_of(given, 2) if 'webkit' in engines else None
        for engine in engines:
            try:
                seen = save(engine, page, given, expected_crc, scratch)
            except Failure as failure:
                print(f'  {engine}: FAILED: {failure}')
                failures.append(f'{engine}: {failure}')
                continue
            whole = (seen['told'] == f"{SAVED}: {saved_bytes} bytes, given to the browser's downloads" and
                     seen['download'] and seen['file'] == saved_bytes)
            met = whole and seen['grown'] <= HEAP_GOAL
            print(f"  {engine}: given in {seen['given_s']:.1f} s; saved in {seen['save_s']:.1f} s, "
                  f"{'whole' if whole else 'NOT WHOLE'} ({seen['told']!r}); the program's memory "
                  f"{seen['heap'] / 1e6:,.1f} MB, grown by {seen['grown']:,} bytes over the save (goal at most "
                  f"{HEAP_GOAL:,}); browser {seen['blank'] / 1e6:,.0f} MB on the blank page, "
                  f"{seen['saving'] / 1e6:,.0f} MB at most until the save was told, "
                  f"{seen['playing'] / 1e6:,.0f} MB playing; the prompt back after q: "
                  f"{'met' if met else 'NOT MET'}")
            if not met:
                failures.append(f'{engine}: the goals are not met')
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f'load average at the end: {load_average()}')
    if failures:
        sys.exit('page_saves.py: ' + '; '.join(failures))


if __name__ == '__main__':
    try:
        main()
    except Failure as failure:
        sys.exit(f'page_saves.py: {failure}')
