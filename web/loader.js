// loader.js — the start of a packed page (pack_page.js). The program's
// WebAssembly and script stand in script elements of their own (the parts
// page-wasm and page-script), deflated and written as windows-1252 text:
// each byte a character, but for NUL, carriage return, '<' and '=', which
// are written as '=' and the byte with bit 6 flipped (kinevue/html_packing.h,
// which packs the movie of a viewer's page the same way). A part is every
// script element of its name (data-part), in order: a long one (a viewer's
// movie) stands in several, as a browser's parser may copy an element's text
// again for each piece of it that it reads. The loader inflates them with the
// browser's DecompressionStream and runs the script on the WebAssembly;
// packedStream(name) gives the bytes of any part as they are inflated, and
// unpackPage(name) all of them at once.
//
// What stands between the page and its program's first output is all on the
// page's one thread, so nothing waits that need not: every part is begun at
// once (the program's own too: a viewer's movie is inflated as far as its
// stream holds while the WebAssembly is compiled), the WebAssembly is
// compiled while the script is inflated and run, and the script instantiates
// the compiled module (instantiateWasm). A part is read an element at a
// time, as far as it is asked for, and each element is let go once read: a
// long movie is never whole in the page's memory as text and as bytes at
// once. packedStream(name) gives a part's one stream.
var packedStream = (function () {
  // windows-1252's characters for the bytes 0x80 to 0x9F.
  var high = '\u20ac\x81\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\x8d\u017d\x8f' +
             '\x90\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\x9d\u017e\u0178';
  function bytesOf(text) {
    var bytes = new Uint8Array(text.length), size = 0;
    for (var i = 0; i < text.length; ++i) {
      var code = text.charCodeAt(i);
      if (code > 0xFF) code = 0x80 + high.indexOf(text[i]);
      bytes[size++] = code === 0x3D ? text.charCodeAt(++i) ^ 0x40 : code;
    }
    return bytes.subarray(0, size);
  }
  var streams = {};
  return function (name) {
    if (streams[name]) return streams[name];
    var pieces = document.querySelectorAll('script[data-part="' + name + '"]'), next = 0;
    return streams[name] = new ReadableStream({
      pull: function (controller) {
        if (next === pieces.length) return controller.close();
        var piece = pieces[next++];
        controller.enqueue(bytesOf(piece.textContent));
        piece.remove();
      }
    }).pipeThrough(new DecompressionStream('deflate'));
  };
})();

function unpackPage(name) { return new Response(packedStream(name)).arrayBuffer(); }

(async function () {
  function failed(error) {
    var screen = document.getElementById('screen');
    screen.textContent = 'This browser cannot run this page: ' + error;
    screen.hidden = false;
  }
  try {
    var compiled = unpackPage('page-wasm').then(function (wasm) { return WebAssembly.compile(wasm); });
    var script = unpackPage('page-script');
    document.querySelectorAll('script[data-part]').forEach(function (part) { packedStream(part.dataset.part); });
    window.Module = {
      instantiateWasm: function (imports, receive) {
        compiled.then(function (module) { return WebAssembly.instantiate(module, imports); })
          .then(function (instance) { receive(instance); }, failed);
        return {};
      }
    };
    (0, eval)(new TextDecoder().decode(await script));
  } catch (error) {
    failed(error);
  }
})();
