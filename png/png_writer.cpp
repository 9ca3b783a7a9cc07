#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cassert>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace png_writer {

namespace {

void png_output(png_structp png, png_bytep data, png_size_t size)
{
    const auto *write = static_cast<const host::ByteSink *>(png_get_io_ptr(png));
    if (!(*write)(data, size)) png_error(png, "write failed");
}

void png_flush(png_structp) {}

// libpng reports a failure by jumping back to the setjmp in encode; the
// message is not needed there, and nothing is printed.
void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warn(png_structp, png_const_charp) {}

// Indices 0 and 1, one byte a pixel, to one bit a pixel, the first pixel in
// the most significant bit; the last byte is padded with zeros.
void pack_bits(const std::uint8_t *pixels, std::size_t width, std::uint8_t *row)
{
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, pixels + x, sizeof eight);
        eight &= 0x0101010101010101u;
        // Gathers bit 0 of every byte into the top byte, the first pixel
        // (the lowest byte) into its most significant bit.
        row[x / 8] = static_cast<std::uint8_t>((eight * 0x8040201008040201u) >> 56);
    }
    if (x < width) {
        std::uint8_t last = 0;
        for (std::size_t i = 0; x + i < width; ++i) last = static_cast<std::uint8_t>(last | (pixels[x + i] & 1) << (7 - i));
        row[x / 8] = last;
    }
}

// The rows of a picture as libpng takes them, packed to the depth or, with
// `unpacked`, one byte a pixel for libpng to pack.
struct Rows {
    const PaletteImage *palette_image = nullptr;  // packed here, or
    const PackedImage *packed = nullptr;          // packed already
    std::uint8_t *row = nullptr;                  // a packed row of a one-bit palette image
    // The row above, kept to choose each row's filter here; none where
    // libpng packs the rows and chooses.
    std::uint8_t *above = nullptr;  // zeros at first
    std::size_t row_bytes = 0;

    bool unpacked() const { return palette_image != nullptr && palette_image->depth > 1 && palette_image->depth < 8; }
    const std::uint8_t *get(int y) const
    {
        if (packed) return packed->row(y);
        const auto width = static_cast<std::size_t>(palette_image->width);
        const std::uint8_t *pixels = palette_image->pixels + width * static_cast<std::size_t>(y);
        if (palette_image->depth != 1) return pixels;
        // Packed here, eight pixels at a time; a row that repeats the one
        // above (an aspect stretch) is not packed again.
        if (y == 0 || std::memcmp(pixels, pixels - width, width) != 0) pack_bits(pixels, width, row);
        return row;
    }
};

// Whether a row goes smaller as its difference from the row above (the Up
// filter) than as it is: libpng's own rule (the smaller sum of the bytes
// taken as signed magnitudes; a tie keeps the row as it is), worked out for
// the whole row at once, which the compiler can do many bytes at a time.
bool against_row_above(const std::uint8_t *row, const std::uint8_t *above, std::size_t bytes)
{
    unsigned as_is = 0, up = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned v = row[i];
        const unsigned d = static_cast<std::uint8_t>(row[i] - above[i]);
        as_is += v < 128 ? v : 256 - v;
        up += d < 128 ? d : 256 - d;
    }
    return up < as_is;
}

// Nothing with a destructor may live in here: libpng leaves by longjmp.
bool encode(int width, int height, int depth, const png_color *colours, int colour_count, Filter filter,
            const host::ByteSink &write, const Rows &rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, const_cast<host::ByteSink *>(&write), png_output, png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, colour_count);
    if (filter == Filter::none) {
        png_set_filter(png, 0, PNG_FILTER_NONE);
    } else {
        png_set_filter(png, 0, PNG_FILTER_NONE | PNG_FILTER_UP);
        png_set_compression_strategy(png, Z_RLE);
    }
    png_write_info(png, info);
    if (rows.unpacked()) png_set_packing(png);  // one byte a pixel in, packed to the depth
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row = rows.get(y);
        // The first row goes with both filters allowed, so that libpng
        // keeps the row above from then on (its "above" is zeros, a tie: it
        // stays as it is).
        if (rows.above != nullptr && y > 0)
            png_set_filter(png, 0, against_row_above(row, rows.above, rows.row_bytes) ? PNG_FILTER_UP : PNG_FILTER_NONE);
        if (rows.above != nullptr) std::memcpy(rows.above, row, rows.row_bytes);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The palette as libpng takes it.
struct Palette {
    png_color colours[256];
    int count = 0;

    Palette(std::span<const host::Rgb> palette, [[maybe_unused]] int depth)
    {
        assert((depth == 1 || depth == 2 || depth == 4 || depth == 8) && "a palette PNG's depths");
        assert(!palette.empty() && palette.size() <= (std::size_t{1} << depth));
        for (const host::Rgb &c : palette) colours[count++] = {c.r, c.g, c.b};
    }
};

std::size_t row_bytes(int width, int depth)
{
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8;
}

}  // namespace

bool write_palette_png(const PaletteImage &image, Filter filter, const host::ByteSink &write)
{
    const Palette palette(image.palette, image.depth);
    const std::size_t bytes = row_bytes(image.width, image.depth);
    std::vector<std::uint8_t> row(image.depth == 1 ? bytes : 0);
    // Rows of 1 or 8 bits a pixel reach libpng as they are, so their
    // filters can be chosen here.
    std::vector<std::uint8_t> above(filter == Filter::adaptive && (image.depth == 1 || image.depth == 8) ? bytes : 0);
    return encode(image.width, image.height, image.depth, palette.colours, palette.count, filter, write,
                  Rows{&image, nullptr, row.data(), above.empty() ? nullptr : above.data(), bytes});
}

bool write_packed_png(const PackedImage &image, Filter filter, const host::ByteSink &write)
{
    const Palette palette(image.palette, image.depth);
    const std::size_t bytes = row_bytes(image.width, image.depth);
    std::vector<std::uint8_t> above(filter == Filter::adaptive ? bytes : 0);
    return encode(image.width, image.height, image.depth, palette.colours, palette.count, filter, write,
                  Rows{nullptr, &image, nullptr, above.empty() ? nullptr : above.data(), bytes});
}

}  // namespace png_writer
