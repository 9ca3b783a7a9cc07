// session_page.js — the page of a session of programs (shell.html), after
// page.js: its text screen, typing on it with or without a hardware
// keyboard, the files the programs hand to the browser, and the loop that
// keeps the programs running (web/session.cpp).
//
// The C++ side calls in through `page`; the page calls out through the
// exported web_session().

Object.assign(page, {
  columns: 80,
  rows: 25,

  // ---- The text screen: 80 x 25 cells of real text, written byte by byte
  // as a terminal is: UTF-8, line feed as a new line, carriage return,
  // backspace, tabs every eight columns, a line longer than the screen
  // continued on the next (the cursor waiting past the last column until
  // the next character comes), the top line scrolled away at the bottom; of
  // the control sequences, those the line editor sends: CSI n A, B, C and D
  // move the cursor up, down, right and left, CSI row ; column H puts it
  // there, CSI K erases to the end of the line and CSI J to the end of the
  // screen. Other control characters and sequences show nothing.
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
    var numbers = page.sequence.slice(1).split(';').map(function (n) { return parseInt(n, 10) || 1; });
    var count = numbers[0];
    page.sequence = null;
    var column = Math.min(page.column, page.columns - 1);
    if (ch === 'A') page.row = Math.max(0, page.row - count);
    else if (ch === 'B') page.row = Math.min(page.rows - 1, page.row + count);
    else if (ch === 'C') page.column = Math.min(page.columns - 1, column + count);
    else if (ch === 'D') page.column = Math.max(0, column - count);
    else if (ch === 'H') {
      page.row = Math.min(page.rows, count) - 1;
      page.column = Math.min(page.columns, numbers.length > 1 ? numbers[1] : 1) - 1;
    } else if (ch === 'K') page.cells[page.row].fill(' ', column);
    else if (ch === 'J') {
      page.cells[page.row].fill(' ', column);
      for (var r = page.row + 1; r < page.rows; ++r) page.cells[r] = page.blankLine();
    }
    // A move ends the wait past the last column, as on a terminal.
    if (ch === 'A' || ch === 'B') page.column = column;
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
    // The typing field stands on the cursor's row, so that a phone keeps it
    // in view above its keyboard.
    page.field.style.top = 'calc(var(--font) * ' + 1.25 * page.row + ')';
    if (document.activeElement === page.field) page.keepCursorInView();
  },

  // The cursor in view while typing: sideways on a screen narrower than the
  // 80 columns, and above an on-screen keyboard, which covers the bottom of
  // the window (the visual viewport ends above it).
  keepCursorInView: function () {
    var cursor = document.querySelector('#screen .cursor');
    if (!cursor) return;
    cursor.scrollIntoView({block: 'nearest', inline: 'nearest'});
    var shown = window.visualViewport;
    if (!shown) return;
    var box = cursor.getBoundingClientRect(), bottom = shown.offsetTop + shown.height;
    if (box.bottom > bottom) window.scrollBy(0, box.bottom - bottom + box.height);
    else if (box.top < shown.offsetTop) window.scrollBy(0, box.top - shown.offsetTop - box.height);
  },

  // ---- Typing without a hardware keyboard: a tap on the text screen
  // focuses a text field that stands hidden on it, and a phone raises its
  // on-screen keyboard for it. What that keyboard enters, key by key or a
  // word at a time (a composition, taken once, when it ends), reaches the
  // programs as the bytes of the same keys typed; Backspace and Enter as
  // theirs. The field is empty but for a composition in progress. A
  // hardware keyboard's keys are taken as keys (page.keyDown), with or
  // without the field.
  field: null,
  composing: false,

  // No ESC is typed so: it would start the bytes of a key that was not
  // pressed.
  takeTyped: function () {
    var text = page.field.value;
    page.field.value = '';
    for (var ch of text) if (ch !== '\x1b') page.send(ch);
  },

  typedInput: function (event) {
    if (page.composing) return;
    var type = event.inputType;
    if (type === 'deleteContentBackward') page.send('\x7f');
    // A paste is taken where a name is asked for (page.pasted takes the
    // clipboard's, this an on-screen keyboard's that comes with no paste
    // event), and else dropped, as a terminal's paste is outside a prompt.
    else if (type === 'insertFromPaste' && page.linePrompt)
      page.sendPaste(event.dataTransfer ? event.dataTransfer.getData('text/plain') : event.data || '');
    else if (!/^insertFrom/.test(type)) return;
    event.preventDefault();
  },

  startTyping: function () {
    var field = page.field = document.getElementById('keyboard');
    document.getElementById('screen-box').addEventListener('click', function () {
      if (getSelection().isCollapsed) field.focus();
    });
    field.addEventListener('beforeinput', page.typedInput);
    field.addEventListener('input', function () { if (!page.composing) page.takeTyped(); });
    field.addEventListener('compositionstart', function () { page.composing = true; });
    field.addEventListener('compositionend', function () {
      page.composing = false;
      page.takeTyped();
    });
    if (window.visualViewport) visualViewport.addEventListener('resize', function () {
      if (document.activeElement === field) page.keepCursorInView();
    });
    // The row of keys a phone lacks: each button is its key. Pressed, it
    // leaves the focus where it was, and an on-screen keyboard stays up.
    var row = document.getElementById('key-row');
    row.addEventListener('mousedown', function (event) { event.preventDefault(); });
    row.addEventListener('click', function (event) {
      var key = event.target.closest('button');
      if (key) page.send(page.namedKeys[key.dataset.key] || key.dataset.key);
    });
  },

  // A paste while a line prompt is open goes in whole, between the marks of
  // a terminal's bracketed paste; otherwise it stays the browser's. Every
  // ESC is taken out of the text first: one that the text held could end
  // the paste early (ESC [ 2 0 1 ~) and have the rest typed as keys.
  linePrompt: false,
  pasted: function (event) {
    if (!page.linePrompt) return;
    event.preventDefault();
    page.sendPaste(event.clipboardData.getData('text/plain'));
  },
  sendPaste: function (text) { page.send('\x1b[200~' + text.replace(/\x1b/g, '') + '\x1b[201~'); },

  // ---- Downloads: a file the program made, handed to the browser under its
  // name (which the browser may change to suit its own file system), and
  // told on the line below the screen. The file at `path` among the page's
  // files is read into the download a piece at a time, each piece added to
  // the Blob made so far (which keeps what it has, not a copy of it, and
  // copies the piece's bytes, so that one piece's memory serves them all):
  // the page never holds a second copy of the file, nor any of it in the
  // program's memory. A Blob that the browser could not keep (a browser
  // keeps blobs up to a bound of its own: Chromium 500 MiB in its first
  // seconds) reads as an error, and is told rather than downloaded.
  downloadPiece: 1 << 20,
  download: function (name, path) {
    var told = document.getElementById('told'), blob = new Blob([]), size = 0;
    var failed = function (error) { told.textContent = name + ": not given to the browser's downloads: " + error; };
    try {
      var file = FS.open(path, 'r'), piece = new Uint8Array(page.downloadPiece);
      try {
        for (var got = 1; got;) {
          got = FS.read(file, piece, 0, piece.length);
          blob = new Blob([blob, piece.subarray(0, got)], {type: 'application/octet-stream'});
          size += got;
        }
      } finally {
        FS.close(file);
      }
    } catch (error) {
      return failed(error);
    }
    blob.slice(Math.max(0, size - 1)).arrayBuffer().then(function () {
      var link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
      told.textContent = name + ': ' + size + " bytes, given to the browser's downloads";
    }, failed);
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
});

Module.preRun.push(function () {
  // Both streams write on the text screen, as on a terminal.
  TTY.default_tty_ops.put_char = TTY.default_tty1_ops.put_char = function (tty, byte) { page.put(byte); };
  TTY.default_tty_ops.flush = TTY.default_tty1_ops.flush = function () { page.flush(); };
  page.startTyping();
  page.clearScreen();
  document.addEventListener('paste', page.pasted);
});
Module.postRun = Module.postRun || [];
Module.postRun.push(function () { setTimeout(page.run, 0); });
