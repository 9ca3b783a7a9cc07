"""Headless Chromium driven through the DevTools protocol, for the page's
tests and benchmark: one browser with a fresh profile, one page, key presses
as a person types them, touches and an on-screen keyboard's text, downloads
saved to a folder.

Uses Debian's python3-websocket; run with /usr/bin/python3."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import websocket

from driver import Driver, Failure  # noqa: F401 (Failure: for the tests that import it from here)


# The key event fields of the keys a test types by name; any other key is a
# character and is typed as itself.
NAMED_KEYS = {
    'Enter': ('Enter', 13, '\r'),
    'Backspace': ('Backspace', 8, ''),
    'Escape': ('Escape', 27, ''),
    'Tab': ('Tab', 9, ''),
    'ArrowLeft': ('ArrowLeft', 37, ''),
    'ArrowRight': ('ArrowRight', 39, ''),
    'Home': ('Home', 36, ''),
    'End': ('End', 35, ''),
    ' ': (' ', 32, ' '),
}


class Browser(Driver):
    """A headless Chromium with one page attached; use as a context manager."""

    def __init__(self, download_dir=None):
        self.profile = tempfile.mkdtemp(prefix='wavemovie-chromium-')
        args = ['chromium', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--user-data-dir=' + self.profile, '--remote-debugging-port=0', 'about:blank']
        if os.geteuid() == 0:
            # Chromium's sandbox refuses to run as root.
            args.insert(1, '--no-sandbox')
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.socket = None
        self.download_dir = download_dir
        self.next_id = 0
        self.events = []
        try:
            self.socket = websocket.create_connection(self._devtools_url(), timeout=60,
                                                      suppress_origin=True)
            target = self.call('Target.createTarget', url='about:blank')['targetId']
            self.session = self.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId']
            if download_dir:
                self.call('Browser.setDownloadBehavior', behavior='allowAndName',
                          downloadPath=download_dir, eventsEnabled=True)
            self.page('Page.enable')
            self.page('Runtime.enable')
        except BaseException:
            self.close()
            raise

    def _devtools_url(self, deadline_s=30):
        deadline = time.monotonic() + deadline_s
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            found = re.search(r'DevTools listening on (ws://\S+)', line)
            if found:
                # What it writes from then on is read and dropped: a full
                # pipe would stop the browser.
                threading.Thread(target=self.process.stderr.read, daemon=True).start()
                return found.group(1)
        raise Failure('chromium did not start its DevTools server')

    def close(self):
        if self.socket:
            self.socket.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- The protocol: commands wait for their answer; events are kept.
    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise Failure(f'{method}: {reply["error"]}')
                return reply.get('result', {})
            if 'method' in reply:
                self.events.append(reply)

    def page(self, method, **params):
        return self.call(method, session=self.session, **params)

    def pump(self, timeout_s):
        """Keeps the events that arrive within timeout_s."""
        self.socket.settimeout(timeout_s)
        try:
            while True:
                reply = json.loads(self.socket.recv())
                if 'method' in reply:
                    self.events.append(reply)
        except websocket.WebSocketTimeoutException:
            pass
        finally:
            self.socket.settimeout(60)

    def wait_for_event(self, method, deadline_s=30):
        """The parameters of the next event `method`, kept or to come."""
        deadline = time.monotonic() + deadline_s
        while time.monotonic() < deadline:
            found = self.take_events(method)
            if found:
                return found[0]
            self.pump(0.05)
        raise Failure(f'no {method}')

    def take_events(self, method):
        found = [e['params'] for e in self.events if e['method'] == method]
        self.events = [e for e in self.events if e['method'] != method]
        return found

    # ---- The page.
    def open(self, url):
        self.page('Page.navigate', url=url)

    def evaluate(self, expression):
        result = self.page('Runtime.evaluate', expression=expression, returnByValue=True, awaitPromise=True)
        if 'exceptionDetails' in result:
            raise Failure(f'{expression}: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def press(self, key):
        """One key pressed and let go, as a person types it."""
        if key in NAMED_KEYS:
            name, code, text = NAMED_KEYS[key]
        else:
            name, code, text = key, ord(key.upper()) if key.isalnum() and key.isascii() else 0, key
        down = {'type': 'keyDown' if text else 'rawKeyDown', 'key': name, 'windowsVirtualKeyCode': code}
        if text:
            down['text'] = text
        self.page('Input.dispatchKeyEvent', **down)
        self.page('Input.dispatchKeyEvent', type='keyUp', key=name, windowsVirtualKeyCode=code)

    def click(self, x, y):
        """The mouse's left button pressed and let go at (x, y) of the window."""
        for kind in ('mouseMoved', 'mousePressed', 'mouseReleased'):
            self.page('Input.dispatchMouseEvent', type=kind, x=x, y=y, button='left' if kind != 'mouseMoved' else 'none',
                      clickCount=1 if kind != 'mouseMoved' else 0)

    # ---- A phone: a touch screen of width x height CSS pixels, touched at
    # points of the page; an on-screen keyboard's text, whole or composed.
    def phone(self, width, height):
        self.page('Emulation.setDeviceMetricsOverride', width=width, height=height, deviceScaleFactor=2, mobile=True,
                  screenOrientation={'type': 'portraitPrimary' if height > width else 'landscapePrimary',
                                     'angle': 0 if height > width else 90})
        self.page('Emulation.setTouchEmulationEnabled', enabled=True, maxTouchPoints=5)

    def tap(self, x, y):
        """A finger down and up at (x, y) of the page's window."""
        self.touch('touchStart', x, y)
        self.touch('touchEnd')

    def touch(self, kind, x=None, y=None):
        """A finger down, moved or lifted (touchStart, touchMove, touchEnd);
        each touch a new finger."""
        if kind == 'touchStart':
            self.finger = getattr(self, 'finger', 0) + 1
        points = [] if kind == 'touchEnd' else [{'x': x, 'y': y, 'id': self.finger}]
        self.page('Input.dispatchTouchEvent', type=kind, touchPoints=points)

    def tap_on(self, selector):
        self.tap(*self.centre(selector))

    def insert_text(self, text):
        """Text that an on-screen keyboard enters, with no key events."""
        self.page('Input.insertText', text=text)

    def compose(self, text):
        """A composition of an input method, as it stands; insert_text ends it."""
        self.page('Input.imeSetComposition', text=text, selectionStart=len(text), selectionEnd=len(text))

    def paste(self, text):
        """Text pasted from the clipboard: the paste event that Ctrl-V gives."""
        self.evaluate("(() => { const data = new DataTransfer(); data.setData('text/plain', %s); "
                      "document.dispatchEvent(new ClipboardEvent('paste', "
                      "{clipboardData: data, bubbles: true, cancelable: true})); })()" % json.dumps(text))

    def set_files(self, selector, paths):
        """The files at `paths` picked with the file input that `selector` finds."""
        document = self.page('DOM.getDocument')
        picker = self.page('DOM.querySelector', nodeId=document['root']['nodeId'], selector=selector)['nodeId']
        self.page('DOM.setFileInputFiles', nodeId=picker, files=[str(p) for p in paths])

    def wait_for_long_blobs(self):
        """Chromium keeps a Blob of more than 500 MiB only once it has worked
        out what it keeps, a few seconds after it starts: until then a
        larger one is broken (the page tells that, and makes no download).
        Waits until it keeps one, trying now and then: tries in quick
        succession keep it from ever doing so."""
        self.wait_for("(async () => { const parts = []; for (let i = 0; i < 520; ++i) "
                      "parts.push(new Uint8Array(1 << 20)); const blob = new Blob(parts); "
                      "try { await blob.slice(blob.size - 1).arrayBuffer(); return true; } "
                      "catch (error) { return false; } })()", 'Chromium keeping long blobs', 60, 2.5)

    def take_download(self, what, deadline_s=30):
        """The bytes and the name of the next download that completes; one
        cancelled fails."""
        saved, name = self.take_download_path(what, deadline_s)
        with open(os.path.join(self.download_dir, saved), 'rb') as download:
            return download.read(), name

    def take_download_path(self, what, deadline_s=30):
        """The file in the download folder that the next download to
        complete was saved as, and the name the page gave it; one cancelled
        fails."""
        begun = {}
        deadline = time.monotonic() + deadline_s
        while time.monotonic() < deadline:
            for started in self.take_events('Browser.downloadWillBegin'):
                begun[started['guid']] = started['suggestedFilename']
            for progress in self.take_events('Browser.downloadProgress'):
                if progress['guid'] not in begun:
                    continue
                if progress['state'] == 'completed':
                    return progress['guid'], begun[progress['guid']]
                if progress['state'] == 'canceled':
                    raise Failure(what + ': the download was cancelled')
            self.pump(0.1)
        raise Failure(what + ': no download')

    def screenshot(self, path, clip=None):
        params = {'format': 'png'}
        if clip:
            params['clip'] = dict(clip, scale=1)
        data = self.page('Page.captureScreenshot', **params)['data']
        with open(path, 'wb') as out:
            out.write(base64.b64decode(data))
