#!/usr/bin/python3
"""The pages on a phone: headless Chromium's touch emulation, a screen of
390 x 844 held upright and then on its side, touched, and typed at with an
on-screen keyboard's text (Input.insertText, and an input method's
compositions), never with a hardware keyboard's keys but those a phone's
keyboard sends as keys (Backspace).

  phone_test.py PAGE KINEVUE WAVEMOVIE OUTPUT_DIR

The maker's page: a tap raises the keyboard (an editable field gets the
focus), its text and its compositions, each taken once, make the native
movie, the row of keys a phone lacks works and leaves the keyboard up, the
line typed stays in view above the keyboard, the screen fits the phone both
ways; then the viewer there, by touch. A page of `kinevue --html`: asked for
less motion it waits on its first frame for Play, a tap on the picture
pauses, the buttons step, the slider follows a finger, and the picture, its
caption and its controls fit the phone both ways. Screenshots
of each go to OUTPUT_DIR."""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser  # noqa: E402
from driver import Failure  # noqa: E402
from page_test import AGAIN, SCREEN, native_run  # noqa: E402

CAPTION = "document.getElementById('caption').textContent"
SLIDER = "+document.querySelector('#controls input[type=range]').value"
KEY_ROW = ['Esc', 'Left', 'Right', 'Home', 'End', 'Space', 'Enter']
PORTRAIT, LANDSCAPE = (390, 844), (844, 390)

# The boxes of the elements `selector` finds that are shown, in the window.
BOXES = """[...document.querySelectorAll(%s)].filter(e => e.getClientRects().length).map(e => {
  const b = e.getBoundingClientRect();
  return {name: e.getAttribute('aria-label') || e.id || e.textContent.trim().slice(0, 20),
          left: b.left, top: b.top, right: b.right, bottom: b.bottom};
})"""


class PhoneTest:
    def __init__(self, page, kinevue, wavemovie, output):
        self.page_url = pathlib.Path(page).resolve().as_uri()
        self.kinevue = os.path.abspath(kinevue)
        self.output = pathlib.Path(output)
        self.output.mkdir(parents=True, exist_ok=True)
        self.work = pathlib.Path(tempfile.mkdtemp(prefix='wavemovie-phone-test-'))
        self.downloads = self.work / 'downloads'
        self.downloads.mkdir()
        self.movie, _ = native_run(os.path.abspath(wavemovie), 'ega', self.work)
        self.browser = None
        self.failures = []

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def check(self, condition, what):
        print(('ok   ' if condition else 'FAIL ') + what, flush=True)
        if not condition:
            self.failures.append(what)
        return condition

    def wait_until(self, expression, what, failing, deadline_s=30):
        try:
            self.browser.wait_for(expression, what, deadline_s)
            return self.check(True, what)
        except Failure:
            return self.check(False, f'{what}: {failing}: {self.browser.evaluate(failing)!r}')

    def wait_screen(self, text, what, deadline_s=60):
        return self.wait_until(f'{SCREEN}.includes({json.dumps(text)})', what, SCREEN, deadline_s)

    def wait_count(self, text, count, what):
        return self.wait_until(f'{SCREEN}.split({json.dumps(text)}).length > {count}', what, SCREEN)

    def key(self, name):
        """A tap on the key of that name in the row of keys."""
        self.browser.tap_on(f'#key-row button:nth-child({KEY_ROW.index(name) + 1})')

    def in_view(self, selector, what, whole=True):
        """Every element that `selector` finds is in the window: `whole`,
        or at least down the window's height."""
        boxes = self.browser.evaluate(BOXES % json.dumps(selector))
        width, height = self.browser.evaluate('[innerWidth, innerHeight]')
        out = [b['name'] for b in boxes if b['bottom'] > height + 0.5 or b['top'] < -0.5 or
               whole and (b['left'] < -0.5 or b['right'] > width + 0.5)]
        self.check(boxes and not out, f'{what} ({len(boxes)} in the {width} x {height} window; out: {out})')

    def phone(self, size):
        self.browser.phone(*size)
        self.browser.wait_for(f'screen.width === {size[0]} && screen.height === {size[1]}', 'the screen turned', 10)

    # ---- The maker's page.
    def maker(self):
        self.phone(PORTRAIT)
        self.browser.open(self.page_url)
        self.wait_screen('abort this program.', 'the maker\'s question')
        font = self.browser.evaluate("parseFloat(getComputedStyle(document.getElementById('screen')).fontSize)")
        self.check(font >= 9, f'upright: the text is at least 9 px high ({font} px)')
        self.check(self.browser.evaluate("(() => { const b = document.getElementById('screen-box'); "
                                         "return b.scrollWidth > b.clientWidth && b.clientWidth <= innerWidth; })()"),
                   'upright: the 80 columns scroll sideways within the window')
        self.browser.page('Accessibility.enable')
        nodes = self.browser.page('Accessibility.getFullAXTree')['nodes']
        found = [n.get('name', {}).get('value') for n in nodes if n.get('role', {}).get('value') == 'button']
        self.check(found[:len(KEY_ROW)] == KEY_ROW, f'the row of keys is buttons named {KEY_ROW} ({found})')
        heights = self.browser.evaluate("[...document.querySelectorAll('#key-row button')]"
                                        ".map(b => b.getBoundingClientRect().height)")
        self.check(min(heights) >= 44, f'its keys are big enough to touch ({min(heights)} px high)')

        # A tap raises the keyboard: an editable field has the focus.
        self.browser.tap_on('#screen')
        field = self.browser.evaluate("""(() => { const e = document.activeElement;
          return {tag: e.localName, editable: !e.disabled && !e.readOnly, inputmode: e.inputMode,
                  autocapitalize: e.getAttribute('autocapitalize'), autocorrect: e.getAttribute('autocorrect'),
                  autocomplete: e.getAttribute('autocomplete'), spellcheck: e.spellcheck,
                  font: parseFloat(getComputedStyle(e).fontSize)}; })()""")
        self.check(field['tag'] == 'textarea' and field['editable'], f'a tap on the screen focuses a text field ({field})')
        self.check((field['inputmode'], field['autocapitalize'], field['autocorrect'], field['autocomplete'],
                    field['spellcheck']) == ('text', 'off', 'off', 'off', False),
                   'the field asks for plain text, nothing capitalised, corrected, completed or checked')
        self.check(field['font'] >= 16, f'its text is at least 16 px, so that no phone zooms in ({field["font"]} px)')

        # The keyboard's text: a letter; a letter composed; a word composed
        # in steps, then more text; Backspace, which a phone sends as a key.
        self.browser.insert_text('x')
        self.wait_count("Type 'y' or 'Y'", 2, 'the keyboard\'s x shows the question again')
        self.browser.compose('y')
        self.browser.insert_text('y')
        self.wait_screen('Name the file you want to hold the rasterized images.', 'a composed y answers the question')
        for text in ('e', 'eg', 'ega'):
            self.browser.compose(text)
        self.browser.insert_text('ega')
        self.browser.insert_text('.movv')
        self.browser.press('Backspace')
        self.wait_until(f"{SCREEN}.split('\\n').includes('ega.mov')",
                        'the text composed and entered shows once, and Backspace takes back', SCREEN)
        self.check(self.browser.evaluate("document.getElementById('keyboard').value") == '',
                   'the field holds nothing once the text is taken')
        # Above an on-screen keyboard: the window's visible part shrinks to
        # its top; the line typed is moved into it.
        self.browser.phone(390, 200)
        self.browser.wait_for('visualViewport.height === 200', 'the shorter view', 10)
        self.browser.insert_text(' ')
        self.wait_until("(() => { const c = document.querySelector('#screen .cursor').getBoundingClientRect(); "
                        "return c.top >= visualViewport.offsetTop && "
                        "c.bottom <= visualViewport.offsetTop + visualViewport.height; })()",
                        'the line typed stays in view above the keyboard',
                        "document.querySelector('#screen .cursor').getBoundingClientRect().bottom")
        self.browser.screenshot(str(self.output / 'phone-keyboard-up.png'))
        self.phone(PORTRAIT)
        self.key('Enter')
        self.check(self.browser.evaluate('document.activeElement.id') == 'keyboard',
                   'a key of the row leaves the focus in the field: the keyboard stays up')
        self.wait_screen('Hit any key to start making the movie.', 'Enter of the row ends the name')
        self.key('Space')
        self.wait_until("!document.getElementById('canvas').hidden", 'Space of the row starts the movie',
                        SCREEN)
        self.check(self.browser.evaluate('document.activeElement.localName') != 'textarea',
                   'the keyboard goes down for the picture')
        self.browser.wait_for(f'{SCREEN}.includes({json.dumps(AGAIN)})', 'the movie', 90)
        movie, name = self.browser.take_download('the movie')
        self.check(movie == self.movie and name == 'ega.mov',
                   f'the movie typed by touch is the native one ({name!r}, {len(movie)} bytes)')
        told = "document.getElementById('told').textContent"
        self.wait_until(f"{told} === \"ega.mov: 280000 bytes, given to the browser's downloads\"",
                        'the line below the screen tells where the movie went', told)
        self.in_view('#told, #key-row button', 'upright: the keys and the told line are in view')
        self.browser.screenshot(str(self.output / 'phone-maker-upright.png'))

        self.phone(LANDSCAPE)
        self.in_view('#screen div', 'on its side: all 25 lines are in view', whole=False)
        font = self.browser.evaluate("parseFloat(getComputedStyle(document.getElementById('screen')).fontSize)")
        self.check(font >= 9, f'on its side: the text is at least 9 px high ({font} px)')
        self.browser.screenshot(str(self.output / 'phone-maker-side.png'))
        self.phone(PORTRAIT)

        # Esc of the row at the question ends the maker.
        self.key('Enter')
        self.wait_count("Type 'y' or 'Y'", 1, 'Enter of the row makes another movie')
        self.key('Esc')
        self.wait_count(AGAIN, 1, 'Esc of the row at the question ends the maker, as Escape does')

        # The viewer, by touch.
        self.browser.tap_on('#screen')
        self.browser.insert_text('kinevue')
        self.key('Enter')
        self.wait_screen('This program replays rasterized movies', 'kinevue, typed')
        self.browser.insert_text('r')
        self.wait_screen(' file:', 'kinevue asks for a file')
        # The keyboard's own paste, with no paste event, of a text that holds
        # the end mark of a paste and a line end: all of it is the name,
        # without its ESC and line end.
        self.browser.evaluate("""(() => { const data = new DataTransfer();
          data.setData('text/plain', 'eg\\x1b[201~a\\r.mov');
          document.getElementById('keyboard').dispatchEvent(new InputEvent('beforeinput',
            {inputType: 'insertFromPaste', dataTransfer: data, bubbles: true, cancelable: true})); })()""")
        self.key('Enter')
        self.wait_screen('Unable to replay eg[201~a.mov: ', 'the keyboard\'s paste is all name, its ESC taken out')
        for line in ('ega.mov', 'DONE'):
            self.browser.insert_text(line)
            self.key('Enter')
        self.wait_screen('Save the movie?', 'the save question')
        self.browser.insert_text('n')
        self.wait_until(f'{CAPTION}.includes(" a second")', 'the viewer plays on the page', CAPTION)
        self.player('the viewer on the page')
        self.browser.screenshot(str(self.output / 'phone-viewer-upright.png'))
        self.phone(LANDSCAPE)
        self.in_view('#canvas, #caption, #controls > *, #key-row button',
                     'on its side: the picture, its caption, its controls and the keys are in view')
        self.browser.screenshot(str(self.output / 'phone-viewer-side.png'))
        self.phone(PORTRAIT)
        self.key('Esc')
        self.wait_count(AGAIN, 1, 'Esc of the row ends the viewer')

    # ---- The player by touch.
    def player(self, what):
        self.browser.tap_on('#canvas')
        self.wait_until(f'{CAPTION}.includes("paused")', f'{what}: a tap on the picture pauses', CAPTION)
        frame = self.browser.evaluate(SLIDER)
        self.browser.tap_on('#controls button[aria-label="Next frame"]')
        self.wait_until(f'{SLIDER} === {(frame + 1) % 10} && {CAPTION}.includes("paused")',
                        f'{what}: a tap on Next frame steps on', SLIDER)
        sizes = self.browser.evaluate("[...document.querySelectorAll('#controls button')].filter(b => "
                                      "b.getClientRects().length).map(b => { const r = b.getBoundingClientRect(); "
                                      "return Math.min(r.width, r.height); })")
        self.check(min(sizes) >= 44, f'{what}: the buttons are big enough to touch ({min(sizes)} px)')
        # A finger on the slider: the frame follows it as it moves.
        x, y, width = self.browser.evaluate("(() => { const b = document.querySelector('#controls input[type=range]')"
                                            ".getBoundingClientRect(); return [b.x, b.y + b.height / 2, b.width]; })()")
        start = x + width * ((frame + 1) % 10 + 0.5) / 10
        end = x + width * 0.95
        self.browser.touch('touchStart', start, y)
        for step in range(1, 6):
            self.browser.touch('touchMove', start + (end - start) * step / 5, y)
        self.wait_until(f'{SLIDER} === 9 && {CAPTION}.includes(" frame 9 ")',
                        f'{what}: a finger moving on the slider shows its frame', SLIDER)
        self.browser.touch('touchEnd')
        self.browser.tap_on('#controls button#play')
        self.wait_until(f'{CAPTION}.includes(" a second")', f'{what}: a tap on Play plays', CAPTION)

    def html_page(self):
        page = self.work / 'ega.html'
        movie = self.work / 'ega.mov'
        done = subprocess.run([self.kinevue, str(movie), '--html', str(page)], stderr=subprocess.PIPE, timeout=60)
        if not self.check(done.returncode == 0, 'kinevue --html writes the page'):
            return
        self.phone(PORTRAIT)
        # A phone that asks for less motion: the page waits on its first
        # frame until Play is tapped.
        self.browser.page('Emulation.setEmulatedMedia', features=[{'name': 'prefers-reduced-motion', 'value': 'reduce'}])
        self.browser.open(page.as_uri())
        self.wait_until(f'{CAPTION}.startsWith("ega.mov frame 0 ") && {CAPTION}.includes("paused")',
                        'less motion: the page waits on its first frame, paused', CAPTION)
        self.browser.tap_on('#controls button#play')
        self.wait_until(f'{CAPTION}.includes(" a second")', 'a tap on Play plays it', CAPTION)
        self.player('a page of kinevue --html')
        self.in_view('#canvas, #caption, #controls > *', 'upright: the picture, its caption and its controls are in view')
        self.browser.screenshot(str(self.output / 'phone-html-upright.png'))
        self.phone(LANDSCAPE)
        self.in_view('#canvas, #caption, #controls > *',
                     'on its side: the picture, its caption and its controls are in view')
        self.browser.screenshot(str(self.output / 'phone-html-side.png'))

    def run(self):
        with Browser(str(self.downloads)) as self.browser:
            self.maker()
        with Browser(str(self.downloads)) as self.browser:
            self.html_page()
        print(f'screenshots in {self.output}')
        return not self.failures


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    test = PhoneTest(*sys.argv[1:])
    try:
        passed = test.run()
    except Failure as failure:
        print(f'FAIL {failure}')
        passed = False
    finally:
        test.close()
    sys.exit(0 if passed else 1)


if __name__ == '__main__':
    main()
