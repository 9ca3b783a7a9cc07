#include "run.h"

#if __has_include("live_screen.h")
#include "live_screen.h"
#endif

int main()
{
#if __has_include("live_screen.h")
    use_live_screen();
#endif
    return movie_main();
}
