// The movie reader from bytes: the size detection with every kind of format
// choice, then decoding lines of the frames it finds, joined with itself.
//
// Input: byte 0 picks the choice (adapter none/EGA/Hercules, planes none or
// 1-4), bytes 1-4 a size of up to 32 MB; the rest is the start of the file,
// which is zeros beyond it (as a sparse file reads), so sizes of many frames
// are reached from small inputs.
#include "movie_reader.h"
#include "frames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5) return 0;
    kinevue::FormatChoice choice;
    switch (data[0] % 3) {
    case 1: choice.adapter = kinevue::Adapter::ega; break;
    case 2: choice.adapter = kinevue::Adapter::hercules; break;
    default: break;
    }
    const int planes = (data[0] / 3) % 5;
    if (planes != 0 && choice.adapter != kinevue::Adapter::hercules) choice.planes = planes;
    const std::size_t file_size =
        (std::size_t{data[1]} << 24 | std::size_t{data[2]} << 16 | std::size_t{data[3]} << 8 | data[4]) % (1u << 25);
    std::vector<std::uint8_t> bytes(file_size, 0);
    if (file_size > 0) std::memcpy(bytes.data(), data + 5, std::min(file_size, size - 5));

    const kinevue::MovieRead read = kinevue::decode_movie(std::move(bytes), choice);
    if (!read.movie) {
        if (read.error.empty()) __builtin_trap();
        return 0;
    }
    const kinevue::Movie movie = kinevue::join_movies({*read.movie, *read.movie});
    if (movie.frame_count != 2 * read.movie->frame_count || !movie.read_error().empty()) __builtin_trap();
    std::vector<std::uint8_t> line(static_cast<std::size_t>(movie.width));
    const int last = movie.frame_count - 1;
    for (const int frame : {0, read.movie->frame_count, last})
        for (int y = 0; y < movie.height; y += 7) {
            kinevue::decode_line(movie, frame, y, line.data());
            for (const std::uint8_t pixel : line)
                if (pixel >= (1u << movie.colour_bits())) __builtin_trap();
        }
    kinevue::Picture picture;
    kinevue::render_frame(movie, last, false, picture);
    return 0;
}
