"""WebKitGTK's MiniBrowser driven through WebKitWebDriver (W3C WebDriver over
HTTP), under an X server of its own (Xvfb): one page, key presses as a
person types them, and the files that the page hands to the browser, read
from the Blob it makes a URL of (the driver cannot see downloads).

Run with /usr/bin/python3."""

import base64
import glob
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from driver import WEBDRIVER_KEYS, Driver, Failure

# The MiniBrowser of Debian's libwebkit2gtk-4.1-0, in its library folder.
MINIBROWSERS = glob.glob('/usr/lib/*/webkit2gtk-4.1/MiniBrowser')

# Keeps each file that the page hands to the browser (a Blob behind an
# <a download> clicked by script) in window.handedFiles, as its name and its
# bytes in base64, in place of the download.
CATCH_DOWNLOADS = """(() => {
  if (window.handedFiles) return true;
  window.handedFiles = [];
  const blobs = new Map(), make = URL.createObjectURL;
  URL.createObjectURL = object => { const url = make.call(URL, object); blobs.set(url, object); return url; };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    const blob = blobs.get(this.href);
    if (!this.download || !blob) return click.call(this);
    const name = this.download;
    handedFiles.push(blob.arrayBuffer().then(bytes => {
      let text = '';
      const all = new Uint8Array(bytes);
      for (let i = 0; i < all.length; i += 8192) text += String.fromCharCode(...all.subarray(i, i + 8192));
      return {name, bytes: btoa(text)};
    }));
  };
  return true;
})()"""


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


class WebKit(Driver):
    def __init__(self):
        self.home = tempfile.mkdtemp(prefix='wavemovie-webkit-')
        self.server = self.driver = None
        self.session = None
        self.taken = 0
        try:
            display = self._start_x()
            env = dict(os.environ, DISPLAY=display, HOME=self.home, XDG_CACHE_HOME=self.home,
                       XDG_DATA_HOME=self.home, XDG_CONFIG_HOME=self.home)
            env.pop('WAYLAND_DISPLAY', None)
            # The driver takes the port it is given: a free one, tried again
            # should another process take it first.
            for _ in range(5):
                self.base = f'http://127.0.0.1:{free_port()}'
                self.driver = subprocess.Popen(['WebKitWebDriver', '--port=' + self.base.rsplit(':', 1)[1]],
                                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
                if self._driver_ready():
                    break
                self._stop(self.driver)
            else:
                raise Failure('WebKitWebDriver did not start')
            if not MINIBROWSERS:
                raise Failure('no MiniBrowser (Debian: libwebkit2gtk-4.1-0)')
            capabilities = {'browserName': 'MiniBrowser',
                            'webkitgtk:browserOptions': {'binary': MINIBROWSERS[0], 'args': ['--automation']}}
            self.session = '/session/' + self.request('POST', '/session', {
                'capabilities': {'alwaysMatch': capabilities}})['sessionId']
            self.request('POST', self.session + '/window/rect', {'width': 1024, 'height': 768})
        except BaseException:
            self.close()
            raise

    def _start_x(self):
        """An X server of its own; -displayfd says which display it took."""
        read, write = os.pipe()
        self.server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24',
                                        '-nolisten', 'tcp'], pass_fds=(write,), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b''
        with os.fdopen(read, 'rb') as told:
            while not number.endswith(b'\n'):
                got = told.read(1)
                if not got:
                    raise Failure('Xvfb did not start')
                number += got
        return ':' + number.decode().strip()

    def _driver_ready(self, deadline_s=30):
        deadline = time.monotonic() + deadline_s
        while time.monotonic() < deadline and self.driver.poll() is None:
            try:
                if self.request('GET', '/status').get('ready'):
                    return True
            except (OSError, Failure):
                pass
            time.sleep(0.1)
        return False

    @staticmethod
    def _stop(process):
        if process and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def close(self):
        if self.session:
            try:
                self.request('DELETE', self.session)
            except (OSError, Failure):
                pass
        self._stop(self.driver)
        self._stop(self.server)
        shutil.rmtree(self.home, ignore_errors=True)

    # ---- The protocol.
    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request, timeout=120) as reply:
                return json.loads(reply.read())['value']
        except urllib.error.HTTPError as error:
            raise Failure(f'{method} {path}: {error.read().decode(errors="replace")}') from None

    # ---- The page.
    def open(self, url):
        self.request('POST', self.session + '/url', {'url': url})
        self.taken = 0
        self.evaluate(CATCH_DOWNLOADS)

    def evaluate(self, expression):
        """The value of expression (awaited), through JSON."""
        script = ('const done = arguments[arguments.length - 1]; '
                  f'(async () => JSON.stringify(await ({expression})))()'
                  '.then(done, error => done(JSON.stringify({thrown: String(error)})));')
        text = self.request('POST', self.session + '/execute/async', {'script': script, 'args': []})
        value = json.loads(text) if text is not None else None
        if isinstance(value, dict) and set(value) == {'thrown'}:
            raise Failure(f'{expression}: {value["thrown"]}')
        return value

    def press(self, key):
        value = WEBDRIVER_KEYS.get(key, key)
        self.request('POST', self.session + '/actions', {'actions': [
            {'type': 'key', 'id': 'keyboard', 'actions': [{'type': 'keyDown', 'value': value},
                                                          {'type': 'keyUp', 'value': value}]}]})

    def click(self, x, y):
        self.request('POST', self.session + '/actions', {'actions': [
            {'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
             'actions': [{'type': 'pointerMove', 'x': int(x), 'y': int(y)},
                         {'type': 'pointerDown', 'button': 0}, {'type': 'pointerUp', 'button': 0}]}]})

    def set_files(self, selector, paths):
        """The files at `paths` picked with the file input that `selector`
        finds: typed into it, one a line, as WebDriver gives files."""
        element = self.request('POST', self.session + '/element', {'using': 'css selector', 'value': selector})
        self.request('POST', f'{self.session}/element/{next(iter(element.values()))}/value',
                     {'text': '\n'.join(str(p) for p in paths)})

    def screenshot(self, path):
        with open(path, 'wb') as out:
            out.write(base64.b64decode(self.request('GET', self.session + '/screenshot')))

    def take_download(self, what, deadline_s=30):
        """The bytes and the name of the next file the page handed over."""
        self.wait_for(f'window.handedFiles.length > {self.taken}', what + ': a file handed to the browser',
                      deadline_s)
        given = self.evaluate(f'window.handedFiles[{self.taken}]')
        self.taken += 1
        return base64.b64decode(given['bytes']), given['name']
