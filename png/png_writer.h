// png_writer.h — pictures of palette indices as PNG files.
//
// USAGE
//   const host::Rgb palette[] = {{0, 0, 0}, {255, 255, 255}};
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

#include "platform/display.h"
#include "platform/file_io.h"

namespace png_writer {

// How rows are filtered and compressed: not filtered, at zlib's default
// level; or each row as it is or as its difference from the row above,
// whichever libpng finds smaller, run-length coded. For a movie frame the
// second is a fifth of the first's time and 8 % larger (a repeated row is
// all zeros against the row above; a drawn row is mostly runs).
enum class Filter { none, adaptive };

struct PaletteImage {
    int width = 0;
    int height = 0;
    int depth = 1;                    // bits a pixel: 1, 2, 4 or 8
    std::span<const host::Rgb> palette;  // at most 2^depth colours
    const std::uint8_t *pixels = nullptr;
};

// A picture whose rows come packed at the depth already, as a page of one
// plane holds its lines: row(y) is row y's (width * depth + 7) / 8 bytes,
// valid until the next call.
struct PackedImage {
    int width = 0;
    int height = 0;
    int depth = 1;
    std::span<const host::Rgb> palette;
    std::function<const std::uint8_t *(int y)> row;
};

// False when libpng fails or a write does.
bool write_palette_png(const PaletteImage &image, Filter filter, const host::ByteSink &write);
bool write_packed_png(const PackedImage &image, Filter filter, const host::ByteSink &write);

}  // namespace png_writer
