// zero_runs.h — the movie of a page that `kinevue --html` writes, as it is
// coded before it is deflated (html_packing.h), and expanded again by the
// page's player (html_player_main.cpp) as it is inflated, a piece at a time.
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

// `size` zeros in `out` (replacing what it held), put a block at a time:
// the page's player is built for size, and there the vector's own zeroing,
// a call for each byte, took three times as long as expanding the runs
// (under node's baseline compiler: 65 ms against 20 ms for the 28 MB of
// 1,000 EGA frames).
inline void put_zeros(std::vector<std::uint8_t> &out, std::size_t size)
{
    static const std::uint8_t zeros[4096] = {};
    out.clear();
    out.reserve(size);
    while (out.size() < size) out.insert(out.end(), zeros, zeros + std::min(sizeof zeros, size - out.size()));
}

// Expands a coding handed to it in pieces of any size (a zero's length may
// come in the next piece) into `to`, which holds zeros where the runs go:
// the bytes that are not zero are written in order, the runs stepped over.
class ZeroRunExpander {
public:
    explicit ZeroRunExpander(std::span<std::uint8_t> to) : to_(to) {}

    // False when `coded` is not such a coding (a length of 0), or when it
    // stands for more bytes than `to` holds.
    bool expand(std::span<const std::uint8_t> coded)
    {
        for (const std::uint8_t byte : coded) {
            if (run_due_) {
                if (byte == 0 || byte > to_.size() - at_) return false;
                at_ += byte;
                run_due_ = false;
            } else if (byte == 0) {
                run_due_ = true;
            } else {
                if (at_ == to_.size()) return false;
                to_[at_++] = byte;
            }
        }
        return true;
    }

    // Whether the coding so far stands for all of `to`, and no zero waits
    // for its length.
    bool filled() const { return !run_due_ && at_ == to_.size(); }

private:
    std::span<std::uint8_t> to_;
    std::size_t at_ = 0;
    bool run_due_ = false;
};

}  // namespace kinevue
