"""What the page's tests ask of a browser, whichever engine drives it:
open a page, evaluate an expression there, wait until one holds, press keys
as a person types them, take a screenshot, and the bytes of a download.
chromium.py, firefox.py and webkit.py drive one engine each; start() picks
one by name. Run with /usr/bin/python3, which has Debian's python3-websocket."""

import json
import time


class Failure(Exception):
    pass


# The WebDriver key values (W3C WebDriver, "keyboard actions") of the keys a
# test types by name; any other key is a character and is typed as itself.
WEBDRIVER_KEYS = {
    'Enter': '\ue007', 'Backspace': '\ue003', 'Escape': '\ue00c', 'Tab': '\ue004',
    'ArrowLeft': '\ue012', 'ArrowRight': '\ue014', 'Home': '\ue011', 'End': '\ue010',
}


class Driver:
    """The engine-independent part; an engine gives evaluate(), press(),
    open(), screenshot(), take_download() and close()."""

    def pump(self, timeout_s):
        """Lets the page run for timeout_s (an engine with events keeps them)."""
        time.sleep(timeout_s)

    def wait_for(self, expression, what, deadline_s=30, poll_s=0.05):
        """The value of expression once it is truthy; fails after deadline_s.
        An expression that throws (the page still loading) is not yet true."""
        deadline = time.monotonic() + deadline_s
        guarded = f'(() => {{ try {{ return {expression}; }} catch (error) {{ return null; }} }})()'
        while True:
            value = self.evaluate(guarded)
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f'timed out waiting for {what}')
            self.pump(poll_s)

    def centre(self, selector):
        """The middle of the element that `selector` finds, in the window."""
        box = self.evaluate('(() => { const b = document.querySelector(%s).getBoundingClientRect(); '
                            'return [b.x + b.width / 2, b.y + b.height / 2]; })()' % json.dumps(selector))
        return box[0], box[1]

    def click_on(self, selector):
        """A click of the mouse on the element that `selector` finds."""
        self.click(*self.centre(selector))

    def type_text(self, text, pause_s=0.02):
        for ch in text:
            self.press(ch)
            time.sleep(pause_s)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def start(engine, download_dir):
    """A browser of `engine` (chromium, firefox or webkit) with one page,
    1024 x 768, its downloads in download_dir."""
    if engine == 'chromium':
        from chromium import Browser
        browser = Browser(download_dir)
        browser.page('Emulation.setDeviceMetricsOverride', width=1024, height=768, deviceScaleFactor=1,
                     mobile=False)
        return browser
    if engine == 'firefox':
        from firefox import Firefox
        return Firefox(download_dir)
    if engine == 'webkit':
        from webkit import WebKit
        return WebKit()
    raise Failure(f'no such engine: {engine}')
