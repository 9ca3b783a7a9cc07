// zero_runs.h — the movie of a page that `kinevue --html` writes, as it is
// coded before it is deflated (page_packing.h), and decoded again by the
// page's player (player_page_main.cpp).
//
// A frame is mostly blank: of the 28000 bytes of an EGA frame of the wave,
// about 1800 are not zero. So each run of zero bytes is written as a zero
// and the run's length, 1 to 255 (a longer run is several runs); every other
// byte stands for itself. The ten EGA frames come to 49 KB so, and zlib's
// level 9 makes 9.2 K of them where it made 13.2 K of the frames themselves:
// its window of 32 KB holds a few coded frames instead of one raw frame, and
// a blank stretch is no longer a match to search for. At the same level it
// deflates the coded frames in a thirteenth of the time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kinevue {

// Codes the bytes handed to it, in pieces of any size: a run may go on from
// one piece to the next.
class ZeroRunCoder {
public:
    // The coded form of `data` goes to the end of `out`.
    void code(std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out)
    {
        const std::uint8_t *at = data.data();
        const std::uint8_t *const end = at + data.size();
        while (at != end) {
            if (*at == 0) {
                ++at;
                if (++zeros_ == longest_run) put_run(out);
                continue;
            }
            if (zeros_ != 0) put_run(out);
            out.push_back(*at++);
        }
    }

    // The end of the bytes: the run still open goes to `out`.
    void finish(std::vector<std::uint8_t> &out)
    {
        if (zeros_ != 0) put_run(out);
    }

private:
    static constexpr unsigned longest_run = 255;

    void put_run(std::vector<std::uint8_t> &out)
    {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(zeros_));
        zeros_ = 0;
    }

    unsigned zeros_ = 0;
};

// The bytes that `coded` stands for, into `out` (replacing what it held);
// false when `coded` is not such a coding: a zero with no length after it,
// or a length of 0.
inline bool expand_zero_runs(std::span<const std::uint8_t> coded, std::vector<std::uint8_t> &out)
{
    const std::uint8_t *const end = coded.data() + coded.size();
    std::size_t size = 0;
    for (const std::uint8_t *at = coded.data(); at != end; ++at) {
        if (*at != 0) {
            ++size;
            continue;
        }
        if (++at == end || *at == 0) return false;
        size += *at;
    }
    // Zeros throughout, put a block at a time, then the bytes that are not.
    // The page's player is built for size, and there the vector's own
    // zeroing, a call for each byte, took three times as long as the whole
    // of this (under node's baseline compiler: 65 ms against 20 ms for the
    // 28 MB of 1,000 EGA frames).
    static const std::uint8_t zeros[4096] = {};
    out.clear();
    out.reserve(size);
    while (out.size() < size) out.insert(out.end(), zeros, zeros + std::min(sizeof zeros, size - out.size()));
    std::uint8_t *to = out.data();
    for (const std::uint8_t *at = coded.data(); at != end; ++at) {
        if (*at != 0)
            *to++ = *at;
        else
            to += *++at;
    }
    return true;
}

}  // namespace kinevue
