// page_player_controls.cpp — the controls on the page (player_controls.h):
// the buttons and the slider that page.js puts below the canvas once a
// player shows a frame. The buttons send the player its own keys; the
// slider and the frame steps ask for a frame.
#include "player_controls.h"

#include <emscripten.h>

namespace {

EM_JS(void, show_player_view, (int frame, int frames, int flags, const char *frame_name, const char *movie_name), {
    page.playerShown(frame, frames, flags, UTF8ToString(frame_name), UTF8ToString(movie_name));
});
EM_JS(int, take_asked_frame, (), { return page.takeAskedFrame(); });

class PageControls final : public kinevue::PlayerControls {
public:
    void shown(const kinevue::PlayerView &view) override
    {
        // As page.js reads them.
        const int flags = (view.paused ? 1 : 0) | (view.stopped ? 2 : 0) | (view.still ? 4 : 0) |
                          (view.quit_stops ? 8 : 0);
        show_player_view(view.frame, view.frames, flags, view.frame_name.c_str(), view.movie_name.c_str());
    }
    int asked_frame() override { return take_asked_frame(); }
};

}  // namespace

kinevue::PlayerControls *kinevue::host_controls()
{
    static PageControls controls;
    return &controls;
}
