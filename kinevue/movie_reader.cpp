#include "movie_reader.h"

#include "hardware.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinevue {

namespace {

// The movie maker's modes: EGA high resolution and Hercules monochrome, with
// the aspect ratio that the graphics library reports for each.
constexpr int ega_xasp = 7750;
constexpr int herc_xasp = 7500;
constexpr int mode_yasp = 10000;

std::size_t record_bytes(Adapter adapter, int planes)
{
    return adapter == Adapter::ega ? hw::ega_page_bytes * static_cast<std::size_t>(planes) : hw::herc_page_bytes;
}

// The eight pixels of a byte, most significant bit leftmost, as 0s and 1s.
struct BitSpread {
    std::uint8_t pixels[256][8];
    constexpr BitSpread() : pixels{}
    {
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit) pixels[byte][bit] = static_cast<std::uint8_t>((byte >> (7 - bit)) & 1);
    }
};
constexpr BitSpread bit_spread;

std::string size_text(std::size_t bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

const char *adapter_name(Adapter adapter)
{
    return adapter == Adapter::ega ? "ega" : "hercules";
}

MovieRead decode_movie(std::vector<std::uint8_t> bytes, const FormatChoice &choice)
{
    MovieRead result;
    const std::size_t size = bytes.size();
    if (size == 0) {
        result.error = "the file is empty";
        return result;
    }

    assert(!choice.planes || (*choice.planes >= 1 && *choice.planes <= hw::ega_planes));
    assert(!(choice.planes && choice.adapter == Adapter::hercules) && "a plane count is for EGA movies only");
    const bool named = choice.adapter.has_value() || choice.planes.has_value();
    Adapter adapter = choice.adapter.value_or(Adapter::ega);
    const int planes = choice.planes.value_or(1);
    if (!named) {
        const bool fits_ega = size % hw::ega_page_bytes == 0;
        const bool fits_herc = size % hw::herc_page_bytes == 0;
        if (fits_ega && fits_herc) {
            result.error = "the size (" + size_text(size) +
                           ") is a whole number of both EGA and Hercules frames; name the adapter with --adapter";
            return result;
        }
        if (!fits_ega && !fits_herc) {
            result.error = "the size (" + size_text(size) +
                           ") is not a whole number of EGA frames (28000 bytes) or Hercules frames (32768 bytes); "
                           "name the adapter with --adapter to read a cut-off file";
            return result;
        }
        adapter = fits_ega ? Adapter::ega : Adapter::hercules;
    }

    const std::size_t frame_bytes = record_bytes(adapter, planes);
    const std::size_t frames = size / frame_bytes;
    const std::size_t partial = size % frame_bytes;
    if (frames == 0) {
        result.error = "it holds no complete " + std::string(adapter == Adapter::ega ? "EGA" : "Hercules") +
                       " frame (" + size_text(size) + "; a frame is " + size_text(frame_bytes) + ")";
        return result;
    }
    if (frames > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        result.error = "it holds too many frames";
        return result;
    }
    if (partial != 0) {
        result.warning = "a partial frame at the end (" + size_text(partial) + " of " + size_text(frame_bytes) +
                         ") is left out; " + std::to_string(frames) + " complete frames are used";
        bytes.resize(frames * frame_bytes);
    }

    Movie movie;
    movie.adapter = adapter;
    movie.planes = adapter == Adapter::ega ? planes : 1;
    movie.width = adapter == Adapter::ega ? hw::ega_width : hw::herc_width;
    movie.height = adapter == Adapter::ega ? hw::ega_height : hw::herc_height;
    movie.xasp = adapter == Adapter::ega ? ega_xasp : herc_xasp;
    movie.yasp = mode_yasp;
    movie.frame_bytes = frame_bytes;
    movie.frame_count = static_cast<int>(frames);
    movie.bytes = std::move(bytes);
    result.movie = std::move(movie);
    return result;
}

MovieRead read_movie_file(const std::string &path, const FormatChoice &choice)
{
    MovieRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = std::strerror(errno);
        ::close(fd);
        return result;
    }
    if (S_ISDIR(info.st_mode)) {
        result.error = "it is a directory";
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = "it is not a regular file";
        ::close(fd);
        return result;
    }

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.error = std::strerror(errno);
            ::close(fd);
            return result;
        }
        if (got == 0) break;  // the file shrank while it was read
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(done);
    return decode_movie(std::move(bytes), choice);
}

void decode_line(const Movie &movie, int frame, int y, std::uint8_t *out)
{
    const std::span<const std::uint8_t> record = movie.frame_record(frame);
    const int line_bytes = movie.width / 8;
    if (movie.adapter == Adapter::hercules) {
        const std::uint8_t *line = record.data() + hw::herc_line_offset(y);
        for (int b = 0; b < line_bytes; ++b) std::memcpy(out + b * 8, bit_spread.pixels[line[b]], 8);
        return;
    }
    // A pixel's colour number has bit k in plane k.
    for (int k = 0; k < movie.planes; ++k) {
        const std::uint8_t *line = record.data() + hw::ega_page_bytes * static_cast<std::size_t>(k) +
                                   static_cast<std::size_t>(hw::ega_bytes_per_line) * static_cast<std::size_t>(y);
        if (k == 0) {
            for (int b = 0; b < line_bytes; ++b) std::memcpy(out + b * 8, bit_spread.pixels[line[b]], 8);
            continue;
        }
        for (int b = 0; b < line_bytes; ++b)
            for (int bit = 0; bit < 8; ++bit)
                out[b * 8 + bit] = static_cast<std::uint8_t>(out[b * 8 + bit] | bit_spread.pixels[line[b]][bit] << k);
    }
}

}  // namespace kinevue
