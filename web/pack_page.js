// pack_page.js — a program built with emscripten made one page that opens
// from disc: its WebAssembly and its script deflated and written into the
// page's template as windows-1252 text, with the loader that starts them
// (loader.js says how they are written and read).
//
//   node pack_page.js TEMPLATE.html PROGRAM.js OUT.html
//
// PROGRAM.wasm is beside PROGRAM.js. The template's {{WASM}}, {{SCRIPT}}
// and {{LOADER}} are filled in, and must stand in that order, after any
// marker that is filled in later (the viewer's page has its movie filled in
// when it is written): each marker is then found before the packed bytes,
// which could hold its text. Deflated, the script and the WebAssembly are
// about a third of their size; base64, which emscripten's single file
// uses, would add a third to them again.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

function packed(bytes) {
  const deflated = zlib.deflateSync(bytes, {level: 9});
  const out = [];
  for (const byte of deflated) {
    if (byte === 0x00 || byte === 0x0D || byte === 0x3C || byte === 0x3D) out.push(0x3D, byte ^ 0x40);
    else out.push(byte);
  }
  return Buffer.from(out);
}

// The loader without its comments and indentation, which are for the
// reader of loader.js: it is the one part of every page that is not
// deflated.
function loader() {
  const text = fs.readFileSync(path.join(__dirname, 'loader.js'), 'latin1');
  const lines = text.split('\n').map(line => line.trim()).filter(line => line && !line.startsWith('//'));
  return Buffer.from(lines.join('\n'), 'latin1');
}

function fill(page, marker, bytes) {
  const at = page.indexOf(marker);
  if (at < 0) throw new Error(`the template has no ${marker}`);
  return Buffer.concat([page.subarray(0, at), bytes, page.subarray(at + marker.length)]);
}

const [templatePath, scriptPath, outPath] = process.argv.slice(2);
if (!outPath) {
  console.error('usage: node pack_page.js TEMPLATE.html PROGRAM.js OUT.html');
  process.exit(2);
}
const wasmPath = scriptPath.replace(/\.js$/, '.wasm');
let page = fs.readFileSync(templatePath);
// From the last marker to the first, so that no packed bytes stand before
// a marker still to be found.
page = fill(page, '{{LOADER}}', loader());
page = fill(page, '{{SCRIPT}}', packed(fs.readFileSync(scriptPath)));
page = fill(page, '{{WASM}}', packed(fs.readFileSync(wasmPath)));
fs.writeFileSync(outPath + '.part', page);
fs.renameSync(outPath + '.part', outPath);
