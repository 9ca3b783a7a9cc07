// lit_table.cpp — writes the C table of a real frame's lit bytes that the
// run limit (run_limit.c) sets: the first frame of the movie as the library
// draws it, for each adapter, on page 0.
//
//   lit_table > lit_table.h
#include "graphics.h"
#include "hardware.h"
#include "lit_bytes.h"
#include "picture.h"
#include "power_on.h"

#include <cstdio>

namespace {

float x_values[sample_count];
float y_values[sample_count];

bool print_frame(const char *name, int driver, int mode)
{
    if (power_on(driver, mode) != grOk) return false;
    set_time_step(10);
    prepare_picture(x_values);
    setactivepage(0);
    cleardevice();
    draw_picture(x_values, y_values);
    machine::Machine &m = machine::machine();
    const bool ega = driver == EGA;
    const std::vector<LitByte> lit = ega ? lit_bytes(m.ega.page_plane(0, 0), machine::ega_page_bytes)
                                         : lit_bytes(m.herc.page_memory(0), machine::herc_page_bytes);
    closegraph();
    std::printf("/* %d lit pixels in %zu bytes */\nstatic const struct lit_byte %s_lit[%zu] = {", count_lit_pixels(lit),
                lit.size(), name, lit.size());
    for (std::size_t i = 0; i < lit.size(); ++i)
        std::printf("%s{%u, 0x%02x},", i % 6 == 0 ? "\n    " : " ", static_cast<unsigned>(lit[i].at), lit[i].bits);
    std::printf("\n};\n\n");
    return true;
}

}  // namespace

int main()
{
    std::printf("/* Made by lit_table at build time: the first frame of the movie, page 0. */\n"
                "struct lit_byte {\n    unsigned at;\n    unsigned char bits;\n};\n\n");
    const bool ok = print_frame("ega", EGA, EGAHI) && print_frame("herc", HERCMONO, HERCMONOHI);
    return ok && std::fflush(stdout) == 0 ? 0 : 1;
}
