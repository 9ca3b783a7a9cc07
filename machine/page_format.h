// page_format.h — a page of video memory as the adapters hold it, and the
// one reading of its bytes as pixels.
//
// EGA (640 x 350 x 16 colours)
//   A page is a block of 28000 bytes in each of four bit planes: 80 bytes a
//   scan line, 350 lines, top line first. A pixel's colour number has bit k
//   in plane k.
//
// HERCULES (720 x 348 monochrome)
//   A page is 32768 bytes in one plane: four banks of 8192 bytes; scan line
//   y starts at 8192 * (y mod 4) + 90 * (y div 4) and is 90 bytes long. The
//   last 362 bytes of each bank belong to no line. A pixel's colour number is
//   0 or 1.
//
// In both, within a byte the most significant bit is the leftmost pixel.
// A movie frame is a page in this format, one block a plane, back to back.
//
// Both modes have pixels taller than wide: the aspect ratio xasp : yasp is
// the width of a pixel over its height.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine {

constexpr int ega_width = 640;
constexpr int ega_height = 350;
constexpr int ega_bytes_per_line = 80;
constexpr std::size_t ega_page_bytes = 28000;  // one plane of one page
constexpr int ega_planes = 4;

constexpr int herc_width = 720;
constexpr int herc_height = 348;
constexpr int herc_bytes_per_line = 90;
constexpr std::size_t herc_page_bytes = 32768;
constexpr std::size_t herc_bank_bytes = 8192;

// The shape of one adapter's page.
struct PageFormat {
    int width;
    int height;
    int bytes_per_line;
    int banks;               // line y lies in bank y mod banks
    std::size_t bank_bytes;  // distance from one bank to the next
    std::size_t page_bytes;  // one plane of one page
    int planes;              // the bit planes a page has in video memory
    int xasp;                // the pixel's width : height
    int yasp;

    // Byte offset of scan line y (0 to height - 1) within a plane of the page.
    constexpr std::size_t line_offset(int y) const
    {
        const auto line = static_cast<std::size_t>(y);
        const auto bank_count = static_cast<std::size_t>(banks);
        return bank_bytes * (line % bank_count) + static_cast<std::size_t>(bytes_per_line) * (line / bank_count);
    }
};

// Inline: one object each in the whole program, as the adapters' memory is
// made for them.
inline constexpr PageFormat ega_format{.width = ega_width,
                                       .height = ega_height,
                                       .bytes_per_line = ega_bytes_per_line,
                                       .banks = 1,
                                       .bank_bytes = ega_page_bytes,
                                       .page_bytes = ega_page_bytes,
                                       .planes = ega_planes,
                                       .xasp = 7750,
                                       .yasp = 10000};
inline constexpr PageFormat herc_format{.width = herc_width,
                                        .height = herc_height,
                                        .bytes_per_line = herc_bytes_per_line,
                                        .banks = 4,
                                        .bank_bytes = herc_bank_bytes,
                                        .page_bytes = herc_page_bytes,
                                        .planes = 1,
                                        .xasp = 7500,
                                        .yasp = 10000};

// The rows of a picture of `height` screen lines at the screen's shape, in
// square pixels: the height stretched by yasp / xasp, rounded. EGA 350
// lines are 452 rows, Hercules 348 lines 464.
constexpr int shown_height(int height, int xasp, int yasp)
{
    return static_cast<int>((2LL * height * yasp + xasp) / (2LL * xasp));
}

// Byte offset of scan line y (0 to 347) within a Hercules page.
constexpr std::size_t herc_line_offset(int y) { return herc_format.line_offset(y); }

// The bytes of one page: plane k's block at plane[k], for `planes` planes
// (1 to the format's count; a page with fewer holds the low bits of each
// colour number).
struct PageView {
    const PageFormat *format = &ega_format;
    int planes = 1;
    const std::uint8_t *plane[ega_planes] = {};
};

// A page held as one block of bytes: the planes' blocks back to back, as a
// movie frame stores them.
PageView page_in_block(const PageFormat &format, const std::uint8_t *bytes, int planes);

// Colour numbers of scan line y (0 to height - 1), one byte a pixel, width
// of them into `out`.
void decode_line(const PageView &page, int y, std::uint8_t *out);

// Every line of the page, top line first: width * height colour numbers.
void decode_page(const PageView &page, std::uint8_t *out);

// Colour number of pixel (x, y); 0 off the page.
unsigned decode_pixel(const PageView &page, int x, int y);

// Lines of a page that may hold bits since the page was last filled, and the
// planes written there: lines first to end - 1 (none while end <= first).
// Power-up memory is zero, and so is an empty record.
struct DrawnLines {
    int first = 0;
    int end = 0;
    std::uint8_t planes = 0;

    bool empty() const { return end <= first; }
    // Lines first..last (first <= last) of `planes` may now hold bits.
    void mark(int from, int last, std::uint8_t in_planes)
    {
        if (empty()) {
            first = from;
            end = last + 1;
        } else {
            first = from < first ? from : first;
            end = last + 1 > end ? last + 1 : end;
        }
        planes = static_cast<std::uint8_t>(planes | in_planes);
    }
};

// Calls each(from, to) for the byte ranges [from, to) of a page's plane that
// lines first..last occupy: one range a bank.
template <typename Each>
void line_ranges(const PageFormat &format, int first, int last, Each each)
{
    // Lines y, y + banks, ... lie one after the other in bank y mod banks.
    for (int bank = 0; bank < format.banks; ++bank) {
        const int from = first + (bank - first % format.banks + format.banks) % format.banks;
        if (from > last) continue;
        const int to = from + (last - from) / format.banks * format.banks;
        each(format.line_offset(from), format.line_offset(to) + static_cast<std::size_t>(format.bytes_per_line));
    }
}

}  // namespace machine
