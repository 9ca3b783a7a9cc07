#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hardware.h"
#include "page_format.h"

namespace {

// The page layouts as the adapters' manuals give them, pixel by pixel: the
// slow reading that the decoder must agree with.
std::size_t reference_offset(bool hercules, int x, int y)
{
    const auto byte = static_cast<std::size_t>(x / 8);
    if (!hercules) return 80 * static_cast<std::size_t>(y) + byte;
    return 8192 * static_cast<std::size_t>(y % 4) + 90 * static_cast<std::size_t>(y / 4) + byte;
}

unsigned reference_pixel(bool hercules, const std::vector<std::vector<std::uint8_t>> &planes, int x, int y)
{
    unsigned colour = 0;
    for (std::size_t k = 0; k < planes.size(); ++k)
        if (planes[k][reference_offset(hercules, x, y)] >> (7 - x % 8) & 1) colour |= 1u << k;
    return colour;
}

// Page contents that tell left from right, top from bottom, one line from
// the next and one plane from another.
struct Pattern {
    const char *name;
    std::uint8_t (*byte)(int plane, std::size_t offset, std::mt19937 &random);
};
const Pattern patterns[] = {
    {"noise", [](int, std::size_t, std::mt19937 &random) { return static_cast<std::uint8_t>(random()); }},
    {"leftmost pixel of every byte in plane 0 only",
     [](int plane, std::size_t, std::mt19937 &) { return static_cast<std::uint8_t>(plane == 0 ? 0x80 : 0x00); }},
    {"a ramp that differs from plane to plane",
     [](int plane, std::size_t offset, std::mt19937 &) { return static_cast<std::uint8_t>(offset * 7 + offset / 90 + 37 * plane); }},
    {"one bit a plane, moving along",
     [](int plane, std::size_t offset, std::mt19937 &) { return static_cast<std::uint8_t>(1u << ((offset + 3 * plane) % 8)); }},
};

struct Layout {
    const char *name;
    const machine::PageFormat *format;
    int planes;
};
const Layout layouts[] = {
    {"Hercules", &machine::herc_format, 1},
    {"EGA, one plane", &machine::ega_format, 1},
    {"EGA, two planes", &machine::ega_format, 2},
    {"EGA, three planes", &machine::ega_format, 3},
    {"EGA, four planes", &machine::ega_format, 4},
};

// Every line and every pixel of every layout and pattern, through each of
// the decoder's entries: a page held in one block, by line, whole, and by
// pixel.
TEST(PageFormat, TheDecoderReadsEveryPixelAsTheLayoutSays)
{
    std::mt19937 random(2024);
    for (const Layout &layout : layouts)
        for (const Pattern &pattern : patterns) {
            SCOPED_TRACE(std::string(layout.name) + ", " + pattern.name);
            const machine::PageFormat &format = *layout.format;
            const bool hercules = &format == &machine::herc_format;
            std::vector<std::vector<std::uint8_t>> planes(static_cast<std::size_t>(layout.planes));
            std::vector<std::uint8_t> block;
            for (int k = 0; k < layout.planes; ++k) {
                auto &plane = planes[static_cast<std::size_t>(k)];
                for (std::size_t at = 0; at < format.page_bytes; ++at) plane.push_back(pattern.byte(k, at, random));
                block.insert(block.end(), plane.begin(), plane.end());
            }
            const machine::PageView page = machine::page_in_block(format, block.data(), layout.planes);
            const auto width = static_cast<std::size_t>(format.width);
            std::vector<std::uint8_t> whole(width * static_cast<std::size_t>(format.height));
            machine::decode_page(page, whole.data());
            std::vector<std::uint8_t> line(width);
            for (int y = 0; y < format.height; ++y) {
                machine::decode_line(page, y, line.data());
                for (int x = 0; x < format.width; ++x) {
                    const unsigned expected = reference_pixel(hercules, planes, x, y);
                    ASSERT_EQ(line[static_cast<std::size_t>(x)], expected) << "line " << y << ", x " << x;
                    ASSERT_EQ(whole[width * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)], expected)
                        << "line " << y << ", x " << x;
                    ASSERT_EQ(machine::decode_pixel(page, x, y), expected) << "line " << y << ", x " << x;
                }
            }
        }
}

// Fixed points, so that the reference cannot share a mistake with the
// decoder: where one pixel of each adapter lies, and its colour number.
TEST(PageFormat, KnownPixelsLieWhereTheManualsPutThem)
{
    std::vector<std::uint8_t> herc(machine::herc_page_bytes, 0);
    herc[8192 * 3 + 90 * 86 + 89] = 0x01;  // the last pixel of the last line
    herc[8192 + 2] = 0x40;                 // line 1, x 17
    const machine::PageView herc_page = machine::page_in_block(machine::herc_format, herc.data(), 1);
    EXPECT_EQ(machine::decode_pixel(herc_page, 719, 347), 1u);
    EXPECT_EQ(machine::decode_pixel(herc_page, 17, 1), 1u);
    EXPECT_EQ(machine::decode_pixel(herc_page, 16, 1), 0u);
    EXPECT_EQ(machine::decode_pixel(herc_page, 17, 0), 0u);

    std::vector<std::uint8_t> ega(4 * machine::ega_page_bytes, 0);
    ega[0 * machine::ega_page_bytes + 80 * 2 + 1] = 0x20;  // x 10 of line 2: bit 0
    ega[3 * machine::ega_page_bytes + 80 * 2 + 1] = 0x20;  // and bit 3
    const machine::PageView ega_page = machine::page_in_block(machine::ega_format, ega.data(), 4);
    EXPECT_EQ(machine::decode_pixel(ega_page, 10, 2), 9u);
    EXPECT_EQ(machine::decode_pixel(ega_page, 10, 1), 0u);
    EXPECT_EQ(machine::decode_pixel(ega_page, 640, 2), 0u) << "off the page";
    EXPECT_EQ(machine::decode_pixel(ega_page, 10, -1), 0u) << "off the page";
}

// The adapters' own pages are read in place: page 1 lies 0x8000 bytes into
// each plane, and every EGA plane gives its bit.
TEST(PageFormat, AdaptersShowTheirPagesInPlace)
{
    machine::reset_machine();
    machine::Machine &m = machine::machine();
    for (int k = 0; k < machine::ega_planes; ++k)
        m.ega.memory.writable_plane(k)[0x8000 + 80 * 5] = static_cast<std::uint8_t>(k % 2 ? 0x80 : 0x40);
    m.herc.memory.writable_plane(0)[0x8000 + 8192 * 2 + 90] = 0x80;  // line 6
    EXPECT_EQ(m.ega.pixel(1, 0, 5), 0b1010u);
    EXPECT_EQ(m.ega.pixel(1, 1, 5), 0b0101u);
    EXPECT_EQ(m.ega.pixel(0, 0, 5), 0u);
    EXPECT_EQ(m.herc.pixel(1, 0, 6), 1u);
    EXPECT_EQ(m.herc.pixel(0, 0, 6), 0u);
    std::vector<std::uint8_t> line(machine::ega_width);
    machine::decode_line(m.ega.page(1), 5, line.data());
    EXPECT_EQ(line[0], 0b1010u);
    EXPECT_EQ(line[1], 0b0101u);
    machine::reset_machine();
}

// Port 0x3BF bit 1 maps the Hercules page 1 at B800; page 0 is mapped
// whatever the port holds.
TEST(HerculesConfiguration, BitOneMapsTheUpperPage)
{
    struct Case {
        std::uint8_t config;
        bool page1;
    };
    const Case cases[] = {{0x00, false}, {0x01, false}, {0x02, true}, {0x03, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "configuration " << int(c.config));
        machine::reset_machine();
        machine::outportb(machine::herc_config_port, c.config);
        const std::uint8_t *memory = machine::machine().herc.memory.plane(0).data();
        EXPECT_EQ(machine::video_memory(machine::herc_segment, 0), memory);
        EXPECT_EQ(machine::video_memory(machine::herc_segment, 0x7FFF), memory + 0x7FFF) << "page 0's last byte";
        EXPECT_EQ(machine::video_memory(machine::herc_page1_segment, 0), c.page1 ? memory + 0x8000 : nullptr);
        EXPECT_EQ(machine::video_memory(machine::herc_segment, 0x8000), c.page1 ? memory + 0x8000 : nullptr)
            << "the same address from B000";
        EXPECT_EQ(machine::video_memory(machine::herc_page1_segment, 0x7FFF), c.page1 ? memory + 0xFFFF : nullptr);
    }
    machine::reset_machine();
}

}  // namespace
