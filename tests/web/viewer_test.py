#!/usr/bin/python3
"""The viewer in a real browser, headless Chromium from file://.

  viewer_test.py html KINEVUE WAVEMOVIE OUTPUT_DIR
      The pages of `kinevue --html`, one of each adapter (the EGA one of a
      movie named as markup) and one of joined movies: each plays at once;
      paused at Home and at End its canvas holds the pixels of the PNG that
      `kinevue --frame N --exact-pixels --png` writes for that frame; the keys
      step and the caption follows; the name is the title and the caption's,
      as text, and nothing runs or loads because of it.

  viewer_test.py page PAGE KINEVUE WAVEMOVIE OUTPUT_DIR
      The maker's page: a movie made there, then `kinevue` typed at the
      prompt: its dialogue, files picked and dropped onto the page, the
      joined movie saved (downloaded, byte for byte what kinevue writes
      natively) and played, with the same pixel checks; then a Hercules
      movie made and played the same way.

Screenshots go to OUTPUT_DIR."""

import base64
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import NAMED_KEYS, Browser, Failure  # noqa: E402
from page_test import ADAPTERS, AGAIN, SCREEN, native_run  # noqa: E402

NAMED_KEYS.update({
    'Home': ('Home', 36, ''),
    'End': ('End', 35, ''),
    'ArrowRight': ('ArrowRight', 39, ''),
})

MARKUP_NAME = '<img src=x onerror=alert(1)>.mov'
HTML_PAGE_LIMIT = 40000  # bytes, for the ten EGA frames
PAGE_LIMIT = 300000  # bytes, the maker's page with the viewer

CAPTION = "document.getElementById('caption').textContent"

# The canvas's pixels as base64 RGB, with its size and its shape on the page;
# null while it is not shown.
CANVAS_RGB = """(() => {
  const c = document.getElementById('canvas');
  if (c.hidden) return null;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const parts = [];
  for (let start = 0; start < d.length; start += 4 * 8192) {
    let s = '';
    for (let i = start; i < Math.min(d.length, start + 4 * 8192); i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    parts.push(s);
  }
  const box = c.getBoundingClientRect();
  return {width: c.width, height: c.height, shownWidth: box.width, shownHeight: box.height, rgb: btoa(parts.join(''))};
})()"""


def png_rgb(path):
    """The width, height and RGB bytes of a non-interlaced palette PNG, as
    the viewer's export writes them (1, 2, 4 or 8 bits a pixel)."""
    data = pathlib.Path(path).read_bytes()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise Failure(f'{path} is not a PNG')
    at, idat, palette = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if colour != 3 or interlace != 0:
                raise Failure(f'{path}: not a plain palette PNG')
        elif kind == b'PLTE':
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    previous = bytearray(stride)
    rgb = bytearray()
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - 1] if i else 0
            up, corner = previous[i], previous[i - 1] if i else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = row
        per_byte = 8 // depth
        for x in range(width):
            index = (row[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
            rgb += palette[index]
    return width, height, bytes(rgb)


class ViewerTest:
    def __init__(self, kinevue, wavemovie, output):
        self.kinevue = os.path.abspath(kinevue)
        self.wavemovie = os.path.abspath(wavemovie)
        self.output = pathlib.Path(output)
        self.output.mkdir(parents=True, exist_ok=True)
        self.work = pathlib.Path(tempfile.mkdtemp(prefix='wavemovie-viewer-test-'))
        self.downloads = self.work / 'downloads'
        self.downloads.mkdir()
        self.movies = {}
        for adapter in ADAPTERS:
            folder = self.work / adapter
            folder.mkdir()
            self.movies[adapter] = folder / (adapter + '.mov')
            native_run(self.wavemovie, adapter, folder)
        self.browser = None
        self.failures = []

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def check(self, condition, what):
        print(('ok   ' if condition else 'FAIL ') + what, flush=True)
        if not condition:
            self.failures.append(what)
        return condition

    def native(self, *args):
        return subprocess.run([self.kinevue, *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120, env=dict(os.environ, WAVEMOVIE_DISPLAY='none'))

    def native_png(self, movies, frame):
        """The RGB of frame `frame` of the movies as kinevue exports it."""
        pattern = self.work / 'frame-%d.png'
        done = self.native(*movies, '--frame', frame, '--exact-pixels', '--png', pattern)
        if done.returncode != 0:
            raise Failure(f'kinevue --png: {done.stderr.decode()}')
        return png_rgb(str(pattern).replace('%d', str(frame)))

    # ---- The browser.
    def caption(self):
        return self.browser.evaluate(CAPTION)

    def wait_caption(self, start, what, contains='', deadline_s=15):
        expression = f'{CAPTION}.startsWith({json.dumps(start)}) && {CAPTION}.includes({json.dumps(contains)})'
        try:
            self.browser.wait_for(expression, what, deadline_s)
            return self.check(True, what)
        except Failure:
            return self.check(False, f'{what}: the caption is {self.caption()!r}')

    def check_pixels(self, expected, what, shot):
        width, height, rgb = expected
        canvas = self.browser.evaluate(CANVAS_RGB)
        if not self.check(canvas is not None, what + ': the canvas is shown'):
            return
        self.browser.screenshot(str(self.output / shot))
        self.check(canvas['width'] == width and canvas['height'] == height,
                   f'{what}: the canvas has the frame\'s {width} x {height} pixels')
        shown = base64.b64decode(canvas['rgb'])
        differing = sum(1 for i in range(0, len(rgb), 3) if shown[i:i + 3] != rgb[i:i + 3]) if len(shown) == len(rgb) \
            else width * height
        self.check(differing == 0, f'{what}: the canvas\'s pixels are the PNG export\'s ({differing} differ)')
        return canvas

    def play_and_step(self, movies, names, what, shot_prefix):
        """On a player that is playing the native files `movies`, shown under
        `names`, ten frames each: pause, Home, End, the arrows, with the
        caption and the pixels checked against the native export."""
        last = 10 * len(movies) - 1
        first_caption = self.caption()
        try:
            self.browser.wait_for(f'{CAPTION} && {CAPTION} !== {json.dumps(first_caption)}', 'the next frame', 10)
            self.check(True, f'{what}: it plays ({first_caption!r} and on)')
        except Failure:
            self.check(False, f'{what}: it plays: the caption stays {first_caption!r}')
        self.browser.press(' ')
        self.wait_caption('', f'{what}: space pauses', 'paused')
        self.browser.press('Home')
        if self.wait_caption(f'{names[0]} frame 0 (0-9), ', f'{what}: Home shows the first frame', 'paused'):
            canvas = self.check_pixels(self.native_png(movies, 0), f'{what}, paused at Home', shot_prefix + '-home.png')
            if canvas:
                # A pixel as wide as the screen's: EGA 7750:10000, Hercules 7500:10000.
                shape = canvas['width'] / (canvas['height'] * 10000 / (7750 if canvas['width'] == 640 else 7500))
                self.check(abs(canvas['shownWidth'] / canvas['shownHeight'] - shape) < 0.02,
                           f'{what}: the canvas is shown at the screen\'s shape (by CSS, its pixels kept)')
        self.browser.press('End')
        if self.wait_caption(f'{names[-1]} frame 9 (0-9), ', f'{what}: End shows the last frame', 'paused'):
            self.check_pixels(self.native_png(movies, last), f'{what}, paused at End', shot_prefix + '-end.png')
        self.browser.press('ArrowLeft')
        self.wait_caption(f'{names[-1]} frame 8 (0-9), ', f'{what}: left steps back one frame', 'paused')
        self.browser.press('ArrowRight')
        self.browser.press('ArrowRight')
        self.wait_caption(f'{names[0]} frame 0 (0-9), ', f'{what}: right steps on, from the last frame to the first',
                          'paused')
        self.browser.press('+')
        self.browser.press(' ')
        self.wait_caption('', f'{what}: + plays faster', '15 a second')

    def safe_name_checks(self, what):
        self.check(self.browser.evaluate("document.querySelectorAll('img, script[src], iframe').length") == 0,
                   f'{what}: a name never becomes markup')
        dialogs = self.browser.take_events('Page.javascriptDialogOpening')
        self.check(not dialogs, f'{what}: nothing runs because of a name (no dialog opened)')
        page_url = self.browser.evaluate('location.href')
        loads = [e['request']['url'] for e in self.browser.take_events('Network.requestWillBeSent')
                 if e['request']['url'] != page_url and not e['request']['url'].startswith(('blob:', 'data:'))]
        self.check(not loads, f'{what}: nothing is loaded but the page ({loads})')

    def start_browser(self):
        browser = Browser(str(self.downloads))
        browser.page('Emulation.setDeviceMetricsOverride', width=1024, height=768, deviceScaleFactor=1, mobile=False)
        browser.page('Network.enable')
        return browser

    # ---- kinevue --html.
    def html_pages(self):
        markup_movie = self.work / 'ega' / MARKUP_NAME
        shutil.copy(self.movies['ega'], markup_movie)
        cases = [
            ('ega', [markup_movie]),
            ('herc', [self.movies['herc']]),
            ('joined', [self.movies['ega'], markup_movie]),
        ]
        for label, movies in cases:
            page = self.work / f'{label}.html'
            done = self.native(*movies, '--html', page)
            if not self.check(done.returncode == 0, f'{label}: kinevue --html writes the page'):
                print(done.stderr.decode())
                continue
            size = page.stat().st_size
            movie_size = sum(m.stat().st_size for m in movies)
            print(f'     {label}: the page is {size} bytes for {movie_size} bytes of movie')
            if label == 'ega':
                self.check(size <= HTML_PAGE_LIMIT, f'ega: the page of the ten frames is at most {HTML_PAGE_LIMIT} bytes')
            with self.start_browser() as self.browser:
                self.browser.open(page.as_uri())
                names = ', '.join(m.name for m in movies)
                try:
                    self.browser.wait_for(f'{CAPTION}.includes(" frame ")', 'the caption', 30)
                except Failure:
                    self.check(False, f'{label}: the page plays at once: the page shows '
                               + repr(self.browser.evaluate("document.body.innerText")))
                    continue
                self.check(self.browser.evaluate('document.title') == names,
                           f'{label}: the title is the name, as text ({names!r})')
                self.check(self.caption().startswith(movies[0].name + ' frame '),
                           f'{label}: the caption names the movie, as text')
                self.play_and_step(movies, [m.name for m in movies], label, f'viewer-html-{label}')
                self.browser.press('q')
                try:
                    self.browser.wait_for("document.getElementById('screen').textContent.includes('stopped')",
                                          'the end', 10)
                    self.check(True, f'{label}: q ends the player')
                except Failure:
                    self.check(False, f'{label}: q ends the player')
                self.safe_name_checks(label)

    # ---- The maker's page.
    def wait_screen(self, text, what, deadline_s=60):
        try:
            self.browser.wait_for(f'{SCREEN}.includes({json.dumps(text)})', what, deadline_s)
            return self.check(True, what)
        except Failure:
            return self.check(False, what + ': the screen shows\n' + self.browser.evaluate(SCREEN))

    def make_movie(self, adapter, name, first):
        if not first:
            self.browser.press('Enter')
        self.wait_screen('abort this program.', f'{adapter}: the maker\'s question')
        self.browser.press(ADAPTERS[adapter][0])
        self.browser.type_text(name)
        self.browser.press('Enter')
        self.wait_screen('Hit any key to start making the movie.', f'{adapter}: the maker\'s notes')
        self.browser.press(' ')
        self.wait_screen(AGAIN, f'{adapter}: the movie is made and the prompt shown', 90)
        movie, _ = self.browser.take_download(f'{adapter}: the movie made')
        self.check(movie == self.movies[adapter].read_bytes(), f'{adapter}: the movie made on the page is the native one')

    def give_files(self, paths, how):
        if how == 'picked':
            document = self.browser.page('DOM.getDocument')
            picker = self.browser.page('DOM.querySelector', nodeId=document['root']['nodeId'],
                                       selector='#file-picker')['nodeId']
            self.browser.page('DOM.setFileInputFiles', nodeId=picker, files=[str(p) for p in paths])
        else:
            data = {'items': [], 'files': [str(p) for p in paths], 'dragOperationsMask': 1}
            for kind in ('dragEnter', 'dragOver', 'drop'):
                self.browser.page('Input.dispatchDragEvent', type=kind, x=400, y=300, data=data)
        names = [pathlib.Path(p).name for p in paths]
        shown = "document.getElementById('files-given').textContent"
        try:
            self.browser.wait_for(' && '.join(f'{shown}.includes({json.dumps(n)})' for n in names), how, 10)
            self.check(True, f'files {how}: the page has them, named as text ({", ".join(names)})')
        except Failure:
            self.check(False, f'files {how}: the page shows {self.browser.evaluate(shown)!r}')

    def dialogue(self, names):
        self.browser.type_text('kinevue' if len(names) > 1 else 'KINEVUE')
        self.browser.press('Enter')
        self.wait_screen('This program replays rasterized movies, such as WAVEMOVIE makes.', 'kinevue: the introduction')
        self.browser.press('r')
        for name in names:
            self.wait_screen(' file:', 'kinevue: a file is asked for')
            self.browser.type_text(name)
            self.browser.press('Enter')
        self.browser.type_text('DONE')
        self.browser.press('Enter')
        self.wait_screen('Save the movie?', 'kinevue: the save question')

    def on_the_page(self, page):
        page_size = pathlib.Path(page).stat().st_size
        print(f'     the maker\'s page with the viewer is {page_size} bytes')
        self.check(page_size <= PAGE_LIMIT, f'the page with the viewer is at most {PAGE_LIMIT} bytes')
        not_a_movie = self.work / 'notes.txt'
        not_a_movie.write_text('not a movie\n')
        native_reason = self.native(not_a_movie).stderr.decode().strip().split(': ', 2)[2]
        markup_movie = self.work / 'ega' / MARKUP_NAME
        shutil.copy(self.movies['ega'], markup_movie)
        joined = [self.movies['ega'], markup_movie]
        saved = self.work / 'both.mov'
        self.native(*joined, '--save', saved)

        with self.start_browser() as self.browser:
            self.browser.open(pathlib.Path(page).resolve().as_uri())
            self.make_movie('ega', 'ega.mov', True)
            self.give_files([not_a_movie], 'picked')
            self.give_files([markup_movie], 'dropped')
            self.dialogue(['notes.txt', 'ega.mov', MARKUP_NAME])
            self.wait_screen(f'Unable to replay notes.txt: {native_reason}'[:70],
                             'kinevue: a file that is not a movie is told as natively')
            self.browser.press('y')
            self.wait_screen('Name the file you want to hold the movie.', 'kinevue: the name of the saved movie')
            # A folder the page does not have: told as natively, and asked again.
            self.browser.type_text('no/such/folder/both.mov')
            self.browser.press('Enter')
            self.wait_screen('Unable to save the movie.\nPerhaps you typed an illegal file name or your disc is full.',
                             'kinevue: a save that fails is told and the name asked again')
            self.browser.type_text('both.mov')
            self.browser.press('Enter')
            movie, name = self.browser.take_download('the saved movie')
            self.check(movie == saved.read_bytes() and name == 'both.mov',
                       f'the saved movie is downloaded as {name!r}, byte for byte what kinevue --save writes natively')
            self.wait_screen('The movie will be repeated until you hit the Escape key.', 'kinevue: it plays')
            self.browser.wait_for(f'{CAPTION}.includes(" frame ")', 'the caption', 30)
            self.play_and_step(joined, ['ega.mov', MARKUP_NAME], 'on the page, joined EGA', 'viewer-page-ega')
            self.browser.press('q')
            self.wait_screen(AGAIN, 'q ends the viewer and the prompt comes back')
            self.safe_name_checks('on the page')
            self.browser.screenshot(str(self.output / 'viewer-page-after.png'))

            self.make_movie('herc', 'herc.mov', False)
            self.dialogue(['herc.mov'])
            self.browser.press('n')
            self.browser.wait_for(f'{CAPTION}.includes(" frame ")', 'the caption', 30)
            self.play_and_step([self.movies['herc']], ['herc.mov'], 'on the page, Hercules', 'viewer-page-herc')
            self.browser.press('Escape')
            self.wait_screen(AGAIN, 'Escape ends the viewer')
            extra = self.browser.take_events('Browser.downloadWillBegin')
            self.check(not extra, f'nothing else is downloaded: not the files given, not the files read ({extra})')


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ('html', 'page') or len(sys.argv) != (5 if sys.argv[1] == 'html' else 6):
        sys.exit(__doc__)
    mode = sys.argv[1]
    test = ViewerTest(*sys.argv[-3:])
    try:
        if mode == 'html':
            test.html_pages()
        else:
            test.on_the_page(sys.argv[2])
    except Failure as failure:
        test.check(False, str(failure))
    finally:
        test.close()
    print(f'screenshots in {test.output}')
    sys.exit(0 if not test.failures else 1)


if __name__ == '__main__':
    main()
