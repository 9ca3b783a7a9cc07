// page.js — the page's side of the browser host, on every page: the keys,
// the canvas, and the controls of a player that plays on it. The page of a
// session of programs adds its text screen, its typing and its downloads
// (session_page.js). Everything else is C++ (web/*.cpp, and the player's
// side of its controls in web/canvas_display.cpp); this file
// knows nothing of any program.
//
// The C++ side calls in through `page` (EM_JS functions in web/*.cpp).

var page = {
  // What the text screen has still to show, shown before the page waits
  // (session_page.js); a page without one has nothing to show.
  flush: function () {},

  // ---- Keys: each key pressed becomes the bytes a terminal sends for it,
  // queued for the programs. Ctrl and Cmd combinations stay the browser's
  // (copy, paste, reload), and so does Tab, which moves between the page's
  // controls; a control keeps the keys it takes itself: Enter and space
  // press a button, the arrows, Home, End and the page keys move a slider.
  keys: [],
  keyWaiter: null,
  encoder: new TextEncoder(),
  namedKeys: {
    Enter: '\n', Backspace: '\x7f', Escape: '\x1b',
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', Insert: '\x1b[2~', Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
    F1: '\x1bOP', F2: '\x1bOQ', F3: '\x1bOR', F4: '\x1bOS', F5: '\x1b[15~', F6: '\x1b[17~',
    F7: '\x1b[18~', F8: '\x1b[19~', F9: '\x1b[20~', F10: '\x1b[21~', F11: '\x1b[23~', F12: '\x1b[24~'
  },

  keyDown: function (event) {
    if (event.metaKey || (event.ctrlKey && !event.altKey) || event.isComposing) return;
    var key = event.key, target = event.target;
    if (target.localName === 'button' ? key === 'Enter' || key === ' '
        : target.type === 'range' && /^(Arrow|Home$|End$|Page)/.test(key)) return;
    if (page.playerKey(key)) return event.preventDefault();
    var sent = page.namedKeys[key];
    if (sent === undefined && [...key].length === 1) sent = key;
    if (sent === undefined) return;
    event.preventDefault();
    page.send(sent);
  },

  // The bytes of `text` queued as one key.
  send: function (text) {
    page.keys.push(page.encoder.encode(text));
    page.wakeKeyWaiter();
  },

  // The bytes of the next key, copied to `address` in the program's memory:
  // their count, 0 when no key is queued. Bytes past `capacity` stay queued
  // for the next take.
  takeKey: function (address, capacity) {
    if (!page.keys.length) return 0;
    var bytes = page.keys[0].subarray(0, capacity);
    HEAPU8.set(bytes, address);
    if (bytes.length < page.keys[0].length) page.keys[0] = page.keys[0].subarray(bytes.length);
    else page.keys.shift();
    return bytes.length;
  },

  wakeKeyWaiter: function () {
    if (!page.keyWaiter) return;
    var wake = page.keyWaiter;
    page.keyWaiter = null;
    wake();
  },

  // Resolves once a key is queued or a control asks for something, or after
  // timeoutMs when that is not -1. While the page is hidden the timeout
  // waits: a hidden page runs no timer and draws nothing, and the wait ends
  // when the page is shown again.
  keyTimer: null,
  keyTimeout: -1,
  waitForKey: function (timeoutMs) {
    page.flush();
    if (page.keys.length) return Promise.resolve();
    return new Promise(function (resolve) {
      function wake() {
        clearTimeout(page.keyTimer);
        page.keyTimer = null;
        if (page.keyWaiter === wake) page.keyWaiter = null;
        resolve();
      }
      page.keyWaiter = wake;
      page.keyTimeout = timeoutMs;
      page.keyTimer = timeoutMs >= 0 && !document.hidden ? setTimeout(wake, timeoutMs) : null;
    });
  },

  visibilityChanged: function () {
    if (!document.hidden) {
      if (page.keyTimeout >= 0) page.wakeKeyWaiter();
      return;
    }
    clearTimeout(page.keyTimer);
    page.keyTimer = null;
  },

  // ---- The canvas: the adapter's own pixels, shown at the screen's shape.
  openCanvas: function (width, height, shownHeight) {
    page.flush();
    var canvas = document.getElementById('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.style.aspectRatio = width + ' / ' + shownHeight;
    // The page's style fits the canvas into the window at this shape.
    canvas.parentNode.style.setProperty('--shape', width / shownHeight);
    var context = canvas.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    document.getElementById('screen').hidden = true;
    canvas.hidden = false;
    // An on-screen keyboard would cover the picture.
    var active = document.activeElement;
    if (active && active.localName === 'textarea') active.blur();
  },

  // width x height RGBA pixels at `address` in the program's memory.
  showCanvas: function (address, width, height) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, address, width * height * 4);
    document.getElementById('canvas').getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
  },

  closeCanvas: function () {
    document.getElementById('canvas').hidden = true;
    document.getElementById('screen').hidden = false;
    page.setCaption('');
    if (page.controls) page.controls.bar.hidden = page.controls.keys.hidden = true;
    if (document.fullscreenElement) document.exitFullscreen();
  },

  setCaption: function (text) { document.getElementById('caption').textContent = text; },

  // ---- The controls of a player on the canvas, below its caption: made
  // when a player first shows a frame, so that nothing of them comes before
  // the first picture, and hidden with the canvas. The buttons send the
  // player its own keys; the slider and the frame steps ask it for a frame,
  // which it shows paused. A tap or click on the picture is space. While
  // they are shown, f is full screen and ? the list of keys.
  controls: null,
  view: {},
  askedFrame: -1,

  ask: function (frame) {
    page.askedFrame = (frame + page.view.frames) % page.view.frames;
    page.wakeKeyWaiter();
  },

  takeAskedFrame: function () {
    var frame = page.askedFrame;
    page.askedFrame = -1;
    return frame;
  },

  makeControls: function () {
    var style = document.createElement('style');
    style.textContent =
      '#controls{display:flex;flex-wrap:wrap;gap:4px;margin:.5em 0 0}' +
      '#controls button{min-width:2.75em;min-height:2.75em;font:1em sans-serif;color:#ddd;background:#222;' +
      'border:1px solid #666;border-radius:4px}#play{width:6em}' +
      '#controls input{flex:1 1 6em;min-width:4em;min-height:2.75em;margin:0 .5em;accent-color:#aaa;touch-action:none}' +
      '#controls :focus-visible{outline:2px solid #fff;outline-offset:1px}' +
      '#controls :disabled{opacity:.4}' +
      '#controls[hidden],#keys[hidden]{display:none}' +
      '#keys{margin:.5em 0 0;padding:0;list-style:none;font:.9em ui-monospace,monospace;white-space:pre}' +
      '#spoken{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%)}';
    document.head.append(style);
    var bar = document.createElement('div');
    // `moving`: the controls that move the movie or pace it, which a still
    // has no use for.
    var c = page.controls = {bar: bar, keys: document.createElement('ul'), spoken: document.createElement('p'),
                             range: document.createElement('input'), moving: []};
    bar.id = 'controls';
    bar.setAttribute('role', 'group');
    bar.setAttribute('aria-label', 'Player');
    var button = function (name, text, press, moves) {
      var b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.title = name;
      b.setAttribute('aria-label', name);
      b.onclick = press;
      bar.append(b);
      if (moves) c.moving.push(b);
      return b;
    };
    var key = function (text) { return function () { page.send(text); }; };
    c.play = button('Pause', '', key(' '));
    c.play.id = 'play';
    button('First frame', '\u21e4', key('\x1b[H'), 1);
    button('Previous frame', '\u25c0\ufe0e', function () { page.ask(page.view.frame - 1); }, 1);
    button('Next frame', '\u25b6\ufe0e', function () { page.ask(page.view.frame + 1); }, 1);
    button('Last frame', '\u21e5', key('\x1b[F'), 1);
    var range = c.range;
    range.type = 'range';
    range.min = 0;
    range.setAttribute('aria-label', 'Frame');
    range.oninput = function () { page.ask(+range.value); };
    bar.append(range);
    c.moving.push(range);
    button('Slower', '\u2212', key('-'), 1);
    button('Faster', '+', key('+'), 1);
    if (document.fullscreenEnabled) c.fullscreen = button('Fullscreen', '\u2922', page.toggleFullscreen);
    c.keysButton = button('Keys', '?', page.toggleKeys);
    c.keys.id = 'keys';
    c.keys.hidden = true;
    c.keysButton.setAttribute('aria-expanded', 'false');
    c.spoken.id = 'spoken';
    c.spoken.setAttribute('role', 'status');
    document.getElementById('caption').after(bar, c.keys, c.spoken);
    document.getElementById('canvas').onclick = function () { if (!bar.hidden) page.send(' '); };
  },

  // What the player shows (canvas_display.cpp): the frame of the
  // whole movie, their count, how it plays (1: paused, 2: stopped, 4: a
  // still, 8: q stops it), the frame's name as the caption gives it and the
  // movie's.
  playerShown: function (frame, frames, flags, frameName, movieName) {
    if (!page.controls) page.makeControls();
    var c = page.controls, was = c.bar.hidden ? {} : page.view, paused = !!(flags & 1);
    page.view = {frame: frame, frames: frames, paused: paused, stopped: !!(flags & 2), stops: !!(flags & 8)};
    c.bar.hidden = false;
    c.play.title = paused ? 'Play' : 'Pause';
    c.play.textContent = (paused ? '\u25b6\ufe0e ' : '\u275a\u275a ') + c.play.title;
    c.play.setAttribute('aria-label', c.play.title);
    c.range.max = frames - 1;
    if (page.askedFrame < 0) c.range.value = frame;
    c.range.setAttribute('aria-valuetext', frameName);
    // A still has no other frame, speed or pause: once stopped, it is
    // played (shown) again.
    for (var control of c.moving) control.disabled = !!(flags & 4);
    c.play.disabled = !!(flags & 4) && !(flags & 2);
    document.getElementById('canvas').setAttribute('aria-label', ('The movie ' + movieName).trim());
    // Heard: how it plays when that changes, and the frame when it is
    // stepped; never the frames as they play.
    var heard = page.view.stopped ? (was.stopped ? '' : 'Stopped') : !paused ? (was.paused === false ? '' : 'Playing')
      : was.paused ? (frame === was.frame ? '' : frameName) : 'Paused, ' + frameName;
    if (heard) c.spoken.textContent = heard;
  },

  // The keys of the page itself while a player is shown; true when taken.
  playerKey: function (key) {
    var c = page.controls;
    if (!c || c.bar.hidden) return false;
    if (key === 'f' && c.fullscreen) page.toggleFullscreen();
    else if (key === '?') page.toggleKeys();
    else if (key === 'Escape' && !c.keys.hidden) page.toggleKeys();
    else return false;
    return true;
  },

  toggleFullscreen: function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.querySelector('main').requestFullscreen().catch(function () {});
  },

  // Every key of the player, and the page's own.
  toggleKeys: function () {
    var c = page.controls, list = c.keys;
    list.hidden = !list.hidden;
    c.keysButton.setAttribute('aria-expanded', !list.hidden);
    list.replaceChildren();
    [['space, a tap on the picture', 'pause, and play on'],
     ['\u2190 \u2192 (or , .)', 'one frame back or on, while paused'],
     ['+ -', 'faster, slower (1 to 100 frames a second)'],
     ['Home, End', 'the first, the last frame'],
     ['q, Escape', page.view.stops ? 'stop; space plays the movie again' : 'quit'],
     ['f', c.fullscreen ? 'full screen, and back' : ''],
     ['?', 'these keys; Escape closes them']].forEach(function (line) {
      if (!line[1]) return;
      var item = document.createElement('li');
      item.textContent = line[0].padEnd(29) + line[1];
      list.append(item);
    });
  }
};

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  document.addEventListener('keydown', page.keyDown);
  document.addEventListener('visibilitychange', page.visibilityChanged);
});
