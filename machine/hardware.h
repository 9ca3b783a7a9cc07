// hardware.h — the emulated video adapters, as a program on the machine sees
// them: I/O ports and memory-mapped video segments.
//
// EGA (640 x 350 x 16 colours)
//   Four bit planes of 64 KiB, all mapped at segment 0xA000. A page is 80
//   bytes a scan line x 350 lines = 28000 bytes in each plane; page 0 starts
//   at A000:0000, page 1 at A800:0000 (0x8000 bytes into each plane). Within
//   a byte the most significant bit is the leftmost pixel. A pixel's colour
//   number has bit k in plane k.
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
//   64 KiB at segment 0xB000: page 0 at B000:0000, page 1 at B800:0000. Each
//   page is four banks of 8192 bytes; scan line y starts at
//   8192 * (y mod 4) + 90 * (y div 4) and is 90 bytes long, most significant
//   bit leftmost. The last 362 bytes of each bank belong to no line.
//   Port 0x3BF (configuration): bit 1 maps the upper 32 KiB (page 1).
//   Port 0x3B8 (mode control): bit 1 graphics, bit 3 video on, bit 7 shows page 1.
//
// The graphics library (graphics.h) drives these adapters; the movie's page
// capture reads their memory in place through video_memory().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
constexpr std::uint8_t herc_mode_graphics = 0x02;
constexpr std::uint8_t herc_mode_video_on = 0x08;
constexpr std::uint8_t herc_mode_page1 = 0x80;

constexpr std::uint16_t ega_segment = 0xA000;
constexpr std::uint16_t ega_page1_segment = 0xA800;
constexpr std::uint16_t herc_segment = 0xB000;
constexpr std::uint16_t herc_page1_segment = 0xB800;

constexpr int ega_width = 640;
constexpr int ega_height = 350;
constexpr int ega_bytes_per_line = 80;
constexpr std::size_t ega_plane_bytes = 0x10000;
constexpr std::size_t ega_page_bytes = 28000;  // one plane of one page
constexpr std::size_t ega_page_stride = 0x8000;
constexpr int ega_planes = 4;

constexpr int herc_width = 720;
constexpr int herc_height = 348;
constexpr int herc_bytes_per_line = 90;
constexpr std::size_t herc_memory_bytes = 0x10000;
constexpr std::size_t herc_page_bytes = 32768;
constexpr std::size_t herc_bank_bytes = 8192;

// The EGA's sixteen colours as its default palette sets them, 0xRRGGBB:
// black, blue, green, cyan, red, magenta, brown, light grey, then their
// bright forms (dark grey ... white).
constexpr std::uint32_t ega_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Byte offset of scan line y (0 to 347) within a Hercules page.
constexpr std::size_t herc_line_offset(int y)
{
    const auto line = static_cast<std::size_t>(y);
    return herc_bank_bytes * (line % 4) + herc_bytes_per_line * (line / 4);
}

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

struct EgaAdapter {
    std::array<std::array<std::uint8_t, ega_plane_bytes>, ega_planes> planes{};
    GraphicsController gc;
    Sequencer seq;
    CrtController crtc;

    // Plane k of page p, where a driver draws.
    std::uint8_t *page_plane(int page, int plane)
    {
        return planes[static_cast<std::size_t>(plane)].data() + ega_page_stride * static_cast<std::size_t>(page);
    }
    // The page that the display scans out, from the CRTC start address.
    int shown_page() const { return crtc.start_address() >= ega_page_stride ? 1 : 0; }
    // Colour number (0-15) of pixel (x, y) of page p.
    unsigned pixel(int page, int x, int y) const;
};

struct HerculesAdapter {
    std::array<std::uint8_t, herc_memory_bytes> memory{};
    std::uint8_t mode_control = 0;
    std::uint8_t config = 0;

    std::uint8_t *page_memory(int page)
    {
        return memory.data() + herc_page_bytes * static_cast<std::size_t>(page);
    }
    int shown_page() const { return (mode_control & herc_mode_page1) ? 1 : 0; }
    unsigned pixel(int page, int x, int y) const;
};

// The machine has both adapters fitted; the port or segment decides which
// one a CPU access reaches.
struct Machine {
    EgaAdapter ega;
    HerculesAdapter herc;
};

Machine &machine();

// Back to power-on state: memory zeroed, registers at their defaults. Tests
// start from here.
void reset_machine();

// A CPU write to an I/O port. Ports that no adapter decodes are ignored.
void outportb(std::uint16_t port, std::uint8_t value);

// What a CPU read at segment:offset sees. For the EGA segment that is the
// plane chosen by Read Map Select. At least 64 KiB - (segment*16 + offset)
// mod 64 KiB bytes can be read from the result. Returns nullptr for a
// segment where no video memory is mapped.
const std::uint8_t *video_memory(std::uint16_t segment, std::uint16_t offset);

}  // namespace machine
