#include "hardware.h"

namespace machine {

namespace {
// All zero at power-up, so it lives in zero-filled memory that costs nothing
// until a program touches it.
constinit Machine the_machine;
}

Machine &machine() { return the_machine; }

void reset_machine()
{
    the_machine.ega = EgaAdapter{};
    the_machine.herc = HerculesAdapter{};
}

unsigned EgaAdapter::pixel(int page, int x, int y) const
{
    if (x < 0 || y < 0 || x >= ega_width || y >= ega_height) return 0;
    const std::size_t at = ega_page_stride * static_cast<std::size_t>(page) +
                           static_cast<std::size_t>(y * ega_bytes_per_line + x / 8);
    const unsigned bit = 0x80u >> (x % 8);
    unsigned colour = 0;
    for (int k = 0; k < ega_planes; ++k)
        if (planes[static_cast<std::size_t>(k)][at] & bit) colour |= 1u << k;
    return colour;
}

unsigned HerculesAdapter::pixel(int page, int x, int y) const
{
    if (x < 0 || y < 0 || x >= herc_width || y >= herc_height) return 0;
    const std::size_t at = herc_page_bytes * static_cast<std::size_t>(page) + herc_line_offset(y) +
                           static_cast<std::size_t>(x / 8);
    return (memory[at] & (0x80u >> (x % 8))) ? 1 : 0;
}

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
    Machine &m = the_machine;
    if (linear >= 0xA0000u && linear < 0xB0000u) {
        // All four planes answer at A000; Read Map Select picks the one the CPU sees.
        const auto &plane = m.ega.planes[static_cast<std::size_t>(m.ega.gc.read_plane())];
        return plane.data() + (linear - 0xA0000u);
    }
    if (linear >= 0xB0000u && linear < 0xC0000u) return m.herc.memory.data() + (linear - 0xB0000u);
    return nullptr;
}

}  // namespace machine
