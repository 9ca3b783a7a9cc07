// hardware.h — the emulated video adapters, as a program on the machine sees
// them: I/O ports and memory-mapped video segments. The layout of a page in
// their memory is page_format.h.
//
// EGA (640 x 350 x 16 colours)
//   Four bit planes of 64 KiB, all mapped at segment 0xA000. Page 0 starts
//   at A000:0000, page 1 at A800:0000 (0x8000 bytes into each plane).
//   Graphics Controller: index port 0x3CE, data port 0x3CF.
//     index 4, Read Map Select: bits 1-0 choose the plane that a CPU read of
//              the video segment returns (read mode 0).
//   Sequencer: index port 0x3C4, data 0x3C5; index 2, Map Mask: the planes
//   that CPU writes reach.
//   CRT Controller: index 0x3D4, data 0x3D5; indices 0x0C/0x0D, Start Address
//   high/low: the plane offset that the display starts from (0x0000 shows
//   page 0, 0x8000 page 1).
//
// HERCULES (720 x 348 monochrome)
//   64 KiB: page 0 at B000:0000, page 1 at B800:0000.
//   Port 0x3BF (configuration): bit 1 maps the upper 32 KiB (page 1) at
//   B800; while it is clear the CPU reaches only page 0 there.
//   Port 0x3B8 (mode control): bit 1 graphics, bit 3 video on, bit 7 shows page 1.
//
// WRITING
//   For each page the adapter's memory keeps the record of the lines that
//   may hold bits since the page was last filled (DrawnLines), and a fill
//   zeroes only those; so every way of writing video memory marks it: a
//   drawer marks the lines it is about to write (mark_drawn) and writes
//   nowhere else, as the graphics library does; a fill sets it; memory
//   handed out for any write (writable_plane) marks every line of both pages.
//
// The graphics library (graphics.h) drives these adapters; the movie's page
// capture reads their memory in place through video_memory().
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "page_format.h"

namespace machine {

constexpr std::uint16_t gc_index_port = 0x3CE;
constexpr std::uint16_t gc_data_port = 0x3CF;
constexpr std::uint8_t gc_read_map_select = 4;
constexpr std::uint16_t seq_index_port = 0x3C4;
constexpr std::uint16_t seq_data_port = 0x3C5;
constexpr std::uint8_t seq_map_mask = 2;
constexpr std::uint16_t crtc_index_port = 0x3D4;
constexpr std::uint16_t crtc_data_port = 0x3D5;
constexpr std::uint8_t crtc_start_high = 0x0C;
constexpr std::uint8_t crtc_start_low = 0x0D;
constexpr std::uint16_t herc_mode_port = 0x3B8;
constexpr std::uint16_t herc_config_port = 0x3BF;
constexpr std::uint8_t herc_config_page1 = 0x02;
constexpr std::uint8_t herc_mode_graphics = 0x02;
constexpr std::uint8_t herc_mode_video_on = 0x08;
constexpr std::uint8_t herc_mode_page1 = 0x80;

constexpr std::uint16_t ega_segment = 0xA000;
constexpr std::uint16_t ega_page1_segment = 0xA800;
constexpr std::uint16_t herc_segment = 0xB000;
constexpr std::uint16_t herc_page1_segment = 0xB800;

// Each adapter's memory is 64 KiB a plane: four planes on the EGA, one on
// the Hercules.
constexpr std::size_t plane_bytes = 0x10000;
constexpr std::size_t ega_page_stride = 0x8000;

// The EGA's sixteen colours as its default palette sets them, 0xRRGGBB:
// black, blue, green, cyan, red, magenta, brown, light grey, then their
// bright forms (dark grey ... white).
constexpr std::uint32_t ega_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// An index/data register pair: a write to the index port picks the register
// that the next data-port write lands in.
template <std::size_t N>
struct IndexedRegisters {
    std::uint8_t index = 0;
    std::array<std::uint8_t, N> reg{};
    void write_data(std::uint8_t value)
    {
        if (index < N) reg[index] = value;
    }
};

struct GraphicsController : IndexedRegisters<9> {
    int read_plane() const { return reg[gc_read_map_select] & 0x03; }
};

// Registers power up as zero; setting a mode programs them.
struct Sequencer : IndexedRegisters<5> {};

struct CrtController : IndexedRegisters<0x19> {
    std::uint16_t start_address() const
    {
        return static_cast<std::uint16_t>(reg[crtc_start_high] << 8 | reg[crtc_start_low]);
    }
};

// The lines of each page that a drawer has written at least once. The first
// write to a line's memory is an OR of zero, before the drawing, which keeps
// what the line holds: drawing reads a byte before it writes it, and a first
// access to a page of memory that is a read makes the system map it twice,
// once to read and again to write.
struct TouchedLines {
    int first = 0;  // lines first to end - 1; none while end <= first
    int end = 0;
};

// Video memory of one adapter: as many planes as a page in `Format` has,
// pages `PageStride` bytes apart in each; and for each page the record of
// the lines drawn on since it was last filled, which makes a fill cheap.
//
// Planes alike. While every plane of a page holds the same bytes, as after a
// fill with black or white, a drawer that writes the same bits into every
// plane (black or white, all planes enabled) may write plane 0 alone: the
// other planes follow plane 0 on the lines drawn so, and are brought up to
// it the moment anything else looks at them or writes them. A drawing in
// white on a cleared page so costs one plane's writes, and the planes that
// nobody reads (the movie stores plane 0) are never written at all.
template <const PageFormat &Format, std::size_t PageStride>
class VideoMemory {
public:
    static constexpr std::uint8_t every_plane = static_cast<std::uint8_t>((1u << Format.planes) - 1);

    // The whole of plane k, for reading.
    std::span<const std::uint8_t, plane_bytes> plane(int k) const
    {
        if (k > 0) {
            bring_up(0);
            bring_up(1);
        }
        return planes_[static_cast<std::size_t>(k)];
    }
    // Plane k of page p, for reading.
    const std::uint8_t *page_plane(int page, int k) const
    {
        if (k > 0) bring_up(page);
        return planes_[static_cast<std::size_t>(k)].data() + offset(page);
    }
    // Page p in place, as the decoder reads it.
    PageView page(int p) const
    {
        bring_up(p);
        PageView view{&Format, Format.planes, {}};
        for (int k = 0; k < Format.planes; ++k) view.plane[k] = planes_[static_cast<std::size_t>(k)].data() + offset(p);
        return view;
    }

    // Lines first..last of page p (in either order; held to the page) may
    // hold bits in the planes of `planes` (bit k: plane k) from now on.
    void mark_drawn(int page, int first, int last, std::uint8_t planes)
    {
        // Which end is the top changes from line to line of a curve in no
        // pattern: taken by comparison, not by a branch.
        const int top = std::min(first, last), bottom = std::max(first, last);
        const DrawnLines &r = ready_[page];
        if (top >= r.first && bottom < r.end && (r.planes & planes) == planes) return;
        mark_new(page, top, bottom, planes);
    }
    // The same for a drawer that writes the same bits into every plane.
    // True when it may write plane 0 alone: the planes were alike, and the
    // others follow plane 0 on these lines.
    bool mark_drawn_alike(int page, int first, int last)
    {
        if (first > last) std::swap(first, last);
        if (Format.planes == 1 || differ_[page]) {
            mark_drawn(page, first, last, every_plane);
            return false;
        }
        const DrawnLines &f = following_[page];
        if (first < f.first || last >= f.end) mark_following(page, first, last);
        return true;
    }
    // Plane k of page p for a drawer that marks lines before it writes
    // them, and writes nowhere else.
    std::uint8_t *page_plane_to_draw(int page, int k)
    {
        return planes_[static_cast<std::size_t>(k)].data() + offset(page);
    }
    // The whole of plane k, for any write: on both pages every line counts
    // as drawn on in that plane.
    std::uint8_t *writable_plane(int k)
    {
        for (int page = 0; page < 2; ++page) {
            bring_up(page);
            differ_[page] = true;
            drawn_[page].mark(0, Format.height - 1, static_cast<std::uint8_t>(1u << k));
            ready_[page] = DrawnLines{};  // its lines are to be touched again
        }
        return planes_[static_cast<std::size_t>(k)].data();
    }
    // Fills the planes of `planes` of page p with the colour's bits (plane k
    // takes bit k of `colour`): with ones all over, with zeros on the lines
    // drawn on since the plane's last fill, and all over once every line
    // was (the bytes between the banks' lines too). The record follows.
    void fill_page(int page, std::uint8_t planes, unsigned colour);

private:
    static std::size_t offset(int page) { return PageStride * static_cast<std::size_t>(page); }
    // What mark_drawn and mark_drawn_alike do for lines (first <= last) not
    // yet known to be marked.
    void mark_new(int page, int first, int last, std::uint8_t planes);
    void mark_following(int page, int first, int last);
    // Marks lines first..last (first <= last) of `planes`, held to the page
    // and touched first where they were not; false when they lie wholly off
    // the page.
    bool mark(int page, int &first, int &last, std::uint8_t planes);
    void touch_lines(int page, int first, int last, std::uint8_t planes);
    // The planes that follow plane 0 on page p made equal to it.
    void bring_up(int page) const
    {
        if (!following_[page].empty()) copy_following(page);
    }
    void copy_following(int page) const;

    // Bringing the planes up is no change that a reader can see: the planes
    // are what they were, written out.
    mutable std::array<std::array<std::uint8_t, plane_bytes>, Format.planes> planes_{};
    mutable DrawnLines drawn_[2];
    mutable DrawnLines following_[2];  // lines where the other planes follow plane 0
    mutable TouchedLines touched_[2][Format.planes];
    // Whether the planes of a page may hold different bytes: not at power-up.
    // (Zero at power-up, so that the machine stays in zero-filled memory.)
    bool differ_[2] = {};
    // Lines of the planes that a drawer may mark again at no cost: marked,
    // touched, and with no plane following another. Emptied by a fill.
    DrawnLines ready_[2];
};

struct EgaAdapter {
    VideoMemory<ega_format, ega_page_stride> memory;
    GraphicsController gc;
    Sequencer seq;
    CrtController crtc;

    const std::uint8_t *page_plane(int page, int plane) const { return memory.page_plane(page, plane); }
    PageView page(int p) const { return memory.page(p); }
    // The page that the display scans out, from the CRTC start address.
    int shown_page() const { return crtc.start_address() >= ega_page_stride ? 1 : 0; }
    // Colour number (0-15) of pixel (x, y) of page p; 0 off the page.
    unsigned pixel(int page, int x, int y) const { return decode_pixel(this->page(page), x, y); }
};

struct HerculesAdapter {
    VideoMemory<herc_format, herc_page_bytes> memory;
    std::uint8_t mode_control = 0;
    std::uint8_t config = 0;

    const std::uint8_t *page_memory(int page) const { return memory.page_plane(page, 0); }
    PageView page(int p) const { return memory.page(p); }
    int shown_page() const { return (mode_control & herc_mode_page1) ? 1 : 0; }
    // Whether the CPU reaches page 1 at B800.
    bool page1_mapped() const { return (config & herc_config_page1) != 0; }
    // Colour number (0 or 1) of pixel (x, y) of page p; 0 off the page.
    unsigned pixel(int page, int x, int y) const { return decode_pixel(this->page(page), x, y); }
};

// The machine has both adapters fitted; the port or segment decides which
// one a CPU access reaches.
struct Machine {
    EgaAdapter ega;
    HerculesAdapter herc;
};

// The one machine, all zero at power-up: zero-filled memory that costs
// nothing until a program touches it.
extern Machine the_machine;
inline Machine &machine() { return the_machine; }

// Back to power-on state: memory zeroed, registers at their defaults. Tests
// start from here.
void reset_machine();

// A CPU write to an I/O port. Ports that no adapter decodes are ignored.
void outportb(std::uint16_t port, std::uint8_t value);

// What a CPU read at segment:offset sees. For the EGA segment that is the
// plane chosen by Read Map Select. The bytes from there to the end of the
// adapter's memory that the CPU reaches can be read from the result: on the
// EGA to the end of the plane, on the Hercules to the end of page 1, or of
// page 0 while page 1 is not mapped. Returns nullptr where no video memory
// is mapped.
const std::uint8_t *video_memory(std::uint16_t segment, std::uint16_t offset);

}  // namespace machine
