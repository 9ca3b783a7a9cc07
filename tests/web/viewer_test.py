#!/usr/bin/python3
"""The viewer in a real browser, from file://.

  viewer_test.py html KINEVUE WAVEMOVIE OUTPUT_DIR
      The pages of `kinevue --html` in headless Chromium, one of each adapter
      (the EGA one of a movie named as markup) and one of joined movies: each
      plays at once; paused at Home and at End its canvas holds the pixels of
      the PNG that `kinevue --frame N --exact-pixels --png` writes for that
      frame; the keys step and the caption follows; the name is the title and
      the caption's, as text, and nothing runs or loads because of it. The
      controls below the picture: their names, Tab through them, the mouse on
      each, the slider, a click on the picture, what is heard, the list of
      keys, full screen; q stops the movie and it plays again. The EGA page
      also waits on its first frame where less motion is asked for, and
      neither draws nor runs a timer while its tab is hidden.

  viewer_test.py page PAGE KINEVUE WAVEMOVIE OUTPUT_DIR
      The maker's page in headless Chromium: a movie made there, then
      `kinevue` typed at the prompt: its dialogue, files picked and dropped
      onto the page, the joined movie saved (downloaded, byte for byte what
      kinevue writes natively) and played, with the same pixel checks and the
      controls; then a Hercules movie made and played the same way.

  viewer_test.py engine ENGINE PAGE KINEVUE WAVEMOVIE OUTPUT_DIR
      In ENGINE (firefox or webkit): the maker's page typed through makes the
      native EGA movie, and the EGA page of `kinevue --html` paused at Home
      and at End shows the exact pixels; its Play button plays it, q stops
      it and space plays it again.

Screenshots go to OUTPUT_DIR."""

import base64
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import driver  # noqa: E402
from driver import Failure  # noqa: E402
from page_test import ADAPTERS, AGAIN, SCREEN, native_run  # noqa: E402

MARKUP_NAME = '<img src=x onerror=alert(1)>.mov'
HTML_PAGE_LIMIT = 40000  # bytes, for the ten EGA frames
PAGE_LIMIT = 300000  # bytes, the maker's page with the viewer

CAPTION = "document.getElementById('caption').textContent"
HEARD = "document.getElementById('spoken').textContent"
RANGE = '#controls input[type=range]'
PLAY = '#controls button#play'
# The frame that the slider holds, and its name, as the page gives them.
SLIDER = f"[+document.querySelector('{RANGE}').value, document.querySelector('{RANGE}').getAttribute('aria-valuetext')]"
# The name of the element that has the focus, and whether it shows a ring.
FOCUSED = """(() => { const e = document.activeElement, style = getComputedStyle(e);
  return [e.getAttribute('aria-label') || e.localName, style.outlineStyle !== 'none' && style.outlineWidth !== '0px']; })()"""
CONTROL_NAMES = ['First frame', 'Previous frame', 'Next frame', 'Last frame', 'Frame', 'Slower', 'Faster',
                 'Fullscreen', 'Keys']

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


# The speeds that + and - step through, frames a second.
SPEEDS = [1, 2, 3, 5, 8, 10, 15, 20, 30, 50, 75, 100]


def faster(speed):
    return next((s for s in SPEEDS if s > speed), SPEEDS[-1])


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
    def __init__(self, kinevue, wavemovie, output, engine='chromium'):
        self.kinevue = os.path.abspath(kinevue)
        self.wavemovie = os.path.abspath(wavemovie)
        self.output = pathlib.Path(output)
        self.output.mkdir(parents=True, exist_ok=True)
        self.engine = engine
        self.work = pathlib.Path(tempfile.mkdtemp(prefix='wavemovie-viewer-test-'))
        self.downloads = self.work / 'downloads'
        self.downloads.mkdir()
        self.movies = {}
        for adapter in ADAPTERS:
            folder = self.work / adapter
            folder.mkdir()
            self.movies[adapter] = folder / (adapter + '.mov')
            native_run(self.wavemovie, adapter, folder)
        self.pngs = {}
        self.browser = None
        self.failures = []

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def check(self, condition, what):
        print(('ok   ' if condition else 'FAIL ') + (f'{self.engine}: ' if self.engine != 'chromium' else '') + what,
              flush=True)
        if not condition:
            self.failures.append(what)
        return condition

    def native(self, *args):
        return subprocess.run([self.kinevue, *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120, env=dict(os.environ, WAVEMOVIE_DISPLAY='none'))

    def native_png(self, movies, frame):
        """The RGB of frame `frame` of the movies as kinevue exports it."""
        key = (tuple(map(str, movies)), frame)
        if key not in self.pngs:
            pattern = self.work / 'frame-%d.png'
            done = self.native(*movies, '--frame', frame, '--exact-pixels', '--png', pattern)
            if done.returncode != 0:
                raise Failure(f'kinevue --png: {done.stderr.decode()}')
            self.pngs[key] = png_rgb(str(pattern).replace('%d', str(frame)))
        return self.pngs[key]

    # ---- The browser.
    def caption(self):
        return self.browser.evaluate(CAPTION)

    def wait_until(self, expression, what, failing, deadline_s=15):
        """Checks that expression comes to hold; `failing` says what the page
        shows when it does not."""
        try:
            self.browser.wait_for(expression, what, deadline_s)
            return self.check(True, what)
        except Failure:
            return self.check(False, f'{what}: {failing}: {self.browser.evaluate(failing)!r}')

    def wait_caption(self, start, what, contains='', deadline_s=15):
        expression = f'{CAPTION}.startsWith({json.dumps(start)}) && {CAPTION}.includes({json.dumps(contains)})'
        return self.wait_until(expression, what, CAPTION, deadline_s)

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

    def wait_playing(self, what):
        first_caption = self.caption()
        self.wait_until(f'{CAPTION}.includes(" a second") && {CAPTION} !== {json.dumps(first_caption)}',
                        f'{what}: it plays ({first_caption!r} and on)', CAPTION, 10)

    def play_and_step(self, movies, names, what, shot_prefix):
        """On a player that is playing the native files `movies`, shown under
        `names`, ten frames each: pause, Home, End, the arrows, with the
        caption and the pixels checked against the native export."""
        last = 10 * len(movies) - 1
        self.wait_playing(what)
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

    def stop_and_play_again(self, names, what, play_with):
        """q stops a page's movie, which is no dead end: `play_with` (the Play
        button or space) plays it again from its first frame."""
        self.browser.press('q')
        self.wait_caption('', f'{what}: q stops the movie', 'stopped; space plays it again')
        self.wait_until(f"document.querySelector('{PLAY}').getAttribute('aria-label') === 'Play'",
                        f'{what}: stopped, the button plays', f"document.querySelector('{PLAY}').outerHTML")
        self.wait_until(f"{HEARD} === 'Stopped'", f'{what}: the stop is heard', HEARD)
        # Each caption from now on, kept as the page shows it.
        self.browser.evaluate("(() => { const caption = document.getElementById('caption'); window.captions = []; "
                              "new MutationObserver(() => captions.push(caption.textContent))"
                              ".observe(caption, {childList: true, characterData: true, subtree: true}); })()")
        if play_with == 'button':
            self.browser.click_on(PLAY)
        else:
            self.browser.evaluate('document.activeElement.blur()')
            self.browser.press(' ')
        first = self.browser.wait_for('captions.length > 1 && captions[0]', f'{what}: playing again', 15)
        self.check(first.startswith(names[0] + ' frame 0 ') and ' a second' in first,
                   f'{what}: the {play_with} plays it again, from its first frame ({first!r})')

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
        browser = driver.start(self.engine, str(self.downloads))
        if self.engine == 'chromium':
            browser.page('Network.enable')
        return browser

    # ---- The controls, in Chromium.
    def accessible(self):
        """The roles and names of what a screen reader finds on the page."""
        self.browser.page('Accessibility.enable')
        nodes = self.browser.page('Accessibility.getFullAXTree')['nodes']
        return [(n.get('role', {}).get('value'), n.get('name', {}).get('value')) for n in nodes if not n.get('ignored')]

    def speed(self):
        """The frames a second that the caption says the movie plays at."""
        found = re.search(r'(\d+) a second', self.caption())
        if not found:
            raise Failure(f'the caption gives no speed: {self.caption()!r}')
        return int(found.group(1))

    def frame_shown(self):
        """The frame the slider says is on show, as the caption says it."""
        return self.browser.evaluate(SLIDER)

    def controls(self, movies, names, what, shot_prefix, quit_stops):
        """The controls of a player that is playing `movies`, 10 frames each,
        shown under `names`: their names, Tab through them, each with the
        mouse, the slider dragged, the picture clicked, what is heard, the
        list of keys."""
        frames = 10 * len(movies)
        fullscreen = self.browser.evaluate('document.fullscreenEnabled')
        self.wait_playing(what)
        found = self.accessible()
        buttons = [name for role, name in found if role == 'button']
        expected = ['Pause'] + [n for n in CONTROL_NAMES if n != 'Frame' and (fullscreen or n != 'Fullscreen')]
        self.check(buttons[-len(expected):] == expected,
                   f'{what}: the controls are buttons named {expected} ({buttons})')
        self.check(('slider', 'Frame') in found, f'{what}: the frame is a slider named Frame')
        self.check(('image', 'The movie ' + ', '.join(names)) in found, f'{what}: the picture is an image named for '
                   f'the movie ({[f for f in found if f[0] == "image"]})')
        self.check(self.browser.evaluate("(() => { const c = document.getElementById('caption'); "
                                         "return !c.closest('[aria-live], [role=status], [role=log]'); })()"),
                   f'{what}: the caption is no live region while it plays')
        self.check(self.browser.evaluate(f"document.querySelector('{RANGE}').max") == str(frames - 1),
                   f'{what}: the slider counts the frames of the whole movie, from 0')
        # Tab walks the controls in order, each with its ring; keys reach the
        # player from them, but those a control takes.
        self.browser.evaluate(f"document.querySelector('{PLAY}').focus()")
        walked = [self.browser.evaluate(FOCUSED)]
        expected = ['Pause'] + [n for n in CONTROL_NAMES if fullscreen or n != 'Fullscreen']
        for _ in expected[1:]:
            self.browser.press('Tab')
            walked.append(self.browser.evaluate(FOCUSED))
        self.check([name for name, _ in walked] == expected,
                   f'{what}: Tab walks the controls in order ({[name for name, _ in walked]})')
        self.check(all(ring for _, ring in walked[1:]), f'{what}: each shows a ring when Tab reaches it')
        speed = self.speed()
        self.browser.press('+')
        self.wait_caption('', f'{what}: a key reaches the player from a control', f'{faster(speed)} a second')
        self.browser.press('-')
        self.wait_caption('', f'{what}: and another', f'{speed} a second')

        # The mouse: pause, and each step with its frame's pixels.
        self.browser.click_on(PLAY)
        self.wait_caption('', f'{what}: the Pause button pauses', 'paused')
        self.wait_until(f"{HEARD}.startsWith('Paused, ')", f'{what}: the pause is heard, with the frame', HEARD)
        self.check(self.browser.evaluate(f"document.querySelector('{PLAY}').getAttribute('aria-label')") == 'Play',
                   f'{what}: paused, the button is named Play')
        for button, frame in [('Last frame', frames - 1), ('Previous frame', frames - 2), ('Next frame', frames - 1),
                              ('Next frame', 0), ('First frame', 0)]:
            self.browser.click_on(f'#controls button[aria-label="{button}"]')
            self.wait_until(f"{SLIDER}[0] === {frame} && {CAPTION}.includes('paused')",
                            f'{what}: {button} shows frame {frame}', SLIDER)
        self.check(self.frame_shown()[1] == self.browser.evaluate(f"{CAPTION}.split(/[,;] (paused|stopped)/)[0]"),
                   f'{what}: the slider names the frame as the caption does ({self.frame_shown()[1]!r})')
        self.check_pixels(self.native_png(movies, 0), f'{what}, First frame', shot_prefix + '-first.png')
        self.wait_until(f'{HEARD} === {json.dumps(self.frame_shown()[1])}', f'{what}: a step is heard as its frame',
                        HEARD)
        # The slider follows a drag as it moves, not only where it ends.
        box = self.browser.evaluate(f"(() => {{ const b = document.querySelector('{RANGE}').getBoundingClientRect(); "
                                    "return [b.x, b.y + b.height / 2, b.width]; })()")
        x, y, width = box
        self.browser.page('Input.dispatchMouseEvent', type='mouseMoved', x=x + 2, y=y)
        self.browser.page('Input.dispatchMouseEvent', type='mousePressed', x=x + 2, y=y, button='left', clickCount=1)
        self.browser.page('Input.dispatchMouseEvent', type='mouseMoved', x=x + width * 0.62, y=y, button='left',
                          buttons=1)
        self.wait_until(f"{SLIDER}[0] > 0 && {CAPTION}.startsWith({SLIDER}[1])",
                        f'{what}: dragging the slider shows its frame while it moves', SLIDER)
        self.browser.page('Input.dispatchMouseEvent', type='mouseReleased', x=x + width * 0.62, y=y, button='left',
                          clickCount=1)
        frame = self.frame_shown()[0]
        self.check_pixels(self.native_png(movies, frame), f'{what}, frame {frame} from the slider',
                          shot_prefix + '-slider.png')
        # The slider's keys are its own.
        self.browser.press('ArrowLeft')
        self.wait_until(f"{SLIDER}[0] === {frame - 1} && {CAPTION}.includes('paused')",
                        f'{what}: left on the slider shows the frame before', SLIDER)
        # The picture, clicked, plays and pauses.
        self.browser.click_on('#canvas')
        self.wait_caption('', f'{what}: a click on the picture plays', ' a second')
        self.wait_until(f"{HEARD} === 'Playing'", f'{what}: playing is heard', HEARD)
        self.wait_playing(what + ' after the click')
        self.check(self.browser.evaluate(HEARD) == 'Playing', f'{what}: the frames are not heard as they play')
        self.browser.click_on('#controls button[aria-label="Faster"]')
        self.wait_caption('', f'{what}: the Faster button', f'{faster(speed)} a second')
        self.browser.click_on('#controls button[aria-label="Slower"]')
        self.wait_caption('', f'{what}: the Slower button', f'{speed} a second')
        self.browser.click_on('#canvas')
        self.wait_caption('', f'{what}: a click on the picture pauses', 'paused')
        # The keys, listed by ? and by the Keys button; Escape closes the list
        # and no more.
        self.browser.press('?')
        listed = "[...document.querySelectorAll('#keys li')].map(l => l.textContent).join('\\n')"
        self.wait_until(f"!document.getElementById('keys').hidden && {listed}.includes('Home, End')",
                        f'{what}: ? lists the keys', listed)
        keys = self.browser.evaluate(listed)
        for key in ['space', '\u2190 \u2192 (or , .)', '+ -', 'Home, End', 'q, Escape', '?'] + ['f '] * fullscreen:
            self.check(any(line.startswith(key) for line in keys.split('\n')), f'{what}: the list has {key!r}')
        self.check(('stop' in keys) == quit_stops, f'{what}: the list says what q does here')
        self.browser.screenshot(str(self.output / (shot_prefix + '-keys.png')))
        self.browser.press('Escape')
        self.wait_until("document.getElementById('keys').hidden", f'{what}: Escape closes the list', listed)
        self.check('paused' in self.caption(), f'{what}: and the player goes on as it was')
        self.browser.click_on('#controls button[aria-label="Keys"]')
        self.wait_until("!document.getElementById('keys').hidden", f'{what}: the Keys button lists them too', listed)
        self.browser.click_on('#controls button[aria-label="Keys"]')
        if fullscreen:
            self.browser.press('f')
            self.wait_until("document.fullscreenElement === document.querySelector('main')",
                            f'{what}: f shows the player full screen', 'String(document.fullscreenElement)')
            self.browser.screenshot(str(self.output / (shot_prefix + '-fullscreen.png')))
            self.browser.press('f')
            self.wait_until('!document.fullscreenElement', f'{what}: f again leaves full screen',
                            'String(document.fullscreenElement)')
        self.browser.evaluate('document.activeElement.blur()')
        self.browser.press(' ')
        self.wait_playing(what + ' at the end')

    def reduced_motion_and_hidden_tab(self, page):
        """Less motion asked for: the page waits on its first frame, paused,
        until it is played. Its tab hidden: no frame is drawn and no timer
        runs; shown again, it plays on."""
        with self.start_browser() as self.browser:
            self.browser.page('Emulation.setEmulatedMedia',
                              features=[{'name': 'prefers-reduced-motion', 'value': 'reduce'}])
            self.browser.open(page.as_uri())
            self.wait_until(f'{CAPTION}.includes(" frame 0 ") && {CAPTION}.includes("paused")',
                            'less motion: the page waits on its first frame, paused', CAPTION, 30)
            self.wait_until(f"{HEARD}.startsWith('Paused')", 'less motion: and says so', HEARD)
            self.check(self.browser.evaluate('page.keyTimer') is None and ' frame 0 ' in self.caption(),
                       'less motion: no timer runs meanwhile, and the frame stays')
            self.browser.click_on(PLAY)
            self.wait_playing('less motion, played')
            other = self.browser.call('Target.createTarget', url='about:blank')['targetId']
            self.wait_until("document.visibilityState === 'hidden'", 'a tab in front hides the page',
                            'document.visibilityState')
            # Whatever frame was due when the tab went is the last drawn.
            self.browser.wait_for('page.keyWaiter && page.keyTimer === null', 'the player asleep', 10)
            caption = self.caption()
            self.check(self.browser.evaluate('page.keyTimer') is None, 'hidden: no timer runs')
            self.browser.pump(0.5)
            self.check(self.caption() == caption, f'hidden: no frame is drawn ({caption!r} stays)')
            self.browser.call('Target.closeTarget', targetId=other)
            self.wait_until(f"document.visibilityState === 'visible' && {CAPTION} !== {json.dumps(caption)}",
                            'shown again, it plays on', CAPTION)

    def without_fullscreen(self, page):
        """Where the browser has no full screen (as on an iPhone) the page
        has no Fullscreen button, and f is not taken."""
        with self.start_browser() as self.browser:
            self.browser.page('Page.addScriptToEvaluateOnNewDocument', source=(
                "Object.defineProperty(Document.prototype, 'fullscreenEnabled', {get: () => false});"))
            self.browser.open(page.as_uri())
            self.browser.wait_for('!!document.getElementById("controls")', 'the controls', 30)
            self.check(not self.browser.evaluate("!!document.querySelector('#controls [aria-label=Fullscreen]')"),
                       'no full screen: no Fullscreen button')
            self.browser.press('f')
            self.browser.press(' ')
            self.wait_caption('', 'no full screen: f is passed over, and space still pauses', 'paused')
            self.check(not self.browser.evaluate('!!document.fullscreenElement'), 'no full screen: f does nothing')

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
            page = self.html_page(label, movies)
            if not page:
                continue
            with self.start_browser() as self.browser:
                self.browser.open(page.as_uri())
                names = [m.name for m in movies]
                if not self.wait_until(f'{CAPTION}.includes(" frame ")', f'{label}: the page plays at once',
                                       'document.body.innerText', 30):
                    continue
                self.check(self.browser.evaluate('document.title') == ', '.join(names),
                           f'{label}: the title is the name, as text ({", ".join(names)!r})')
                self.check(self.caption().startswith(movies[0].name + ' frame '),
                           f'{label}: the caption names the movie, as text')
                self.play_and_step(movies, names, label, f'viewer-html-{label}')
                self.controls(movies, names, label, f'viewer-html-{label}', True)
                self.stop_and_play_again(names, label, 'button' if label != 'herc' else 'space')
                self.safe_name_checks(label)
            if label == 'ega':
                self.reduced_motion_and_hidden_tab(page)
                self.without_fullscreen(page)
                self.still_page(movies[0], page)

    def still_page(self, movie, whole_page):
        """The page of `--frame 3`: it holds that frame only, shows it named
        by its own number, and cannot be stepped."""
        page = self.work / 'still.html'
        done = self.native(movie, '--frame', 3, '--html', page)
        if not self.check(done.returncode == 0, 'still: kinevue --frame 3 --html writes the page'):
            return
        size, whole = page.stat().st_size, whole_page.stat().st_size
        self.check(size < whole - 5000, f'still: the page holds the one frame ({size} bytes; the ten frames\' {whole})')
        with self.start_browser() as self.browser:
            self.browser.open(page.as_uri())
            if not self.wait_caption(f'{movie.name} frame 3 (0-9), ', 'still: its caption names frame 3'):
                return
            self.check_pixels(self.native_png([movie], 3), 'still', 'viewer-html-still.png')
            self.check(self.browser.evaluate(CAPTION) == f'{movie.name} frame 3 (0-9), a still; q stops',
                       f'still: its caption tells a still ({self.browser.evaluate(CAPTION)!r})')
            steps = ', '.join(f'[aria-label="{name}"]' for name in CONTROL_NAMES[:7])
            disabled = self.browser.evaluate(f"[...document.querySelectorAll('#controls :is(#play, {steps})')]"
                                             ".map(e => e.disabled)")
            self.check(len(disabled) == 8 and all(disabled), f'still: the play, step and speed controls are '
                       f'disabled ({disabled})')
            # The keys are taken in turn: once q has stopped it, the others
            # have been taken, and it still shows frame 3.
            for key in ('Home', 'End', ' ', 'ArrowLeft', 'ArrowRight', '+', 'q'):
                self.browser.press(key)
            self.wait_caption(f'{movie.name} frame 3 (0-9), stopped', 'still: the keys show no other frame, and q '
                              'stops it')
            self.check(self.browser.evaluate("document.getElementById('play').disabled") is False,
                       'still: stopped, the play button plays it again')

    def html_page(self, label, movies):
        """The page of `kinevue --html` for the movies, its size told."""
        page = self.work / f'{label}.html'
        done = self.native(*movies, '--html', page)
        if not self.check(done.returncode == 0, f'{label}: kinevue --html writes the page'):
            print(done.stderr.decode())
            return None
        size = page.stat().st_size
        movie_size = sum(m.stat().st_size for m in movies)
        print(f'     {label}: the page is {size} bytes for {movie_size} bytes of movie')
        if label == 'ega':
            self.check(size <= HTML_PAGE_LIMIT, f'ega: the page of the ten frames is at most {HTML_PAGE_LIMIT} bytes')
        return page

    # ---- The maker's page.
    def wait_screen(self, text, what, deadline_s=60):
        return self.wait_until(f'{SCREEN}.includes({json.dumps(text)})', what, SCREEN, deadline_s)

    def wait_count(self, text, count, what, deadline_s=60):
        """Waits until the screen shows text more than `count` times."""
        return self.wait_until(f'{SCREEN}.split({json.dumps(text)}).length > {count + 1}', what, SCREEN, deadline_s)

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
        native = self.movies[adapter].read_bytes()
        self.check(movie == native, f'{adapter}: the movie made on the page is the native one '
                   f'({len(movie)} bytes against {len(native)})')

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
        self.wait_until(' && '.join(f'{shown}.includes({json.dumps(n)})' for n in names),
                        f'files {how}: the page has them, named as text ({", ".join(names)})', shown, 10)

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
            self.wait_until("document.getElementById('told').textContent === "
                            "\"both.mov: 560000 bytes, given to the browser's downloads\"",
                            'the saved movie is told below the screen', "document.getElementById('told').textContent")
            self.wait_screen('The movie will be repeated until you hit the Escape key.', 'kinevue: it plays')
            self.browser.wait_for(f'{CAPTION}.includes(" frame ")', 'the caption', 30)
            names = ['ega.mov', MARKUP_NAME]
            self.play_and_step(joined, names, 'on the page, joined EGA', 'viewer-page-ega')
            self.controls(joined, names, 'on the page, joined EGA', 'viewer-page-ega', False)
            self.browser.press('q')
            self.wait_screen(AGAIN, 'q ends the viewer and the prompt comes back')
            self.check(self.browser.evaluate("document.getElementById('controls').hidden && "
                                             "document.getElementById('canvas').hidden"),
                       'the controls go with the canvas')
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
            self.files_refused()
            self.many_files()

    def files_refused(self):
        """Files picked at once, two of them refused between those that are
        given: each is given or told, and the picker is ready again."""
        first, last = self.work / 'first.mov', self.work / 'last.mov'
        shutil.copy(self.movies['ega'], first)
        shutil.copy(self.movies['herc'], last)
        folder = self.work / 'folder.mov'
        folder.mkdir()
        # 2.8 GB that take no room on the disc: more than a file on the page
        # may hold.
        sparse = self.work / 'sparse.mov'
        with open(sparse, 'wb') as out:
            out.truncate(2800000000)
        self.browser.set_files('#file-picker', [first, sparse, folder, last])
        told = "document.getElementById('told').textContent"
        self.wait_until(f"{told}.includes('folder.mov')", 'files refused: told on the line below the screen', told)
        self.check(self.browser.evaluate(told) ==
                   'sparse.mov: not given to the page: it is 2800000000 bytes, more than the 1000000000 that a file '
                   'on the page may hold; folder.mov: not given to the page: the browser could not read it '
                   '(NotFoundError)', f'files refused: each is told, with the reason ({self.browser.evaluate(told)!r})')
        shown = self.browser.evaluate("document.getElementById('files-given').textContent")
        self.check('first.mov' in shown and 'last.mov' in shown and 'sparse.mov' not in shown and
                   'folder.mov' not in shown, f'files refused: the others are given, and named ({shown!r})')
        sizes = self.browser.evaluate("['first.mov', 'last.mov'].map(n => FS.stat('/home/web_user/' + n).size)")
        self.check(sizes == [280000, 327680], f'files refused: the files given are whole in the page ({sizes})')
        self.check(self.browser.evaluate("(() => { const p = document.getElementById('file-picker'); "
                                         "return p.value === '' && p.files.length === 0; })()"),
                   'files refused: the picker is ready again')
        sparse.unlink()

    def many_files(self):
        """A thousand files given: the line that names them scrolls within
        a few lines' height, in a window 437 pixels high."""
        folder = self.work / 'many'
        folder.mkdir()
        names = [folder / f'movie-{i:04d}.mov' for i in range(1000)]
        for name in names:
            name.write_bytes(b'')
        self.browser.page('Emulation.setDeviceMetricsOverride', width=1024, height=437, deviceScaleFactor=1,
                          mobile=False)
        self.browser.set_files('#file-picker', names)
        line = "document.getElementById('files-given')"
        self.wait_until(f"{line}.textContent.includes('movie-0999.mov')", 'a thousand files: all named', line)
        box = self.browser.evaluate(f"(() => {{ const e = {line}, style = getComputedStyle(e); return {{height: "
                                    f"e.getBoundingClientRect().height, line: parseFloat(style.lineHeight), "
                                    f"scrolls: e.scrollHeight > e.clientHeight, tab: e.tabIndex}}; }})()")
        self.check(box['height'] <= 3 * box['line'] + 1 and box['scrolls'],
                   f'a thousand files: the line is three lines high and scrolls ({box})')
        self.check(box['tab'] == 0, 'a thousand files: the keyboard reaches the line to scroll it')
        self.browser.evaluate(f'(() => {{ {line}.scrollTop = 1e6; {line}.scrollIntoView(); }})()')
        self.browser.screenshot(str(self.output / 'viewer-page-many-files.png'))

    # ---- A long movie: 10,000 EGA frames, 280,000,000 bytes.
    def long_movie(self, page, scratch):
        scratch = pathlib.Path(scratch)
        shutil.rmtree(scratch, ignore_errors=True)
        scratch.mkdir(parents=True)
        try:
            movie = scratch / 'long.mov'
            done = self.native(*[self.movies['ega']] * 1000, '--save', movie)
            if not self.check(done.returncode == 0, 'long: kinevue joins the ten frames a thousand times'):
                return
            self.long_html_page(movie, scratch)
            self.long_on_the_page(movie, page, scratch)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def long_html_page(self, movie, scratch):
        """Its page of --html plays, the player's memory the movie's frames
        and little more: the movie is expanded into it as it is inflated,
        never there twice."""
        page = scratch / 'long.html'
        done = self.native(movie, '--html', page)
        if not self.check(done.returncode == 0, 'long: kinevue --html writes its page'):
            return
        frame_bytes = movie.stat().st_size
        with self.start_browser() as self.browser:
            self.browser.open(page.as_uri())
            if not self.wait_caption('long.mov frame 0 (0-9999), ', 'long: the page plays', deadline_s=60):
                return
            self.wait_playing('long')
            memory = self.browser.evaluate('HEAPU8.buffer.byteLength')
            self.check(memory <= frame_bytes + (32 << 20),
                       f'long: the player\'s memory is the frames and at most 32 MiB more ({memory} bytes for '
                       f'{frame_bytes})')

    def long_on_the_page(self, movie, page, scratch):
        """Given to the maker's page and joined with itself, it is saved: the
        download made a piece at a time from the page's file, the program's
        memory as it was; a join too long for a file of the page's is refused
        before anything is made, and the dialogue goes on."""
        downloads = scratch / 'downloads'
        downloads.mkdir()
        with driver.start(self.engine, str(downloads)) as self.browser:
            self.browser.open(pathlib.Path(page).resolve().as_uri())
            self.wait_screen('abort this program.', 'long: the maker\'s question')
            self.browser.press('Escape')
            self.wait_screen(AGAIN, 'long: the prompt')
            self.browser.set_files('#file-picker', [movie])
            shown = "document.getElementById('files-given').textContent"
            self.wait_until(f"{shown} === 'On the page: long.mov.'", 'long: the movie is given to the page', shown, 60)
            self.browser.type_text('kinevue')
            self.browser.press('Enter')
            self.wait_screen("Type 'r' or 'R'", 'long: kinevue')
            self.browser.press('r')
            for number in range(4):
                self.wait_until(f"{SCREEN}.split(' file:').length > {number + 1}", 'long: a file is asked for',
                                SCREEN)
                self.browser.type_text('long.mov')
                self.browser.press('Enter')
            self.browser.type_text('DONE')
            self.browser.press('Enter')
            self.wait_screen('Save the movie?', 'long: the save question')
            self.browser.press('y')
            self.wait_screen('Name the file you want to hold the movie.', 'long: the name of the saved movie')
            self.browser.type_text('four.mov')
            self.browser.press('Enter')
            # The message is longer than a row: the rows as they stand, one after another.
            rows = "[...document.getElementById('screen').children].map(r => r.textContent).join('')"
            message = ('kinevue: four.mov: the saved movie would be 1120000000 bytes, more than the 1000000000 that a '
                       'file may hold here; nothing was written')
            self.wait_until(f'{rows}.includes({json.dumps(message)})', 'long: four joined are refused, told', SCREEN)
            self.wait_screen('Unable to save the movie.\nPerhaps you typed an illegal file name or your disc is full.'
                             '\n\nSave the movie?', 'long: and the question is asked again')
            left = self.browser.evaluate("FS.readdir('/home/web_user').filter(n => n !== '.' && n !== '..')")
            self.check(sorted(left) == ['long.mov'], f'long: nothing was made for the refused save ({left})')
            self.browser.press('n')
            self.wait_until(f'{CAPTION}.includes(" frame ")', 'long: the four play unsaved', CAPTION)
            self.browser.press('q')
            self.wait_count(AGAIN, 0, 'long: q ends the viewer')

            self.browser.type_text('kinevue')
            self.browser.press('Enter')
            self.wait_count("Type 'r' or 'R'", 0, 'long: kinevue again')
            self.browser.press('r')
            for number in range(2):
                self.wait_count(' file:', number, 'long: a file is asked for')
                self.browser.type_text('long.mov')
                self.browser.press('Enter')
            self.browser.type_text('DONE')
            self.browser.press('Enter')
            self.wait_count('Save the movie?', 0, 'long: the save question')
            self.browser.press('y')
            self.wait_count('Name the file you want to hold the movie.', 0, 'long: the name of the saved movie')
            self.browser.wait_for_long_blobs()
            memory = self.browser.evaluate('HEAPU8.buffer.byteLength')
            self.browser.type_text('two.mov')
            self.browser.press('Enter')
            told = "document.getElementById('told').textContent"
            self.wait_until(f"{told}.startsWith('two.mov: ')", 'long: the save is told', told, 120)
            self.check(self.browser.evaluate(told) == "two.mov: 560000000 bytes, given to the browser's downloads",
                       f'long: two joined are saved and downloaded ({self.browser.evaluate(told)!r})')
            grown = self.browser.evaluate('HEAPU8.buffer.byteLength') - memory
            self.check(grown <= 2 * 28000, f'long: the program\'s memory grew by at most two frames ({grown} bytes)')
            self.wait_until(f'{CAPTION}.includes(" frame ")', 'long: and they play', CAPTION)
            path = downloads / self.browser.take_download_path('the saved movie', 120)[0]
            self.check(path.stat().st_size == 560000000 and same_bytes(path, [movie, movie]),
                       'long: the download is the two joined, byte for byte')
            path.unlink()
            self.browser.press('q')
            self.wait_count(AGAIN, 0, 'long: q ends the viewer, the page goes on')

    # ---- Another engine: the maker's page and the EGA page of --html.
    def in_engine(self, page):
        with self.start_browser() as self.browser:
            self.browser.open(pathlib.Path(page).resolve().as_uri())
            self.make_movie('ega', 'ega.mov', True)
            self.browser.screenshot(str(self.output / f'{self.engine}-page.png'))
        html = self.html_page('ega', [self.movies['ega']])
        if not html:
            return
        with self.start_browser() as self.browser:
            self.browser.open(html.as_uri())
            if not self.wait_until(f'{CAPTION}.includes(" frame ")', 'ega: the page plays at once',
                                   'document.body.innerText', 30):
                return
            self.play_and_step([self.movies['ega']], ['ega.mov'], 'ega', f'{self.engine}-html-ega')
            self.browser.click_on(PLAY)
            self.wait_caption('', 'ega: the Pause button pauses', 'paused')
            self.stop_and_play_again(['ega.mov'], 'ega', 'button')
            self.stop_and_play_again(['ega.mov'], 'ega', 'space')


def same_bytes(path, parts):
    """Whether the file at `path` holds the files `parts` one after another,
    compared a piece at a time."""
    with open(path, 'rb') as whole:
        for part in parts:
            with open(part, 'rb') as piece:
                while True:
                    expected = piece.read(1 << 22)
                    if not expected:
                        break
                    if whole.read(len(expected)) != expected:
                        return False
        return not whole.read(1)


def main():
    modes = {'html': 5, 'page': 6, 'engine': 7, 'long': 7}
    if len(sys.argv) < 2 or modes.get(sys.argv[1]) != len(sys.argv):
        sys.exit(__doc__)
    mode = sys.argv[1]
    test = ViewerTest(*sys.argv[-3:], engine=sys.argv[2] if mode == 'engine' else 'chromium')
    try:
        if mode == 'html':
            test.html_pages()
        elif mode == 'page':
            test.on_the_page(sys.argv[2])
        elif mode == 'long':
            test.long_movie(sys.argv[2], sys.argv[3])
        else:
            test.in_engine(sys.argv[3])
    except Failure as failure:
        test.check(False, str(failure))
    finally:
        test.close()
    print(f'screenshots in {test.output}')
    sys.exit(0 if not test.failures else 1)


if __name__ == '__main__':
    main()
