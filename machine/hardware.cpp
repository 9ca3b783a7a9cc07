#include "hardware.h"

#include <cstring>

namespace machine {

// The video memory is allocated here: the one machine, in zero-filled memory
// that this computer maps only as its pages are first written.
constinit Machine the_machine;

namespace {

// The one tuning of the machine to this computer: the size of its memory
// pages, by which the video memory is mapped. A line is first written with
// one write fault a memory page: measured against asking the system to map
// the range in one request (MADV_POPULATE_WRITE), the faults cost less than
// the thirty-odd requests a movie's pages need. The OR is one access that
// reads and writes at once: a read and then a write of the byte fault twice
// (an EGA movie: 188 page faults against 150). The compiler's atomic builtin
// does it, as not every C++ library has std::atomic_ref.
constexpr std::uintptr_t memory_page_bytes = 4096;

void fault_in_memory_pages(std::uint8_t *plane, std::size_t from, std::size_t to)
{
    for (std::size_t at = from; at < to;) {
        __atomic_fetch_or(&plane[at], std::uint8_t{0}, __ATOMIC_RELAXED);
        const auto address = reinterpret_cast<std::uintptr_t>(plane + at);
        at += memory_page_bytes - address % memory_page_bytes;
    }
}

}  // namespace

void reset_machine()
{
    the_machine.ega = EgaAdapter{};
    the_machine.herc = HerculesAdapter{};
}

template <const PageFormat &Format, std::size_t PageStride>
bool VideoMemory<Format, PageStride>::mark(int page, int &first, int &last, std::uint8_t planes)
{
    first = std::max(first, 0);
    last = std::min(last, Format.height - 1);
    if (first > last) return false;  // wholly off the page
    touch_lines(page, first, last, planes);
    drawn_[page].mark(first, last, planes);
    return true;
}

template <const PageFormat &Format, std::size_t PageStride>
void VideoMemory<Format, PageStride>::mark_new(int page, int first, int last, std::uint8_t planes)
{
    bring_up(page);
    differ_[page] = true;
    if (!mark(page, first, last, planes)) return;
    DrawnLines &r = ready_[page];
    if (r.planes == planes) r.mark(first, last, planes);
    else r = DrawnLines{first, last + 1, planes};
}

template <const PageFormat &Format, std::size_t PageStride>
void VideoMemory<Format, PageStride>::mark_following(int page, int first, int last)
{
    if (mark(page, first, last, 0x01)) following_[page].mark(first, last, static_cast<std::uint8_t>(every_plane & ~1u));
}

template <const PageFormat &Format, std::size_t PageStride>
void VideoMemory<Format, PageStride>::touch_lines(int page, int first, int last, std::uint8_t planes)
{
    for (int k = 0; k < Format.planes; ++k) {
        if (!(planes >> k & 1)) continue;
        TouchedLines &t = touched_[page][k];
        if (first >= t.first && last < t.end) continue;  // the usual case
        std::uint8_t *plane = planes_[static_cast<std::size_t>(k)].data() + offset(page);
        auto touch_range = [&](int from, int to) {
            if (from > to) return;
            line_ranges(Format, from, to, [&](std::size_t begin, std::size_t end) { fault_in_memory_pages(plane, begin, end); });
        };
        if (t.end <= t.first) {
            touch_range(first, last);
            t = {first, last + 1};
            continue;
        }
        touch_range(first, std::min(last, t.first - 1));
        touch_range(std::max(first, t.end), last);
        t.first = std::min(t.first, first);
        t.end = std::max(t.end, last + 1);
    }
}

template <const PageFormat &Format, std::size_t PageStride>
void VideoMemory<Format, PageStride>::copy_following(int page) const
{
    DrawnLines &f = following_[page];
    const std::uint8_t *first_plane = planes_[0].data() + offset(page);
    for (int k = 1; k < Format.planes; ++k) {
        std::uint8_t *plane = planes_[static_cast<std::size_t>(k)].data() + offset(page);
        line_ranges(Format, f.first, f.end - 1, [&](std::size_t from, std::size_t to) {
            std::memcpy(plane + from, first_plane + from, to - from);
        });
        // Written whole, so no read comes first: nothing to touch.
        TouchedLines &t = touched_[page][k];
        if (t.end <= t.first) t = {f.first, f.end};
        else if (f.first <= t.end && f.end >= t.first) t = {std::min(t.first, f.first), std::max(t.end, f.end)};
    }
    drawn_[page].mark(f.first, f.end - 1, f.planes);
    f = DrawnLines{};
}

template <const PageFormat &Format, std::size_t PageStride>
void VideoMemory<Format, PageStride>::fill_page(int page, std::uint8_t planes, unsigned colour)
{
    // Black or white in every plane leaves the planes alike. Then the lines
    // where the others follow plane 0 need not be brought up first: plane 0
    // holds every bit drawn there, and the record of drawn lines every line
    // that another plane holds bits on.
    const unsigned bits = colour & every_plane;
    const bool alike = planes == every_plane && (bits == 0 || bits == every_plane);
    if (alike) following_[page] = DrawnLines{};
    else bring_up(page);
    differ_[page] = !alike;
    ready_[page] = DrawnLines{};

    DrawnLines &drawn = drawn_[page];
    const bool every_line = drawn.first == 0 && drawn.end == Format.height;
    std::uint8_t zeroed = 0, filled = 0;
    for (int k = 0; k < Format.planes; ++k) {
        if (!(planes >> k & 1)) continue;
        std::uint8_t *plane = page_plane_to_draw(page, k);
        if (colour >> k & 1) {
            std::memset(plane, 0xFF, Format.page_bytes);
            filled = static_cast<std::uint8_t>(filled | 1u << k);
            continue;
        }
        zeroed = static_cast<std::uint8_t>(zeroed | 1u << k);
        if (drawn.empty() || !(drawn.planes >> k & 1)) continue;
        if (every_line) {
            std::memset(plane, 0, Format.page_bytes);
            continue;
        }
        line_ranges(Format, drawn.first, drawn.end - 1,
                    [plane](std::size_t from, std::size_t to) { std::memset(plane + from, 0, to - from); });
    }
    drawn.planes = static_cast<std::uint8_t>((drawn.planes & ~zeroed) | filled);
    if (filled) {
        drawn.first = 0;
        drawn.end = Format.height;
    } else if (drawn.planes == 0) {
        drawn = DrawnLines{};
    }
}

template class VideoMemory<ega_format, ega_page_stride>;
template class VideoMemory<herc_format, herc_page_bytes>;

void outportb(std::uint16_t port, std::uint8_t value)
{
    Machine &m = the_machine;
    switch (port) {
    case gc_index_port: m.ega.gc.index = value; break;
    case gc_data_port: m.ega.gc.write_data(value); break;
    case seq_index_port: m.ega.seq.index = value; break;
    case seq_data_port: m.ega.seq.write_data(value); break;
    case crtc_index_port: m.ega.crtc.index = value; break;
    case crtc_data_port: m.ega.crtc.write_data(value); break;
    case herc_mode_port: m.herc.mode_control = value; break;
    case herc_config_port: m.herc.config = value; break;
    default: break;  // nothing decodes it
    }
}

const std::uint8_t *video_memory(std::uint16_t segment, std::uint16_t offset)
{
    // Real-mode address: segment * 16 + offset, within the 128 KiB video window.
    const std::uint32_t linear = static_cast<std::uint32_t>(segment) * 16u + offset;
    const Machine &m = the_machine;
    if (linear >= 0xA0000u && linear < 0xB0000u) {
        // All four planes answer at A000; Read Map Select picks the one the CPU sees.
        return m.ega.memory.plane(m.ega.gc.read_plane()).data() + (linear - 0xA0000u);
    }
    // The Hercules decodes B800 to BFFF only while its configuration maps page 1.
    const std::uint32_t herc_end = m.herc.page1_mapped() ? 0xC0000u : 0xB8000u;
    if (linear >= 0xB0000u && linear < herc_end) return m.herc.memory.plane(0).data() + (linear - 0xB0000u);
    return nullptr;
}

}  // namespace machine
