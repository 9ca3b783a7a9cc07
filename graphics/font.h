// font.h — the built-in 8 x 8 bitmap font of the graphics library.
//
// One glyph for each printable ASCII character (' ' to '~'). Row 0 is the
// top; the most significant bit of a row is its leftmost pixel. Spacing is
// inside the cell (column 7 and, but for descenders, row 7 are blank), so
// texts are set cell against cell. Characters outside the range draw as
// blanks.
#pragma once

#include <cstdint>

constexpr int font_cell = 8;

// The eight rows of the glyph for c.
const std::uint8_t *font_glyph(unsigned char c);
