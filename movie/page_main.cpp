// page_main.cpp — wavemovie on the page: the same run as main.cpp's, on the
// browser host. When it ends, its movie is downloaded and the page's prompt
// runs it again (web/session.h).
#include "display.h"
#include "live_screen.h"
#include "run.h"
#include "session.h"

namespace {

// A frame of the movie is about 235 drawing calls; the last one stays up as
// long as the others took to draw.
constexpr int drawing_calls_per_frame = 235;

const web::Program programs[] = {{"wavemovie", movie_main}};

}  // namespace

int main()
{
    use_live_screen(live_screen::drawing_call_time * drawing_calls_per_frame, web::open_canvas);
    web::start_session(programs, "\nHit the Enter key to make another movie.\n");
}
