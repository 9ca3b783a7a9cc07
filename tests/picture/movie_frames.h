// movie_frames.h — frames of a movie file as lit pixels, for tests and tools.
// EGA frame record: 28000 bytes of plane 0, 80 bytes a line, top line first.
// Hercules frame record: the 32768-byte page in the adapter's own layout,
// line y at 8192 (y mod 4) + 90 (y div 4). In both the most significant bit
// of a byte is its leftmost pixel.
#pragma once

#include "hardware.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

enum class MovieAdapter { ega, herc };

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<bool> lit;  // row-major
    bool at(int x, int y) const { return lit[static_cast<std::size_t>(y * width + x)]; }
};

inline std::size_t frame_bytes(MovieAdapter adapter)
{
    return adapter == MovieAdapter::ega ? machine::ega_page_bytes : machine::herc_page_bytes;
}

inline std::vector<std::uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One frame record (frame_bytes(adapter) bytes) as pixels.
inline Frame decode_record(const std::uint8_t *record, MovieAdapter adapter)
{
    const bool ega = adapter == MovieAdapter::ega;
    Frame frame;
    frame.width = ega ? machine::ega_width : machine::herc_width;
    frame.height = ega ? machine::ega_height : machine::herc_height;
    frame.lit.resize(static_cast<std::size_t>(frame.width * frame.height));
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t *line =
            record + (ega ? static_cast<std::size_t>(y * machine::ega_bytes_per_line) : machine::herc_line_offset(y));
        for (int x = 0; x < frame.width; ++x)
            frame.lit[static_cast<std::size_t>(y * frame.width + x)] = line[x / 8] & (0x80u >> (x % 8));
    }
    return frame;
}

// Frame `index` of a whole movie file's bytes; an empty frame if the file is
// too short.
inline Frame decode_frame(const std::vector<std::uint8_t> &movie, MovieAdapter adapter, int index)
{
    const std::size_t bytes = frame_bytes(adapter);
    const std::size_t start = bytes * static_cast<std::size_t>(index);
    if (index < 0 || movie.size() < start + bytes) return {};
    return decode_record(movie.data() + start, adapter);
}
