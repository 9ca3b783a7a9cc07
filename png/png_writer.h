// png_writer.h — pictures of palette indices as PNG files.
//
// USAGE
//   const png_writer::Colour palette[] = {{0, 0, 0}, {255, 255, 255}};
//   png_writer::PaletteImage image{width, height, 1, palette, pixels};
//   png_writer::write_palette_png(image, png_writer::Filter::adaptive, write);
//
// The picture is colour type palette, `depth` bits a pixel, not interlaced.
// Pixels come one byte a pixel, each an index into the palette, row after
// row; they are packed to the depth here, the first pixel of a byte in its
// most significant bits, the last byte of a row padded with zeros.
//
// The bytes go to a write callback, in pieces, in order; a callback that
// returns false stops the encoder, which then returns false too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace png_writer {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
};

// How rows are filtered before compression: not at all (the cheapest to
// make), or as libpng chooses row by row (the smallest file).
enum class Filter { none, adaptive };

struct PaletteImage {
    int width = 0;
    int height = 0;
    int depth = 1;                    // bits a pixel: 1, 2, 4 or 8
    std::span<const Colour> palette;  // at most 2^depth colours
    const std::uint8_t *pixels = nullptr;
};

using WriteFunc = std::function<bool(const std::uint8_t *data, std::size_t size)>;

// False when libpng fails or a write does.
bool write_palette_png(const PaletteImage &image, Filter filter, const WriteFunc &write);

}  // namespace png_writer
