// lit_bytes.h — the bytes of a page that a drawn frame sets: what the limits
// of the benchmarks write, one write a byte, to stand for any way of drawing
// the frame.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

struct LitByte {
    std::uint32_t at;    // offset into the page
    std::uint8_t bits;   // its lit pixels, the leftmost in the top bit
};

// Every byte of `page` (page_bytes long) that has a pixel lit, in order.
inline std::vector<LitByte> lit_bytes(const std::uint8_t *page, std::size_t page_bytes)
{
    std::vector<LitByte> lit;
    for (std::size_t at = 0; at < page_bytes; ++at)
        if (page[at] != 0) lit.push_back({static_cast<std::uint32_t>(at), page[at]});
    return lit;
}

inline int count_lit_pixels(const std::vector<LitByte> &lit)
{
    int pixels = 0;
    for (const LitByte &b : lit) pixels += std::popcount(b.bits);
    return pixels;
}
