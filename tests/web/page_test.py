#!/usr/bin/python3
"""The page in a real browser: build-web/wavemovie.html opened from file:// in
headless Chromium and typed at as a person would.

  page_test.py PAGE WAVEMOVIE OUTPUT_DIR

Checks that the dialogue's texts appear as the native program writes them,
that each run's download holds the bytes of the native movie (EGA, then
Hercules at the prompt after it) and is told below the screen, that the
canvas shows the frames while they are drawn (screenshots in OUTPUT_DIR),
that a typed name never becomes markup, that Tab moves between the page's
controls and never reaches the program, and that a failed run and an Escape
at the question come back to the prompt."""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import NAMED_KEYS, Browser, Failure  # noqa: E402

ROWS = "[...document.getElementById('screen').children].map(r => r.textContent.replace(/ +$/, ''))"
SCREEN = ROWS + ".join('\\n')"
AGAIN = 'Hit the Enter key to make another movie.'
TOLD = "document.getElementById('told').textContent"

# The canvas's lit pixels, eight a byte with the leftmost pixel in the most
# significant bit, as hex; null while the canvas is not shown.
CANVAS = """(() => {
  const c = document.getElementById('canvas');
  if (c.hidden) return null;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const line = Math.ceil(c.width / 8), bytes = new Uint8Array(line * c.height);
  for (let y = 0; y < c.height; ++y)
    for (let x = 0; x < c.width; ++x)
      if (d[4 * (y * c.width + x)]) bytes[y * line + (x >> 3)] |= 0x80 >> (x & 7);
  const box = c.getBoundingClientRect();
  return {width: c.width, height: c.height, shownWidth: box.width, shownHeight: box.height,
          lit: Array.from(bytes, b => b.toString(16).padStart(2, '0')).join('')};
})()"""

ADAPTERS = {
    # answer, width, height, frame bytes, the screen's shape (width over height)
    'ega': ('y', 640, 350, 28000, 640 / 452),
    'herc': ('n', 720, 348, 32768, 720 / 464),
}


def native_run(wavemovie, adapter, folder):
    """The native program's movie and its dialogue's text, for the same answers."""
    answer = ADAPTERS[adapter][0]
    name = adapter + '.mov'
    result = subprocess.run([wavemovie], input=f'{answer}\n{name}\n\n'.encode(), cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                            env=dict(os.environ, WAVEMOVIE_DISPLAY='none'), check=True)
    return (folder / name).read_bytes(), result.stdout.decode()


def dialogue_texts(transcript):
    """The native dialogue's texts: introduction with question and prompt, the
    file-name question, the notes, the closing text."""
    prompt_end = transcript.index('abort this program.\n') + len('abort this program.\n')
    notes = transcript.index('The first half')
    closing = transcript.index('To view the movie')
    prompt_start = transcript.index("Type 'y' or 'Y'")
    return {'opening': transcript[:prompt_end], 'prompt': transcript[prompt_start:prompt_end],
            'file name': transcript[prompt_end:notes], 'notes': transcript[notes:closing],
            'closing': transcript[closing:]}


def frames(movie, adapter):
    """Each frame of a movie file as the canvas's packed lines."""
    _, width, height, frame_bytes, _ = ADAPTERS[adapter]
    line = width // 8
    result = []
    for start in range(0, len(movie), frame_bytes):
        record = movie[start:start + frame_bytes]
        if adapter == 'ega':
            result.append(record)
        else:
            result.append(b''.join(record[8192 * (y % 4) + 90 * (y // 4):][:line] for y in range(height)))
    return result


class PageTest:
    def __init__(self, page, wavemovie, output):
        self.page_url = pathlib.Path(page).resolve().as_uri()
        self.wavemovie = os.path.abspath(wavemovie)
        self.output = pathlib.Path(output)
        self.output.mkdir(parents=True, exist_ok=True)
        self.work = pathlib.Path(tempfile.mkdtemp(prefix='wavemovie-page-test-'))
        self.downloads = self.work / 'downloads'
        self.downloads.mkdir()
        self.native = {}
        for adapter in ADAPTERS:
            folder = self.work / adapter
            folder.mkdir()
            self.native[adapter] = native_run(self.wavemovie, adapter, folder)
        self.browser = None
        self.failures = []

    def check(self, condition, what):
        print(('ok   ' if condition else 'FAIL ') + what, flush=True)
        if not condition:
            self.failures.append(what)

    def screen(self):
        return self.browser.evaluate(SCREEN)

    def wait_text(self, text, what, deadline_s=30):
        """Waits until the screen shows text (lines of it on consecutive rows)."""
        wanted = '\n'.join(line.rstrip(' ') for line in text.rstrip('\n').split('\n'))
        try:
            self.browser.wait_for(f'{SCREEN}.includes({json.dumps(wanted)})', what, deadline_s)
            self.check(True, what)
        except Failure:
            self.check(False, what + ': the screen shows\n' + self.screen())

    def wait_count(self, text, count, what, deadline_s=30):
        try:
            self.browser.wait_for(f'{SCREEN}.split({json.dumps(text)}).length > {count}', what, deadline_s)
            self.check(True, what)
        except Failure:
            self.check(False, what + ': the screen shows\n' + self.screen())

    def watch_run(self, adapter):
        """Samples the canvas while the frames are drawn: every sample must be
        part of one of the native movie's frames, some must be whole frames;
        screenshots of the drawing and of a whole frame are kept."""
        _, width, height, _, shape = ADAPTERS[adapter]
        movie = frames(self.native[adapter][0], adapter)
        self.browser.wait_for(CANVAS, 'the canvas', 30)
        started = time.monotonic()
        whole, partial, stray, shots = set(), 0, 0, 0
        first = self.browser.evaluate(CANVAS)
        self.check(first['width'] == width and first['height'] == height,
                   f'{adapter}: the canvas has the adapter\'s {width} x {height} pixels')
        self.check(abs(first['shownWidth'] / first['shownHeight'] - shape) < 0.02,
                   f'{adapter}: the canvas is shown at the screen\'s shape')
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            sample = self.browser.evaluate(CANVAS)
            if sample is None:
                break
            lit = bytes.fromhex(sample['lit'])
            if lit in movie:
                index = movie.index(lit)
                if index not in whole and index >= 5 and shots < 2:
                    self.browser.screenshot(str(self.output / f'{adapter}-frame-{index}.png'))
                    shots += 1
                whole.add(index)
            elif any(all(a & ~b == 0 for a, b in zip(lit, frame)) for frame in movie):
                partial += 1
                if partial == 3:
                    self.browser.screenshot(str(self.output / f'{adapter}-drawing.png'))
            else:
                stray += 1
                (self.output / f'{adapter}-stray.hex').write_text(sample['lit'])
            self.browser.pump(0.15)
        print(f'     the canvas was shown for {time.monotonic() - started:.1f} s')
        self.check(stray == 0, f'{adapter}: every look at the canvas shows part of a frame of the native movie')
        self.check(partial > 0, f'{adapter}: the drawing is seen as it takes place')
        self.check(any(i >= 5 for i in whole), f'{adapter}: a double-buffered frame is seen whole '
                   f'(whole frames seen: {sorted(whole)})')

    def make_movie(self, adapter, typed_name, name_keys, run_number):
        texts = dialogue_texts(self.native[adapter][1])
        self.wait_text(texts['opening'], f'run {run_number}: the introduction, the question and the prompt')
        if run_number == 1:
            self.browser.screenshot(str(self.output / 'dialogue.png'))
            self.browser.press('x')
            self.wait_count(texts['prompt'].split('\n')[0], 2, 'another key shows the prompt again')
            self.tab_to_open_files()
        self.browser.press(ADAPTERS[adapter][0].upper() if run_number > 1 else ADAPTERS[adapter][0])
        self.wait_text(texts['opening'] + texts['prompt'] * (run_number == 1) + texts['file name'],
                       f'run {run_number}: the file-name question')
        for key in name_keys:
            if key in NAMED_KEYS:
                self.browser.press(key)
            else:
                self.browser.type_text(key)
        self.wait_text(texts['notes'], f'run {run_number}: the notes')
        self.browser.press(' ')
        self.watch_run(adapter)
        closing = texts['closing'].replace(adapter + '.mov', typed_name)
        self.wait_text(closing, f'run {run_number}: the closing text, with the name as typed')
        movie, name = self.browser.take_download(f'run {run_number}')
        self.check(movie == self.native[adapter][0],
                   f'run {run_number}: the download holds the native {adapter} movie ({len(movie)} bytes)')
        print(f'     the browser saved it as {name!r}')
        told = f"{typed_name}: {len(self.native[adapter][0])} bytes, given to the browser's downloads"
        self.check(self.browser.evaluate(TOLD) == told, f'run {run_number}: the line below the screen tells '
                   f'{told!r} ({self.browser.evaluate(TOLD)!r})')
        self.wait_count(AGAIN, 1, f'run {run_number}: the prompt to run again')
        self.browser.screenshot(str(self.output / f'run-{run_number}-closing.png'))
        return name

    def tab_to_open_files(self):
        """Tab is the page's: it moves the focus, through the field typed
        into, to "Open files", which Enter presses; the program never sees
        it. A click on the text screen gives the field the focus, which the
        screen shows, and keys go on to the program as before."""
        self.browser.page('Page.setInterceptFileChooserDialog', enabled=True)
        focused = []
        for _ in range(2):
            self.browser.press('Tab')
            focused.append(self.browser.evaluate('document.activeElement.id'))
        self.check(focused == ['keyboard', 'open-files'], f'Tab reaches the typing field, then Open files ({focused})')
        ring = self.browser.evaluate("getComputedStyle(document.activeElement).outlineStyle")
        self.check(ring != 'none', f'Open files shows that it has the focus (outline {ring})')
        self.browser.press('Enter')
        try:
            self.browser.wait_for_event('Page.fileChooserOpened', 10)
            self.check(True, 'Enter on Open files opens the file chooser')
        except Failure:
            self.check(False, 'Enter on Open files opens the file chooser')
        self.browser.page('Page.setInterceptFileChooserDialog', enabled=False)
        self.browser.click(*self.browser.centre('#screen'))
        self.check(self.browser.evaluate('document.activeElement.id') == 'keyboard',
                   'a click on the text screen gives the typing field the focus')
        self.check(self.browser.evaluate("getComputedStyle(document.getElementById('screen-box')).outlineStyle")
                   != 'none', 'the text screen shows that it has the focus')

    def run(self):
        with Browser(str(self.downloads)) as self.browser:
            self.browser.page('Emulation.setDeviceMetricsOverride', width=1024, height=768,
                              deviceScaleFactor=1, mobile=False)
            self.browser.open(self.page_url)
            # EGA: a blank line, then a word with typing slips mended as on a
            # terminal (taken back; the cursor moved back over four letters
            # and one taken back there and put right; to the end again), and
            # words after it.
            name = self.make_movie('ega', 'ega.mov',
                                   ['Enter', 'egx.movv', 'Backspace'] + ['ArrowLeft'] * 4 +
                                   ['Backspace', 'a', 'End', ' and more', 'Enter'], 1)
            self.check(name == 'ega.mov', 'run 1: the download is named as typed')
            # Hercules, at the prompt: a name that would be markup in a page,
            # with letters of two bytes, one of them taken back.
            self.browser.press('Enter')
            name = self.make_movie('herc', '<b>h\u00e9rc.mov',
                                   ['<b>h\u00e9r\u00e9', 'Backspace', 'Backspace', 'rc.mov', 'Enter'], 2)
            self.check(name.endswith('h\u00e9rc.mov'), 'run 2: the download is named as typed, as far as the '
                       'browser takes the name')
            self.check(self.browser.evaluate("document.querySelectorAll('b, #screen :not(div):not(span)').length")
                       == 0, 'run 2: a typed name is shown as text, never as markup')
            # A word at the prompt that names no program shows the prompt again.
            self.browser.type_text('kinevu')
            self.browser.press('Enter')
            self.wait_count(AGAIN, 2, 'a word that names no program shows the prompt again')
            # A name the page cannot open ends the program as natively; the
            # prompt comes back after it.
            self.browser.press('Enter')
            self.wait_text(dialogue_texts(self.native['ega'][1])['opening'], 'run 3: the introduction')
            self.browser.press('y')
            self.wait_count('Name the file', 1, 'run 3: the file-name question')
            # A pasted text with the end mark of a paste in it, and a line
            # end: all of it is the name, without its ESC and line end; none
            # of it is typed as keys.
            self.browser.type_text('x' * 80, pause_s=0)
            self.browser.paste('no/such/\x1b[201~folder\r/x.mov')
            self.wait_text('no/such/[201~folder/x.mov', 'run 3: a paste is all name, its ESC taken out, none of it '
                           'typed as keys')
            # The name is longer than the row: it goes on onto the next, and
            # a change at its start, a row up, is shown there, the whole name
            # once.
            self.browser.press('Home')
            self.browser.type_text('no/such/')
            name = 'no/such/' + 'x' * 80 + 'no/such/[201~folder/x.mov'
            self.wait_text(name[:80] + '\n' + name[80:], 'run 3: a name longer than the row is shown whole on two '
                           'rows as it is edited')
            self.check(self.screen().count('[201~') == 1, 'run 3: and once')
            self.browser.press('Enter')
            self.wait_text('Unable to open the file.\nPerhaps you typed an illegal file name or your disc is full.',
                           'run 3: a name that cannot be opened is told as natively')
            self.wait_count(AGAIN, 1, 'run 3: the prompt to run again after a failed run')
            # Escape at the question ends the program; the prompt comes back.
            self.browser.press('Enter')
            self.wait_count("Type 'y' or 'Y'", 1, 'run 4: the question')
            self.browser.press('Escape')
            self.wait_count(AGAIN, 1, 'run 4: Escape at the question comes back to the prompt')
            self.browser.screenshot(str(self.output / 'last.png'))
        print(f'screenshots in {self.output}')
        return not self.failures


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    test = PageTest(*sys.argv[1:])
    try:
        passed = test.run()
    except Failure as failure:
        print(f'FAIL {failure}')
        passed = False
    finally:
        shutil.rmtree(test.work, ignore_errors=True)
    sys.exit(0 if passed else 1)


if __name__ == '__main__':
    main()
