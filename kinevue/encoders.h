// encoders.h — pictures to GIF and PNG.
//
// Each encoder hands its output to a write callback, in pieces, in order;
// the memory and file versions are thin wrappers around that. A callback
// that returns false stops the encoder, which then returns false too.
//
// GIF: one logical screen the size of the pictures, a global colour table of
// the palette (2, 4, 8 or 16 entries), the application extension that makes
// viewers loop forever, then one image a frame, each after a graphics
// control extension that holds its delay in hundredths of a second. The
// first image is the whole first frame; each later one is only the rectangle
// that changed since the frame before, drawn over it (disposal: leave in
// place). A frame that changes nothing is a single unchanged pixel. For the
// wave movie that is the inside of the plot box, about a third of a frame.
//
// PNG: one picture, colour type palette, 1, 2 or 4 bits a pixel to fit the
// palette, no interlacing.
//
// Everything runs on the calling thread: one frame after the other, each
// compressed straight into the one GIF.
#pragma once

#include "frames.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kinevue {

// Supplies frame `index` (0 to count - 1) of an animation, in order.
using FrameFunc = std::function<void(int index, Picture &out)>;

struct Animation {
    int frame_count = 0;
    int width = 0;
    int height = 0;
    int delay_cs = 10;  // hundredths of a second each frame stays
    std::vector<Rgb> palette;  // 2, 4, 8 or 16 colours
    FrameFunc frame;
};

// The memory versions return no bytes when the library fails.
bool write_gif_to_func(const Animation &animation, const ByteSink &write);
std::vector<std::uint8_t> write_gif_to_mem(const Animation &animation);
// False with errno set when the file cannot be written. The file is written
// as write_output() of platform/file_io.h says: complete, or not at all.
bool write_gif_file(const std::string &path, const Animation &animation);

bool write_png_to_func(const Picture &picture, std::span<const Rgb> palette, const ByteSink &write);
// Frame `index` of the movie as the PNG of what render_frame draws, in the
// movie's palette. A movie of one bit a pixel hands its lines over as they
// are: a line of a one-plane page is a one-bit PNG row already.
bool write_frame_png_to_func(const Movie &movie, int index, bool exact_pixels, const ByteSink &write);
std::vector<std::uint8_t> write_png_to_mem(const Picture &picture, std::span<const Rgb> palette);
bool write_png_file(const std::string &path, const Picture &picture, std::span<const Rgb> palette);

// A file name pattern for numbered PNG files: text with one frame-number
// conversion, %d or with a width and zero padding such as %3d or %03d
// (width at most 9), and %% for a literal %. Nothing else may follow a %,
// so a pattern never reaches printf. A pattern without a conversion is a
// plain name, the one file of a single frame.
class NamePattern {
public:
    // False, with the reason in `error`, for a pattern that breaks the rule.
    bool parse(const std::string &pattern, std::string &error);
    // The file of frame `number`; for a plain name, that name.
    std::string name(int number) const;
    // Whether the names hold the frame number, so that frames differ.
    bool numbered() const { return numbered_; }

private:
    std::string prefix_;
    std::string suffix_;
    int width_ = 0;
    bool zero_pad_ = false;
    bool numbered_ = false;
};

// An animation of the movie's frames (or of one frame), as `render_frame`
// draws them.
Animation movie_animation(const Movie &movie, bool exact_pixels, int fps, int first_frame, int frame_count);

}  // namespace kinevue
