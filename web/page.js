// page.js — the page's side of the browser host: the text screen, the keys,
// the canvas and the downloads, and the loop that keeps the programs running.
// Everything else is C++ (web/*.cpp); this file knows nothing of any program.
//
// The C++ side calls in through `page` (EM_JS functions in web/*.cpp); the
// page calls out through the exported web_session().

var page = {
  columns: 80,
  rows: 25,

  // ---- The text screen: 80 x 25 cells of real text, written byte by byte
  // as a terminal is: UTF-8, line feed as a new line, carriage return,
  // backspace, tabs every eight columns, a line longer than the screen
  // continued on the next, the top line scrolled away at the bottom; of the
  // control sequences, those the line editor sends: CSI n C and CSI n D move
  // the cursor right and left, CSI K erases to the end of the line. Other
  // control characters and sequences show nothing.
  cells: [],
  row: 0,
  column: 0,
  pending: [],
  decoder: new TextDecoder('utf-8'),

  blankLine: function () { return new Array(page.columns).fill(' '); },

  clearScreen: function () {
    page.flush();
    page.cells = [];
    for (var r = 0; r < page.rows; ++r) page.cells.push(page.blankLine());
    page.row = 0;
    page.column = 0;
    page.render();
  },

  // One byte of the programs' output (stdout and stderr alike, as on a
  // terminal); drawn when the program next waits.
  put: function (byte) {
    if (byte === null || byte === 0) return;
    if (!page.pending.length) queueMicrotask(page.flush);
    page.pending.push(byte);
  },

  flush: function () {
    if (!page.pending.length) return;
    var text = page.decoder.decode(new Uint8Array(page.pending), {stream: true});
    page.pending = [];
    for (var ch of text) page.putCharacter(ch);
    page.render();
  },

  newLine: function () {
    page.column = 0;
    if (++page.row < page.rows) return;
    page.cells.shift();
    page.cells.push(page.blankLine());
    page.row = page.rows - 1;
  },

  putCharacter: function (ch) {
    if (page.sequence !== null) return page.controlSequence(ch);
    if (ch === '\x1b') { page.sequence = ''; return; }
    if (ch === '\n') return page.newLine();
    if (ch === '\r') { page.column = 0; return; }
    if (ch === '\b') { if (page.column > 0) --page.column; return; }
    if (ch === '\t') { page.column = Math.min(page.columns - 1, (page.column + 8) & ~7); return; }
    var code = ch.codePointAt(0);
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return;
    // The cursor waits past the last column until the next character.
    if (page.column === page.columns) page.newLine();
    page.cells[page.row][page.column++] = ch;
  },

  // The characters after an ESC: "[", parameters, then the final one.
  sequence: null,
  controlSequence: function (ch) {
    var code = ch.codePointAt(0);
    if (page.sequence === '') {
      page.sequence = ch === '[' ? '[' : null;
      return;
    }
    if (code >= 0x30 && code <= 0x3F && page.sequence.length < 16) { page.sequence += ch; return; }
    var count = Math.max(1, parseInt(page.sequence.slice(1), 10) || 1);
    page.sequence = null;
    var column = Math.min(page.column, page.columns - 1);
    if (ch === 'C') page.column = Math.min(page.columns - 1, column + count);
    else if (ch === 'D') page.column = Math.max(0, column - count);
    else if (ch === 'K') page.cells[page.row].fill(' ', page.column);
  },

  // Each row a line of its own text, the cursor a span around its cell.
  render: function () {
    var screen = document.getElementById('screen');
    while (screen.childNodes.length < page.rows) screen.appendChild(document.createElement('div'));
    for (var r = 0; r < page.rows; ++r) {
      var line = screen.childNodes[r];
      var text = page.cells[r].join('');
      if (r !== page.row) {
        if (line.childNodes.length !== 1 || line.firstChild.nodeType !== Node.TEXT_NODE || line.textContent !== text)
          line.textContent = text;
        continue;
      }
      var at = Math.min(page.column, page.columns - 1);
      var cursor = document.createElement('span');
      cursor.className = 'cursor';
      cursor.textContent = page.cells[r][at];
      line.replaceChildren(page.cells[r].slice(0, at).join(''), cursor, page.cells[r].slice(at + 1).join(''));
    }
    if (!page.firstText && page.cells.some(function (line) { return line.join('').trim(); })) {
      page.firstText = performance.now();
      document.body.dataset.firstText = page.firstText.toFixed(1);
    }
  },

  // ---- Keys: each key pressed becomes the bytes a terminal sends for it,
  // queued for the programs; Ctrl and Cmd combinations stay the browser's
  // (copy, paste, reload).
  keys: [],
  keyWaiter: null,
  namedKeys: {
    Enter: '\n', Backspace: '\x7f', Tab: '\t', Escape: '\x1b',
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', Insert: '\x1b[2~', Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
    F1: '\x1bOP', F2: '\x1bOQ', F3: '\x1bOR', F4: '\x1bOS', F5: '\x1b[15~', F6: '\x1b[17~',
    F7: '\x1b[18~', F8: '\x1b[19~', F9: '\x1b[20~', F10: '\x1b[21~', F11: '\x1b[23~', F12: '\x1b[24~'
  },

  keyDown: function (event) {
    if (event.metaKey || (event.ctrlKey && !event.altKey) || event.isComposing) return;
    var sent = page.namedKeys[event.key];
    if (sent === undefined && [...event.key].length === 1) sent = event.key;
    if (sent === undefined) return;
    event.preventDefault();
    page.keys.push(new TextEncoder().encode(sent));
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

  // A paste while a line prompt is open goes in whole, between the marks of
  // a terminal's bracketed paste; otherwise it stays the browser's.
  linePrompt: false,
  pasted: function (event) {
    if (!page.linePrompt) return;
    event.preventDefault();
    page.keys.push(new TextEncoder().encode('\x1b[200~' + event.clipboardData.getData('text/plain') + '\x1b[201~'));
    page.wakeKeyWaiter();
  },

  wakeKeyWaiter: function () {
    if (!page.keyWaiter) return;
    var wake = page.keyWaiter;
    page.keyWaiter = null;
    wake();
  },

  // Resolves once a key is queued, or after timeoutMs when that is not -1.
  waitForKey: function (timeoutMs) {
    page.flush();
    if (page.keys.length) return Promise.resolve();
    return new Promise(function (resolve) {
      var timer = timeoutMs >= 0 ? setTimeout(wake, timeoutMs) : null;
      function wake() {
        clearTimeout(timer);
        if (page.keyWaiter === wake) page.keyWaiter = null;
        resolve();
      }
      page.keyWaiter = wake;
    });
  },

  // ---- The canvas: the adapter's own pixels, shown at the screen's shape.
  openCanvas: function (width, height, shownHeight) {
    page.flush();
    var canvas = document.getElementById('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.style.aspectRatio = width + ' / ' + shownHeight;
    var context = canvas.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    document.getElementById('screen').hidden = true;
    canvas.hidden = false;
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
  },

  setCaption: function (text) { document.getElementById('caption').textContent = text; },

  // ---- Downloads: a file the program made, handed to the browser under its
  // name (which the browser may change to suit its own file system).
  download: function (name, address, size) {
    var blob = new Blob([HEAPU8.slice(address, address + size)], {type: 'application/octet-stream'});
    var link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
  },

  // ---- The session: web_session runs the programs for as long as the page
  // is open. A program that ends by exit() ends the call too: it is entered
  // again, and goes on after that program.
  run: async function () {
    for (;;) {
      var stack = stackSave();
      try {
        await ccall('web_session', null, [], [], {async: true});
        return;
      } catch (error) {
        if (!(error instanceof ExitStatus)) throw error;
        stackRestore(stack);
      }
    }
  }
};

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  // Both streams write on the text screen, as on a terminal.
  TTY.default_tty_ops.put_char = TTY.default_tty1_ops.put_char = function (tty, byte) { page.put(byte); };
  TTY.default_tty_ops.flush = TTY.default_tty1_ops.flush = function () { page.flush(); };
  page.clearScreen();
  document.addEventListener('keydown', page.keyDown);
  document.addEventListener('paste', page.pasted);
});
Module.postRun = Module.postRun || [];
Module.postRun.push(function () { setTimeout(page.run, 0); });
