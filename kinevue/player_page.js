// player_page.js — the script of the page that `kinevue --html` writes
// (player_page.html), after the browser host's (web/page.js): the player
// takes the host's keys, canvas and caption, but not its text screen or its
// session of programs; its main runs as soon as it has loaded, on the movie
// that the page's loader inflated into `playerMovie`.
Module.preRun = [function () { document.addEventListener('keydown', page.keyDown); }];
Module.postRun = [];

// The end of the player, with a line of text in place of the canvas.
function playerEnded(text) {
  var screen = document.getElementById('screen');
  screen.textContent = text;
  screen.hidden = false;
}
