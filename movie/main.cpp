#include "live_screen.h"
#include "run.h"

int main()
{
    // The visual page is shown live while the movie is made, where there is a
    // screen to show it on.
    use_live_screen();
    return movie_main();
}
