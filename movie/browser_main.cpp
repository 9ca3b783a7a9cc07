// browser_main.cpp — wavemovie on the page: the same run as main.cpp's, on the
// browser host. When it ends, its movie is downloaded and the page's prompt
// runs it again (web/session.h), or the viewer that its closing text names
// (kinevue/browser_main.h).
#include "canvas_display.h"
#include "live_screen.h"
#include "browser_main.h"
#include "run.h"
#include "session.h"

namespace {

const web::Program programs[] = {{"wavemovie", movie_main}, {"kinevue", kinevue::browser_main}};

}  // namespace

int main()
{
    use_live_screen(live_screen::drawing_call_time * drawing_calls_per_frame, web::open_canvas, host::clock());
    web::start_session(programs, "\nHit the Enter key to make another movie.\n");
}
