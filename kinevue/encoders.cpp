#include "encoders.h"

#include "output_file.h"
#include "png_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kinevue {

namespace {

struct GifOutput {
    const WriteFunc *write = nullptr;
    bool failed = false;
};

int gif_output(GifFileType *gif, const GifByteType *data, int size)
{
    auto *out = static_cast<GifOutput *>(gif->UserData);
    if (out->failed || !(*out->write)(data, static_cast<std::size_t>(size))) {
        out->failed = true;
        return 0;
    }
    return size;
}

int palette_bits(std::size_t colours)
{
    assert(colours >= 2 && colours <= 256 && std::has_single_bit(colours) && "palette of 2, 4, ... 256 colours");
    return std::countr_zero(colours);
}

// The application extension that viewers loop by: identifier "NETSCAPE2.0",
// then sub-block 1 with a 16-bit loop count, where 0 means forever.
bool put_loop_extension(GifFileType *gif)
{
    static const GifByteType app_id[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop_forever[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof app_id, app_id) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loop_forever, loop_forever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// The part of `picture` that differs from `previous`: the whole picture for
// the first frame, at least one pixel for a frame that repeats the last.
struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

Rect changed_rect(const Picture &picture, const Picture *previous)
{
    if (previous == nullptr) return {0, 0, picture.width, picture.height};
    const auto w = static_cast<std::size_t>(picture.width);
    int left = picture.width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t *now = picture.pixels.data() + w * static_cast<std::size_t>(y);
        const std::uint8_t *before = previous->pixels.data() + w * static_cast<std::size_t>(y);
        if (std::memcmp(now, before, w) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x = 0;
        while (now[x] == before[x]) ++x;
        left = std::min(left, x);
        x = picture.width - 1;
        while (now[x] == before[x]) --x;
        right = std::max(right, x);
    }
    if (top < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

bool put_frame_control(GifFileType *gif, int delay_cs)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // later frames draw over this one
    control.DelayTime = delay_cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extension_size = EGifGCBToExtension(&control, extension);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_size), extension) == GIF_OK;
}

// One frame's rectangle: its image descriptor and LZW data, row by row.
bool put_image(GifFileType *gif, const Picture &picture, const Rect &rect)
{
    if (EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, nullptr) != GIF_OK) return false;
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
        // giflib takes a non-const line but only reads it.
        auto *line = const_cast<GifPixelType *>(picture.pixels.data() +
                                                static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                                static_cast<std::size_t>(rect.left));
        if (EGifPutLine(gif, line, rect.width) != GIF_OK) return false;
    }
    return true;
}

bool write_file(const std::string &path, const std::function<bool(const WriteFunc &)> &encode)
{
    return write_output(path, encode);
}

}  // namespace

bool write_gif_to_func(const Animation &animation, const WriteFunc &write)
{
    const int bits = palette_bits(animation.palette.size());
    GifOutput out{&write};
    int error = 0;
    GifFileType *gif = EGifOpen(&out, gif_output, &error);
    if (gif == nullptr) return false;
    EGifSetGifVersion(gif, true);

    std::vector<GifColorType> colours;
    for (const Rgb &c : animation.palette) colours.push_back({c.r, c.g, c.b});
    ColorMapObject *map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    bool ok = map != nullptr &&
              EGifPutScreenDesc(gif, animation.width, animation.height, bits, 0, map) == GIF_OK &&
              put_loop_extension(gif);

    // Frames are made in order into two pictures, this one and the one
    // before, which the changed rectangle is taken against.
    Picture pictures[2];
    for (int index = 0; ok && index < animation.frame_count; ++index) {
        Picture &picture = pictures[index % 2];
        animation.frame(index, picture);
        assert(picture.width == animation.width && picture.height == animation.height);
        const Rect rect = changed_rect(picture, index == 0 ? nullptr : &pictures[(index + 1) % 2]);
        ok = put_frame_control(gif, animation.delay_cs) && put_image(gif, picture, rect);
    }
    GifFreeMapObject(map);
    // Closing writes the trailer and frees the handle in every case.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok && !out.failed;
}

std::vector<std::uint8_t> write_gif_to_mem(const Animation &animation)
{
    std::vector<std::uint8_t> bytes;
    const bool ok = write_gif_to_func(animation, [&](const std::uint8_t *data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    if (!ok) bytes.clear();
    return bytes;
}

bool write_gif_file(const std::string &path, const Animation &animation)
{
    return write_file(path, [&](const WriteFunc &write) { return write_gif_to_func(animation, write); });
}

bool write_png_to_func(const Picture &picture, std::span<const Rgb> palette, const WriteFunc &write)
{
    const int bits = palette_bits(palette.size());
    // The bit depths a palette PNG allows: 1, 2, 4, 8.
    const int depth = bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8;
    std::vector<png_writer::Colour> colours;
    for (const Rgb &c : palette) colours.push_back({c.r, c.g, c.b});
    const png_writer::PaletteImage image{picture.width, picture.height, depth, colours, picture.pixels.data()};
    return png_writer::write_palette_png(image, png_writer::Filter::adaptive, write);
}

std::vector<std::uint8_t> write_png_to_mem(const Picture &picture, std::span<const Rgb> palette)
{
    std::vector<std::uint8_t> bytes;
    const bool ok = write_png_to_func(picture, palette, [&](const std::uint8_t *data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    if (!ok) bytes.clear();
    return bytes;
}

bool write_png_file(const std::string &path, const Picture &picture, std::span<const Rgb> palette)
{
    return write_file(path, [&](const WriteFunc &write) { return write_png_to_func(picture, palette, write); });
}

bool NamePattern::parse(const std::string &pattern, std::string &error)
{
    std::string text;
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            text += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        const bool zero = j < pattern.size() && pattern[j] == '0';
        if (zero) ++j;
        int width = 0;
        const std::size_t digits_start = j;
        // One digit at most is allowed; more are only skipped, never added up.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
            if (j == digits_start) width = pattern[j] - '0';
            ++j;
        }
        if (j >= pattern.size() || pattern[j] != 'd' || j - digits_start > 1 || (zero && width == 0)) {
            error = "only %d, %Nd or %0Nd (N from 1 to 9) and %% may follow a %";
            return false;
        }
        if (++conversions > 1) {
            error = "it holds more than one frame-number conversion";
            return false;
        }
        prefix_ = text;
        text.clear();
        width_ = width;
        zero_pad_ = zero;
        i = j;
    }
    numbered_ = conversions == 1;
    if (!numbered_) prefix_.clear();
    suffix_ = text;
    return true;
}

std::string NamePattern::name(int number) const
{
    if (!numbered_) return suffix_;
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width_)
        digits.insert(digits.begin(), static_cast<std::size_t>(width_) - digits.size(), zero_pad_ ? '0' : ' ');
    return prefix_ + digits + suffix_;
}

Animation movie_animation(const Movie &movie, bool exact_pixels, int fps, int first_frame, int frame_count)
{
    assert(fps > 0 && first_frame >= 0 && first_frame + frame_count <= movie.frame_count);
    Animation animation;
    animation.frame_count = frame_count;
    animation.width = movie.width;
    animation.height = exact_pixels ? movie.height : corrected_height(movie.height, movie.xasp, movie.yasp);
    animation.delay_cs = (100 + fps / 2) / fps;
    animation.palette = movie_palette(movie);
    animation.frame = [&movie, exact_pixels, first_frame](int index, Picture &out) {
        render_frame(movie, first_frame + index, exact_pixels, out);
    };
    return animation;
}

}  // namespace kinevue
