// movie_frames.cpp — the movie's ten frames, drawn and captured as the run
// makes them, built for WebAssembly and run under node, so that a test can
// hold its file against the native program's movie:
//   node movie_frames.js ega|herc FILE
// (the files are the host's own: the program is linked with NODERAWFS).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "capture.h"
#include "picture.h"
#include "power_on.h"
#include "run.h"

namespace {

constexpr int frame_count = 10;

}  // namespace

int main(int argc, char **argv)
{
    const bool ega = argc == 3 && std::strcmp(argv[1], "ega") == 0;
    if (argc != 3 || (!ega && std::strcmp(argv[1], "herc") != 0)) {
        std::fputs("usage: movie_frames ega|herc FILE\n", stderr);
        return 2;
    }
    const int file = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0 || (ega ? power_on(EGA, EGAHI) : power_on(HERCMONO, HERCMONOHI)) != grOk) {
        std::perror(argv[2]);
        return 1;
    }
    set_time_step(frame_count);
    make_frames(file, ega ? save_EGA_raster : save_Herc_raster);
    closegraph();
    return close(file) == 0 ? 0 : 1;
}
