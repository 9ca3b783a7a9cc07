// loader.js — the start of a packed page (pack_page.js). The program's
// WebAssembly and script stand in script elements of their own (page-wasm,
// page-script), deflated and written as windows-1252 text: each byte a
// character, but for NUL, carriage return, '<' and '=', which are written
// as '=' and the byte with bit 6 flipped (kinevue/html_packing.h, which
// packs the movie of a viewer's page the same way). The loader inflates
// them with the browser's DecompressionStream and runs the script on the
// WebAssembly; unpackPage() is there for the program's own packed parts.
var unpackPage = function (id) {
  // windows-1252's characters for the bytes 0x80 to 0x9F.
  var high = '\u20ac\x81\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\x8d\u017d\x8f' +
             '\x90\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\x9d\u017e\u0178';
  var text = document.getElementById(id).textContent, bytes = new Uint8Array(text.length), size = 0;
  for (var i = 0; i < text.length; ++i) {
    var code = text.charCodeAt(i);
    if (code > 0xFF) code = 0x80 + high.indexOf(text[i]);
    bytes[size++] = code === 0x3D ? text.charCodeAt(++i) ^ 0x40 : code;
  }
  var stream = new Blob([bytes.subarray(0, size)]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Response(stream).arrayBuffer();
};

(async function () {
  try {
    var parts = await Promise.all([unpackPage('page-wasm'), unpackPage('page-script')]);
    window.Module = {wasmBinary: parts[0]};
    (0, eval)(new TextDecoder().decode(parts[1]));
  } catch (error) {
    var screen = document.getElementById('screen');
    screen.textContent = 'This browser cannot run this page: ' + error;
    screen.hidden = false;
  }
})();
