#include "encoders.h"

#include "png_writer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kinevue {

namespace {

int palette_bits(std::size_t colours)
{
    assert(colours >= 2 && colours <= 256 && std::has_single_bit(colours) && "palette of 2, 4, ... 256 colours");
    return std::countr_zero(colours);
}

// The GIF is written here, not by a library, because a measurement showed
// the library to be the cost: giflib's hashed LZW took 62 % of the whole
// export, and the one other GIF encoder packaged for Debian was slower
// still. A direct table (the next code looked up by the current code and the
// next pixel, no hashing) that also steps over runs of one colour writes the
// same bytes in 0.4 of the time (the ten-frame export, 6.8 ms against 2.7 ms
// in bench_replay). The tests hold it to giflib: giflib decodes every GIF
// they write, and its own GIF of the same frames is never smaller.

void put_u16(std::vector<std::uint8_t> &out, int value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// The header, the logical screen with its global colour table, and the
// application extension that viewers loop by: identifier "NETSCAPE2.0",
// then sub-block 1 with a 16-bit loop count, where 0 means forever.
void put_screen(std::vector<std::uint8_t> &out, const Animation &animation, int bits)
{
    static const char header[] = "GIF89a";
    out.insert(out.end(), header, header + 6);
    put_u16(out, animation.width);
    put_u16(out, animation.height);
    // A global colour table of 2^bits entries, colour resolution bits, no sorting.
    out.push_back(static_cast<std::uint8_t>(0x80 | (bits - 1) << 4 | (bits - 1)));
    out.push_back(0);  // background colour
    out.push_back(0);  // no pixel aspect given
    for (const Rgb &c : animation.palette) out.insert(out.end(), {c.r, c.g, c.b});
    static const std::uint8_t loop_forever[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A',
                                                'P',  'E',  '2', '.', '0', 3,   1,   0,   0, 0};
    out.insert(out.end(), std::begin(loop_forever), std::end(loop_forever));
}

// The graphics control extension before each image: later frames draw over
// this one (disposal 1, leave in place), no transparent colour, the delay.
void put_frame_control(std::vector<std::uint8_t> &out, int delay_cs)
{
    out.insert(out.end(), {0x21, 0xF9, 4, 1 << 2});
    put_u16(out, delay_cs);
    out.insert(out.end(), {0xFF, 0});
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

// Variable-length LZW codes, least significant bit first, into data
// sub-blocks of at most 255 bytes. The code table grows a bit wider when its
// next free code no longer fits, and starts over with a clear code when it
// is full at 4095 codes, as the common encoders do.
class LzwEncoder {
public:
    explicit LzwEncoder(int bits)
        : root_bits_(std::max(bits, 2)), next_(max_codes << root_bits_), code_run_(max_codes),
          runs_(std::make_unique_for_overwrite<std::uint16_t[]>(max_codes << root_bits_)),
          longest_run_(std::size_t{1} << root_bits_)
    {
        // Each root is the run of its colour one pixel long.
        for (std::uint32_t root = 0; root < longest_run_.size(); ++root) code_run_[root] = 1 << 8 | root;
    }

    void put_image(std::vector<std::uint8_t> &out, const Picture &picture, const Rect &rect)
    {
        const auto stride = static_cast<std::size_t>(picture.width);
        out.push_back(static_cast<std::uint8_t>(root_bits_));
        encode(out, picture.pixels.data() + stride * static_cast<std::size_t>(rect.top) + static_cast<std::size_t>(rect.left),
               stride, static_cast<std::size_t>(rect.width), static_cast<std::size_t>(rect.height));
        out.push_back(0);  // block terminator
    }

private:
    static constexpr std::size_t max_codes = 4096;

    // The code stream of the rows, in sub-blocks onto `out`. A row's codes
    // go to codes_ first, and the whole sub-blocks after each row. Everything
    // else lives in locals here, so that the loop keeps it in registers.
    void encode(std::vector<std::uint8_t> &out, const std::uint8_t *row, std::size_t stride, std::size_t width,
                std::size_t height)
    {
        // A row is at most a code a pixel, of at most 12 bits, and a clear
        // code; the image ends with two more codes.
        codes_.resize(254 + (width + 3) * 3 / 2 + 1);
        const int root_bits = root_bits_;
        const unsigned clear = 1u << root_bits;
        std::uint16_t *const next = next_.data();
        std::uint8_t *const first_byte = codes_.data();
        std::uint8_t *byte = first_byte;
        const auto put_blocks = [&](std::size_t bytes) {
            for (std::size_t at = 0; at < bytes; at += 255) {
                const std::size_t block = std::min<std::size_t>(255, bytes - at);
                out.push_back(static_cast<std::uint8_t>(block));
                out.insert(out.end(), first_byte + at, first_byte + at + block);
            }
            const auto left = static_cast<std::size_t>(byte - first_byte) - bytes;
            std::memmove(first_byte, first_byte + bytes, left);
            byte = first_byte + left;
        };
        std::uint64_t acc = 0;
        int acc_bits = 0;
        unsigned free = 0;
        int code_bits = 0;
        std::uint32_t *const code_run = code_run_.data();
        std::uint16_t *const runs = runs_.get();
        unsigned *const longest_run = longest_run_.data();
        const auto start_table = [&] {
            std::fill(next_.begin(), next_.end(), std::uint16_t{0});
            free = clear + 2;
            code_bits = root_bits + 1;
            std::fill(longest_run_.begin(), longest_run_.end(), 1u);
        };

        const auto put_code = [&](unsigned code) {
            acc |= std::uint64_t{code} << acc_bits;
            acc_bits += code_bits;
            while (acc_bits >= 8) {
                *byte++ = static_cast<std::uint8_t>(acc);
                acc >>= 8;
                acc_bits -= 8;
            }
            // The decoder adds a code for each code it reads after the
            // first, so a wider code is due once the next free one no longer
            // fits.
            if (free >= 1u << code_bits && code_bits < 12) ++code_bits;
        };

        start_table();
        put_code(clear);
        unsigned code = row[0];
        std::size_t x = 1;
        for (std::size_t y = 0; y < height; ++y, row += stride, x = 0) {
            for (; x < width; ++x) {
                const unsigned pixel = row[x];
                const std::size_t slot = std::size_t{code} << root_bits | pixel;
                if (next[slot] != 0) {
                    code = next[slot];
                    continue;
                }
                put_code(code);
                if (free == max_codes - 1) {
                    put_code(clear);
                    start_table();
                } else {
                    next[slot] = static_cast<std::uint16_t>(free);
                    // A run of one colour made one pixel longer is a run too.
                    const std::uint32_t run = code_run[code];
                    code_run[free] = 0;
                    if (run != 0 && (run & 0xFF) == pixel) {
                        const unsigned length = (run >> 8) + 1;
                        code_run[free] = run + 0x100;
                        runs[std::size_t{pixel} * max_codes + length] = static_cast<std::uint16_t>(free);
                        longest_run[pixel] = length;
                    }
                    ++free;
                }
                code = pixel;
                // Where a string starts on a run of its colour, the codes of
                // the run's lengths follow one another in the table: the
                // longest that the run fills is where the walk would end.
                const std::size_t most = std::min<std::size_t>(longest_run[pixel] - 1, width - 1 - x);
                std::size_t more = 0;
                while (more < most && row[x + 1 + more] == pixel) ++more;
                if (more > 0) {
                    code = runs[std::size_t{pixel} * max_codes + more + 1];
                    x += more;
                }
            }
            put_blocks(static_cast<std::size_t>(byte - first_byte) / 255 * 255);
        }
        put_code(code);
        put_code(clear + 1);  // end of information
        if (acc_bits > 0) *byte++ = static_cast<std::uint8_t>(acc);
        put_blocks(static_cast<std::size_t>(byte - first_byte));
    }

    int root_bits_;
    std::vector<std::uint16_t> next_;  // the code of code + pixel, or 0 for none yet
    // Of each code that stands for a run of one colour: its length << 8 |
    // the colour; 0 for the others.
    std::vector<std::uint32_t> code_run_;
    std::unique_ptr<std::uint16_t[]> runs_;  // colour * 4096 + length: the code of that run
    std::vector<unsigned> longest_run_;      // of each colour, the longest run with a code
    std::vector<std::uint8_t> codes_;        // the code stream not yet in a sub-block
};

bool write_file(const std::string &path, const std::function<bool(const ByteSink &)> &encode)
{
    return host::write_output(path, encode);
}

}  // namespace

bool write_gif_to_func(const Animation &animation, const ByteSink &write)
{
    const int bits = palette_bits(animation.palette.size());
    std::vector<std::uint8_t> out;
    put_screen(out, animation, bits);
    LzwEncoder lzw(bits);
    // Frames are made in order into two pictures, this one and the one
    // before, which the changed rectangle is taken against. Each frame goes
    // out as soon as it is encoded.
    Picture pictures[2];
    for (int index = 0; index < animation.frame_count; ++index) {
        Picture &picture = pictures[index % 2];
        animation.frame(index, picture);
        assert(picture.width == animation.width && picture.height == animation.height);
        const Rect rect = changed_rect(picture, index == 0 ? nullptr : &pictures[(index + 1) % 2]);
        put_frame_control(out, animation.delay_cs);
        out.push_back(0x2C);  // image descriptor: the rectangle, no local colours, not interlaced
        for (const int value : {rect.left, rect.top, rect.width, rect.height}) put_u16(out, value);
        out.push_back(0);
        lzw.put_image(out, picture, rect);
        if (index + 1 < animation.frame_count) {
            if (!write(out.data(), out.size())) return false;
            out.clear();
        }
    }
    out.push_back(0x3B);  // trailer
    return write(out.data(), out.size());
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
    return write_file(path, [&](const ByteSink &write) { return write_gif_to_func(animation, write); });
}

bool write_png_to_func(const Picture &picture, std::span<const Rgb> palette, const ByteSink &write)
{
    const int bits = palette_bits(palette.size());
    // The bit depths a palette PNG allows: 1, 2, 4, 8.
    const int depth = bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8;
    const png_writer::PaletteImage image{picture.width, picture.height, depth, palette, picture.pixels.data()};
    return png_writer::write_palette_png(image, png_writer::Filter::adaptive, write);
}

bool write_frame_png_to_func(const Movie &movie, int index, bool exact_pixels, const ByteSink &write)
{
    const std::vector<Rgb> palette = movie_palette(movie);
    if (movie.colour_bits() != 1) {
        Picture picture;
        render_frame(movie, index, exact_pixels, picture);
        return write_png_to_func(picture, palette, write);
    }
    const machine::PageView page = frame_page(movie, index);
    const int height = picture_height(movie, exact_pixels);
    const png_writer::PackedImage image{movie.width, height, 1, palette, [&](int row) {
        const int line = exact_pixels ? row : source_line(row, height, movie.height);
        return page.plane[0] + page.format->line_offset(line);
    }};
    return png_writer::write_packed_png(image, png_writer::Filter::adaptive, write);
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
    return write_file(path, [&](const ByteSink &write) { return write_png_to_func(picture, palette, write); });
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
    animation.height = picture_height(movie, exact_pixels);
    animation.delay_cs = (100 + fps / 2) / fps;
    animation.palette = movie_palette(movie);
    animation.frame = [&movie, exact_pixels, first_frame](int index, Picture &out) {
        render_frame(movie, first_frame + index, exact_pixels, out);
    };
    return animation;
}

}  // namespace kinevue
