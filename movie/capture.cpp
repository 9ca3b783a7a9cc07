#include "capture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "graphics.h"
#include "hardware.h"
#include "platform/file_io.h"

namespace {

// The whole block, straight from video memory (the file interface writes
// what a write leaves of it: a pipe whose reader is slow, a signal during
// the write). A write that fails, or stores nothing, ends the run; the
// bytes that did go out stay.
void write_block(int movie_file, const std::uint8_t *block, std::size_t block_bytes)
{
    if (host::write_all(movie_file, block, block_bytes)) return;
    closegraph();
    std::fputs("Can't save image.  Disc is probably full.\n", stdout);
    std::exit(1);
}

}  // namespace

void save_EGA_raster(int movie_file, int page, int plane_count)
{
    const std::uint16_t segment = page == 0 ? machine::ega_segment : machine::ega_page1_segment;
    // Read Map Select decides which plane the CPU sees at the segment. The
    // index goes out once; the register keeps the last plane afterwards.
    machine::outportb(machine::gc_index_port, machine::gc_read_map_select);
    for (int plane = 0; plane < plane_count; ++plane) {
        machine::outportb(machine::gc_data_port, static_cast<std::uint8_t>(plane));
        write_block(movie_file, machine::video_memory(segment, 0), machine::ega_page_bytes);
    }
}

void save_Herc_raster(int movie_file, int page, int /*plane_count: one bit a pixel*/)
{
    const std::uint16_t segment = page == 0 ? machine::herc_segment : machine::herc_page1_segment;
    write_block(movie_file, machine::video_memory(segment, 0), machine::herc_page_bytes);
}
