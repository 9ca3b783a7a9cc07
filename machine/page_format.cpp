#include "page_format.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace machine {

namespace {

// The eight bits of a byte as eight bytes of 0 or 1 in memory order, the
// most significant bit (the leftmost pixel) first: eight pixels are made
// with one look-up and one store.
constexpr auto spread = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned pixel = 0; pixel < 8; ++pixel) {
            const unsigned byte = std::endian::native == std::endian::little ? pixel : 7 - pixel;
            table[bits] |= static_cast<std::uint64_t>(bits >> (7 - pixel) & 1) << (8 * byte);
        }
    return table;
}();

// The colour numbers of the eight pixels of byte `at` of each plane's line:
// plane k gives bit k of each.
template <int Planes>
std::uint64_t eight_pixels(const std::uint8_t *const *line, std::size_t at, int planes)
{
    const int count = Planes ? Planes : planes;
    std::uint64_t colours = spread[line[0][at]];
    for (int k = 1; k < count; ++k) colours |= spread[line[k][at]] << k;
    return colours;
}

template <int Planes>
void decode_bytes(const std::uint8_t *const *line, std::size_t bytes, int planes, std::uint8_t *out)
{
    for (std::size_t at = 0; at < bytes; ++at, out += 8) {
        const std::uint64_t colours = eight_pixels<Planes>(line, at, planes);
        std::memcpy(out, &colours, 8);
    }
}

}  // namespace

PageView page_in_block(const PageFormat &format, const std::uint8_t *bytes, int planes)
{
    assert(planes >= 1 && planes <= format.planes);
    PageView page{&format, planes, {}};
    for (int k = 0; k < planes; ++k) page.plane[k] = bytes + format.page_bytes * static_cast<std::size_t>(k);
    return page;
}

void decode_line(const PageView &page, int y, std::uint8_t *out)
{
    assert(y >= 0 && y < page.format->height && page.planes >= 1 && page.planes <= ega_planes);
    const std::size_t offset = page.format->line_offset(y);
    const std::uint8_t *line[ega_planes] = {};
    for (int k = 0; k < page.planes; ++k) line[k] = page.plane[k] + offset;
    const auto bytes = static_cast<std::size_t>(page.format->bytes_per_line);
    // One plane (a movie, the Hercules) and four (the EGA's screen) are the
    // common cases: for them the plane loop is unrolled.
    switch (page.planes) {
    case 1: return decode_bytes<1>(line, bytes, 1, out);
    case ega_planes: return decode_bytes<ega_planes>(line, bytes, ega_planes, out);
    default: return decode_bytes<0>(line, bytes, page.planes, out);
    }
}

void decode_page(const PageView &page, std::uint8_t *out)
{
    const auto width = static_cast<std::size_t>(page.format->width);
    for (int y = 0; y < page.format->height; ++y) decode_line(page, y, out + width * static_cast<std::size_t>(y));
}

unsigned decode_pixel(const PageView &page, int x, int y)
{
    if (x < 0 || y < 0 || x >= page.format->width || y >= page.format->height) return 0;
    const std::size_t offset = page.format->line_offset(y);
    const std::uint8_t *line[ega_planes] = {};
    for (int k = 0; k < page.planes; ++k) line[k] = page.plane[k] + offset;
    const std::uint64_t colours = eight_pixels<0>(line, static_cast<std::size_t>(x / 8), page.planes);
    std::uint8_t pixels[8];
    std::memcpy(pixels, &colours, 8);
    return pixels[x % 8];
}

}  // namespace machine
