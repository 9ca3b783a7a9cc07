// player.h — playing a movie on a display, double-buffered: each frame is
// made whole off-screen, then shown at once.
//
// The frames repeat, first to last, at `fps` frames a second, until Escape
// (27), 'q' or 'Q' is typed at the display. Other keys while playing:
//   space            pauses, and plays on;
//   left, right      (also ',' and '.') one frame back or on, while paused;
//   '+', '-'         faster or slower ('=' is '+'), between 1 and 100 frames
//                    a second;
//   Home, End        the first or the last frame.
// Arrows, Home and End arrive as console::key_extended followed by their
// code (console.h), from the terminal and from the window alike.
// While playing, the display's caption says which file and frame is on
// show (for joined files also where it stands in the whole), and that q
// quits.
//
// A host may have controls beside the picture (a page's buttons and
// slider): they are told what is on show after each frame, and may ask for
// a frame, which is then shown, paused. Where q and Escape stop the movie
// rather than end the playing (a page that is only the player), the frame
// on show stays, paused, and space plays the movie again from its first
// frame; every other key works as while paused.
//
// A display that shows nothing (the none display) gets each frame once,
// without pacing and without keys, as nobody could watch it or stop it.
//
// A file that gets shorter while it plays loses the frames it no longer
// holds whole: they are left out, and what remains plays on. The caption
// says that the file was cut short, and so does the end of playing, once a
// file; playing ends when no frame remains.
#pragma once

#include "movie_reader.h"

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/player_controls.h"

#include <optional>
#include <string>
#include <vector>

namespace kinevue {

// A file whose frames make up part of the movie, in playing order.
struct PlayedFile {
    std::string name;
    int frames = 0;
    bool cut_short = false;  // it got shorter while it played
};

// How playing ended.
struct PlayEnd {
    // The frames in play at the end; 0 when files were cut short until
    // none remained.
    int frames = 0;
    // The files cut short while they played, each once, in the movie's order
    // ("the movie" when the files were not named).
    std::vector<std::string> cut_short;
};

// A display's controls beside the picture (platform/player_controls.h).
using host::PlayerControls;
using host::PlayerView;

struct PlayOptions {
    int fps = 10;
    std::optional<int> frame;  // show this frame only, as a still
    bool quit_stops = false;   // q and Escape stop the movie, and space plays it again
    PlayerControls *controls = nullptr;
    // Where the movie holds only some of the frames of `files` (a page
    // holds only the frame of its still): the number among theirs of its
    // first frame, and how many they have, by which the caption and the
    // controls name its frames. 0 frames: the movie's own.
    int named_from = 0;
    int named_frames = 0;
};

// The frames' turns are the clock's: the player waits for them on the
// display (Display::wait_for_input), for the time that the clock says is
// left. `files`: where the movie's frames came from, for the caption; when
// empty, the caption counts the frames of the whole movie.
PlayEnd play_movie(const Movie &movie, host::Display &display, host::Clock &clock, const PlayOptions &options,
                   const std::vector<PlayedFile> &files = {});

// The caption for frame `index` of the movie: its frame's name
// (frame_name), then the speed or the pause and how to quit, or with
// `quit_stops` how to stop.
std::string play_caption(const std::vector<PlayedFile> &files, int frame_count, int index, int fps, bool paused,
                         bool quit_stops = false);
// The caption of a movie stopped on frame `index` (PlayOptions::quit_stops).
std::string stopped_caption(const std::vector<PlayedFile> &files, int frame_count, int index);
// The caption of a still of frame `index` (PlayOptions::frame): no speed,
// pause or step applies to it, only how to quit, or to stop.
std::string still_caption(const std::vector<PlayedFile> &files, int frame_count, int index, bool quit_stops = false);

// Frame `index` of the movie as the caption names it: its file and its
// frame there (counted from 0, as --frame counts) and whether the file was
// cut short; for joined files also the frame in the whole movie and which
// file of how many it is.
std::string frame_name(const std::vector<PlayedFile> &files, int frame_count, int index);

// The speeds '+' and '-' step through: the next one above (faster) or
// below `fps`, clamped to 1 and 100.
int faster(int fps);
int slower(int fps);

}  // namespace kinevue
