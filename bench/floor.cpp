// floor.cpp — the least a movie run can cost: a process that writes the
// movie's 280000 bytes in ten writes of 28000, as the EGA run writes its ten
// plane-0 frames, and nothing else. bench/run_compare.py measures the
// viewer's exports and start-up against it.
//
//   bench_floor [file]     (default floor.mov)
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

namespace {

constexpr int frame_count = 10;
constexpr std::size_t frame_bytes = 28000;
unsigned char frame[frame_bytes];

}  // namespace

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "floor.mov";
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return 1;
    for (int f = 0; f < frame_count; ++f)
        if (write(file, frame, frame_bytes) != static_cast<ssize_t>(frame_bytes)) return 1;
    return close(file) == 0 ? 0 : 1;
}
