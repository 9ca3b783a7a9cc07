// html_player.js — the script of the page that `kinevue --html` writes
// (html_player.html), after the browser host's (web/page.js): the player
// takes the host's keys, canvas, caption and controls, but has no text
// screen and no session of programs. Its main runs once the page's movie is
// inflated (into playerMovie), with what the page says of the movie as its
// command line; the page's title is the movie's name, set as text. Where
// the user asks for less motion, the movie waits on its first frame,
// paused, until it is played.
var playerInfo = JSON.parse(document.getElementById('movie-info').textContent);
var playerMovie = null;
document.title = playerInfo.title;
Module.arguments = playerInfo.arguments;
Module.preRun.push(function () {
  if (matchMedia('(prefers-reduced-motion: reduce)').matches) page.send(' ');
  addRunDependency('movie');
  unpackPage('movie').then(function (movie) {
    playerMovie = new Uint8Array(movie);
    removeRunDependency('movie');
  }, function (error) { playerEnded('This page\'s movie cannot be read: ' + error); });
});
Module.postRun = [];

// The end of the player, with a line of text in place of the canvas.
function playerEnded(text) {
  var screen = document.getElementById('screen');
  screen.textContent = text;
  screen.hidden = false;
}
