// html_player.js — the script of the page that `kinevue --html` writes
// (html_player.html), after the browser host's (web/page.js): the player
// takes the host's keys, canvas, caption and controls, but has no text
// screen and no session of programs. Its main runs with what the page says
// of the movie as its command line, and reads the movie's bytes as they
// are inflated (playerRead); the page's title is the movie's name, set as
// text. Where the user asks for less motion, the movie waits on its first
// frame, paused, until it is played.
var playerInfo = JSON.parse(document.getElementById('movie-info').textContent);
document.title = playerInfo.title;
Module.arguments = playerInfo.arguments;
Module.preRun.push(function () {
  if (matchMedia('(prefers-reduced-motion: reduce)').matches) page.send(' ');
});
Module.postRun = [];

// The next bytes of the page's movie, inflated, at most `capacity` of them
// to `address` in the player's memory: their count; 0 at the movie's end,
// -1 when it cannot be read (and the page says why). The movie's first piece
// is read at once, while the WebAssembly is made ready, and each piece after
// it while the player expands the one before.
var playerRead = (function () {
  var reader = packedStream('movie').getReader(), left = new Uint8Array(0), next;
  function readNext() {
    next = reader.read();
    next.catch(function () {});
  }
  readNext();
  return async function (address, capacity) {
    var count = 0;
    try {
      while (count < capacity) {
        if (!left.length) {
          var piece = await next;
          if (piece.done) break;
          left = piece.value;
          readNext();
        }
        var part = left.subarray(0, capacity - count);
        HEAPU8.set(part, address + count);
        count += part.length;
        left = left.subarray(part.length);
      }
    } catch (error) {
      playerEnded('This page\'s movie cannot be read: ' + error);
      return -1;
    }
    return count;
  };
})();

// The end of the player, with a line of text in place of the canvas.
function playerEnded(text) {
  var screen = document.getElementById('screen');
  screen.textContent = text;
  screen.hidden = false;
}
