// zero_runs.h — the movie of a page that `kinevue --html` writes, as it is
// coded before it is deflated (page_packing.h), and decoded again by the
// page's player (player_page_main.cpp).
//
// A frame is mostly blank: of the 28000 bytes of an EGA frame of the wave,
// about 1800 are not zero. So each run of zero bytes is written as a zero
// and the run's length, 1 to 255 (a longer run is several runs); every other
// byte stands for itself. The ten EGA frames come to 49 KB so, and deflated
// at its best zlib then makes 9.2 K of them where it made 13.2 K of the
// frames themselves: its window of 32 KB holds a few coded frames instead
// of one raw frame, and a blank stretch is no longer a match to search for.
// Deflating the coded frames also takes a tenth of the time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // A piece at a time, zeros throughout and then the bytes that are not,
    // appended to the vector sized once: the page's player is built for size,
    // and there the vector's own loop that zeroes each byte in turn took
    // several times as long as a memset and a memcpy of the same bytes.
    out.clear();
    out.reserve(size);
    std::uint8_t piece[4096];
    std::size_t zeros = 0;  // of a run, still to come
    const std::uint8_t *at = coded.data();
    while (at != end || zeros != 0) {
        std::memset(piece, 0, sizeof piece);
        std::size_t filled = 0;
        while (filled < sizeof piece) {
            if (zeros != 0) {
                const std::size_t skipped = std::min(zeros, sizeof piece - filled);
                filled += skipped;
                zeros -= skipped;
            } else if (at == end) {
                break;
            } else if (*at != 0) {
                piece[filled++] = *at++;
            } else {
                zeros = at[1];
                at += 2;
            }
        }
        out.insert(out.end(), piece, piece + filled);
    }
    return true;
}

}  // namespace kinevue
