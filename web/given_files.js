// given_files.js — files from the user's disc given to the page: picked
// with the page's file picker or dropped onto the page. Each is written
// into the page's files, in the home folder under its own name, where the
// programs read it by that name (the viewer reads movies so); the C++ side
// is told (web_file_given in downloads.cpp), so that it is not handed back as
// a download. The names are shown as text, and only as text. "Open files"
// is a button that opens the picker, so that the keyboard reaches it too.
//
// A file is read a piece at a time into the one copy that the page keeps,
// which becomes the page's file once it is whole: it is never in the page's
// memory twice, and a file that cannot be read leaves nothing behind. One
// that is larger than a file of the page's may be (web_largest_file), or
// that the browser cannot read, is told on the line below the screen, and
// the others are given all the same.
var givenFiles = {
  names: [],
  piece: 1 << 20,

  // Why `file` is not given, or '' once it is.
  giveOne: async function (file) {
    var largest = _web_largest_file();
    if (file.size > largest)
      return 'it is ' + file.size + ' bytes, more than the ' + largest + ' that a file on the page may hold';
    var bytes;
    try {
      bytes = new Uint8Array(file.size);
      for (var at = 0; at < file.size; at += givenFiles.piece)
        bytes.set(new Uint8Array(await file.slice(at, at + givenFiles.piece).arrayBuffer()), at);
    } catch (error) {
      return 'the browser could not read it (' + (error.name || error) + ')';
    }
    var path = '/home/web_user/' + file.name;
    FS.writeFile(path, bytes, {canOwn: true});
    ccall('web_file_given', null, ['string'], [path]);
    return '';
  },

  give: async function (files) {
    var refused = [];
    for (var file of Array.from(files)) {
      var why;
      try {
        why = await givenFiles.giveOne(file);
      } catch (error) {
        why = error.name ? error.name + ': ' + error.message : String(error);
      }
      if (why) refused.push(file.name + ': not given to the page: ' + why);
      else if (givenFiles.names.indexOf(file.name) < 0) givenFiles.names.push(file.name);
    }
    var given = document.getElementById('files-given');
    given.textContent = givenFiles.names.length ? 'On the page: ' + givenFiles.names.join(', ') + '.' : '';
    // A long line scrolls, and the keyboard reaches it then.
    given.tabIndex = given.scrollHeight > given.clientHeight ? 0 : -1;
    if (refused.length) document.getElementById('told').textContent = refused.join('; ');
  },

  start: function () {
    var picker = document.getElementById('file-picker');
    document.getElementById('open-files').addEventListener('click', function () { picker.click(); });
    picker.addEventListener('change', function () {
      givenFiles.give(picker.files).finally(function () { picker.value = ''; });
    });
    // A drop of files, anywhere on the page; nothing else dropped is taken.
    var carriesFiles = function (event) { return event.dataTransfer && event.dataTransfer.types.includes('Files'); };
    document.addEventListener('dragover', function (event) {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', function () { document.body.classList.remove('dropping'); });
    document.addEventListener('drop', function (event) {
      document.body.classList.remove('dropping');
      if (!carriesFiles(event)) return;
      event.preventDefault();
      givenFiles.give(event.dataTransfer.files);
    });
  }
};

Module.preRun = Module.preRun || [];
Module.preRun.push(givenFiles.start);
