"""Headless firefox-esr driven through WebDriver BiDi, its own remote agent
(no geckodriver): a fresh profile whose downloads go to a folder, one page,
key presses as a person types them.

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

from driver import WEBDRIVER_KEYS, Driver, Failure

# Downloads saved to the folder at once, without asking.
PREFERENCES = '''
user_pref("browser.download.dir", {folder});
user_pref("browser.download.folderList", 2);
user_pref("browser.download.useDownloadDir", true);
user_pref("browser.download.always_ask_before_handling_new_types", false);
user_pref("browser.download.start_downloads_in_tmp_dir", false);
user_pref("browser.download.panel.shown", true);
'''


class Firefox(Driver):
    def __init__(self, download_dir):
        self.profile = tempfile.mkdtemp(prefix='wavemovie-firefox-')
        self.download_dir = download_dir
        self.taken = set()
        with open(os.path.join(self.profile, 'user.js'), 'w') as prefs:
            prefs.write(PREFERENCES.format(folder=json.dumps(download_dir)))
        # Port 0: the agent takes a free port and says which.
        self.process = subprocess.Popen(
            ['firefox-esr', '--headless', '--no-remote', '--profile', self.profile, '--remote-debugging-port=0',
             'about:blank'], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.socket = None
        self.next_id = 0
        try:
            self.socket = websocket.create_connection(self._agent_url() + '/session', timeout=60,
                                                      suppress_origin=True)
            self.call('session.new', capabilities={})
            self.context = self.call('browsingContext.getTree')['contexts'][0]['context']
            self.call('browsingContext.setViewport', context=self.context, viewport={'width': 1024, 'height': 768})
        except BaseException:
            self.close()
            raise

    def _agent_url(self, deadline_s=60):
        deadline = time.monotonic() + deadline_s
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            found = re.search(r'WebDriver BiDi listening on (ws://\S+)', line)
            if found:
                # The rest of what it says is read and let go, so that it
                # never waits on a full pipe.
                threading.Thread(target=self.process.stderr.read, daemon=True).start()
                return found.group(1)
        raise Failure('firefox-esr did not start its WebDriver BiDi agent')

    def close(self):
        if self.socket:
            try:
                self.call('session.end')
            except Exception:
                pass
            self.socket.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- The protocol: commands wait for their answer; events are let go.
    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({'id': self.next_id, 'method': method, 'params': params}))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get('id') == self.next_id:
                if reply.get('type') == 'error':
                    raise Failure(f'{method}: {reply.get("error")}: {reply.get("message")}')
                return reply.get('result', {})

    # ---- The page.
    def open(self, url):
        self.call('browsingContext.navigate', context=self.context, url=url, wait='complete')

    def evaluate(self, expression):
        """The value of expression (awaited), through JSON."""
        reply = self.call('script.evaluate', expression=f'(async () => JSON.stringify(await ({expression})))()',
                          target={'context': self.context}, awaitPromise=True)
        if reply['type'] != 'success':
            raise Failure(f'{expression}: {reply.get("exceptionDetails", {}).get("text")}')
        value = reply['result']
        return json.loads(value['value']) if value['type'] == 'string' else None

    def press(self, key):
        value = WEBDRIVER_KEYS.get(key, key)
        self.call('input.performActions', context=self.context, actions=[
            {'type': 'key', 'id': 'keyboard', 'actions': [{'type': 'keyDown', 'value': value},
                                                          {'type': 'keyUp', 'value': value}]}])

    def click(self, x, y):
        self.call('input.performActions', context=self.context, actions=[
            {'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
             'actions': [{'type': 'pointerMove', 'x': int(x), 'y': int(y)},
                         {'type': 'pointerDown', 'button': 0}, {'type': 'pointerUp', 'button': 0}]}])

    def set_files(self, selector, paths):
        """The files at `paths` picked with the file input that `selector` finds."""
        found = self.call('script.evaluate', expression=f'document.querySelector({json.dumps(selector)})',
                          target={'context': self.context}, awaitPromise=False)
        self.call('input.setFiles', context=self.context, element={'sharedId': found['result']['sharedId']},
                  files=[str(p) for p in paths])

    def screenshot(self, path):
        data = self.call('browsingContext.captureScreenshot', context=self.context)['data']
        with open(path, 'wb') as out:
            out.write(base64.b64decode(data))

    def take_download(self, what, deadline_s=30):
        """The bytes and the name of the next download that the browser has
        finished saving. The browser saves into a .part file of a name of
        its own, makes the download's name as an empty file just before the
        end, then moves the .part file over it: a file is taken once no .part
        file is there and it has stood at one size for a few looks (an empty
        one for a second)."""
        deadline = time.monotonic() + deadline_s
        seen = {}  # name: (size, looks at that size)
        while time.monotonic() < deadline:
            names = set(os.listdir(self.download_dir))
            if any(name.endswith('.part') for name in names):
                seen.clear()
                names = set()
            for name in sorted(names - self.taken):
                try:
                    size = os.stat(os.path.join(self.download_dir, name)).st_size
                except FileNotFoundError:
                    continue
                looks = seen[name][1] + 1 if name in seen and seen[name][0] == size else 1
                seen[name] = (size, looks)
                if looks < (3 if size > 0 else 10):
                    continue
                self.taken.add(name)
                with open(os.path.join(self.download_dir, name), 'rb') as saved:
                    return saved.read(), name
            time.sleep(0.1)
        raise Failure(what + ': no download')
