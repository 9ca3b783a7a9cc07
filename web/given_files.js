// given_files.js — files from the user's disc given to the page: picked
// with the page's file picker or dropped onto the page. Each is written
// into the page's files, in the home folder under its own name, where the
// programs read it by that name (the viewer reads movies so); the C++ side
// is told (web_file_given in downloads.cpp), so that it is not handed back as
// a download. The names are shown as text, and only as text. "Open files"
// is a button that opens the picker, so that the keyboard reaches it too.
var givenFiles = {
  names: [],

  give: async function (files) {
    for (var file of files) {
      var bytes = new Uint8Array(await file.arrayBuffer());
      var path = '/home/web_user/' + file.name;
      FS.writeFile(path, bytes);
      ccall('web_file_given', null, ['string'], [path]);
      if (givenFiles.names.indexOf(file.name) < 0) givenFiles.names.push(file.name);
    }
    document.getElementById('files-given').textContent =
      givenFiles.names.length ? 'On the page: ' + givenFiles.names.join(', ') + '.' : '';
  },

  start: function () {
    var picker = document.getElementById('file-picker');
    document.getElementById('open-files').addEventListener('click', function () { picker.click(); });
    picker.addEventListener('change', function () {
      givenFiles.give(picker.files).then(function () { picker.value = ''; });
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
