// player_controls.h — the controls that a host's display may have beside the
// picture, other than its keys: on the page the buttons and the slider below
// the canvas (web/canvas_display.cpp, with web/page.js); the window and the
// terminal have none (host::Display::controls() is nullptr there). The
// viewer's player tells them what is on show and takes the frames they ask
// for.
#pragma once

#include <string>

namespace host {

// What a display's controls are told after each frame shown.
struct PlayerView {
    int frame = 0;   // the frame on show, of the whole movie (as --frame counts)
    int frames = 0;  // the frames of the whole movie
    bool still = false;  // one frame only
    bool paused = false;
    bool stopped = false;  // stopped by q or Escape, paused until played again
    bool quit_stops = false;
    int fps = 10;
    std::string frame_name;  // the frame as the caption names it
    std::string movie_name;  // its files' names, or "" when they are not named
};

class PlayerControls {
public:
    virtual void shown(const PlayerView &view) = 0;
    // A frame of the whole movie that the controls ask to see, paused, each
    // time once; -1 when none is asked for. Asking wakes a display that
    // waits for input.
    virtual int asked_frame() = 0;

protected:
    ~PlayerControls() = default;
};

}  // namespace host
