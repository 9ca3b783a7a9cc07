#include <signal.h>

#include "display.h"
#include "ending_signals.h"
#include "live_screen.h"
#include "run.h"
#include "standard_streams.h"

int main()
{
    host::open_standard_streams();
    // A file-size limit makes a write come up short, which the capture
    // reports like a full disc, instead of killing the run.
    ending_signals::ignore(SIGXFSZ);
    // The visual page is shown live while the movie is made, where there is a
    // screen to show it on.
    use_live_screen(live_screen::drawing_call_time * drawing_calls_per_frame, host::open_display, host::clock());
    return movie_main();
}
