#include "encoders.h"

#include "output_file.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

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

// One frame's image, its descriptor and LZW data, compressed by giflib into
// a GIF of its own and cut out from between that GIF's global colour table
// and its trailer. The screen and colour table are the animation's, so the
// bytes are the same as giflib would write in the animation itself.
bool compress_image(Picture &picture, const Rect &rect, const ColorMapObject *map, std::vector<std::uint8_t> &image)
{
    image.clear();
    const WriteFunc to_image = [&image](const std::uint8_t *data, std::size_t size) {
        image.insert(image.end(), data, data + size);
        return true;
    };
    GifOutput out{&to_image};
    int error = 0;
    GifFileType *gif = EGifOpen(&out, gif_output, &error);
    if (gif == nullptr) return false;
    bool ok = EGifPutScreenDesc(gif, picture.width, picture.height, map->BitsPerPixel, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, nullptr) == GIF_OK;
    for (int y = rect.top; ok && y < rect.top + rect.height; ++y) {
        GifPixelType *line = picture.pixels.data() +
                             static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                             static_cast<std::size_t>(rect.left);
        ok = EGifPutLine(gif, line, rect.width) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    // Signature and version (6 bytes), logical screen descriptor (7), colour
    // table (3 a colour) before the image separator 0x2C; the trailer 0x3B
    // after the image.
    const std::size_t head = 6 + 7 + 3 * static_cast<std::size_t>(map->ColorCount);
    if (!ok || image.size() <= head || image[head] != 0x2C || image.back() != 0x3B) return false;
    image.pop_back();
    image.erase(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(head));
    return true;
}

bool write_file(const std::string &path, const std::function<bool(const WriteFunc &)> &encode)
{
    return write_output(path, encode);
}

struct PngOutput {
    const WriteFunc *write = nullptr;
};

void png_output(png_structp png, png_bytep data, png_size_t size)
{
    auto *out = static_cast<PngOutput *>(png_get_io_ptr(png));
    if (!(*out->write)(data, size)) png_error(png, "write failed");
}

void png_flush(png_structp) {}

// libpng reports a failure by jumping back to the setjmp in write_png_to_func;
// the message is not needed there.
void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warn(png_structp, png_const_charp) {}

// Nothing with a destructor may live in here: libpng leaves by longjmp.
bool encode_png(const Picture &picture, const png_color *colours, int colour_count, int depth, PngOutput &out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, png_output, png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, colour_count);
    png_write_info(png, info);
    png_set_packing(png);  // one byte a pixel in, packed to the bit depth
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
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

    // Frames are made in order, a batch at a time; the images of a batch are
    // compressed side by side, one thread each, and then written in order.
    const int batch = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::vector<Picture> pictures(static_cast<std::size_t>(batch) + 1);  // [0]: the frame before the batch
    std::vector<Rect> rects(static_cast<std::size_t>(batch));
    std::vector<std::vector<std::uint8_t>> images(static_cast<std::size_t>(batch));
    std::vector<char> compressed(static_cast<std::size_t>(batch));
    for (int first = 0; ok && first < animation.frame_count; first += batch) {
        const auto count = static_cast<std::size_t>(std::min(batch, animation.frame_count - first));
        for (std::size_t j = 0; j < count; ++j) {
            Picture &picture = pictures[j + 1];
            animation.frame(first + static_cast<int>(j), picture);
            assert(picture.width == animation.width && picture.height == animation.height);
            rects[j] = changed_rect(picture, first + j == 0 ? nullptr : &pictures[j]);
        }
        auto compress = [&](std::size_t j) { compressed[j] = compress_image(pictures[j + 1], rects[j], map, images[j]); };
        std::vector<std::thread> threads;
        for (std::size_t j = 1; j < count; ++j) {
            try {
                threads.emplace_back(compress, j);
            } catch (const std::system_error &) {
                compress(j);  // no thread to be had: this one here, then
            }
        }
        compress(0);
        for (std::thread &thread : threads) thread.join();
        for (std::size_t j = 0; ok && j < count; ++j)
            ok = compressed[j] && put_frame_control(gif, animation.delay_cs) &&
                 gif_output(gif, images[j].data(), static_cast<int>(images[j].size())) ==
                     static_cast<int>(images[j].size());
        std::swap(pictures[0], pictures[count]);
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
    png_color colours[256];
    for (std::size_t i = 0; i < palette.size(); ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    PngOutput out{&write};
    return encode_png(picture, colours, static_cast<int>(palette.size()), depth, out);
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
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') width = width * 10 + (pattern[j++] - '0');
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
    if (conversions == 0) {
        error = "it holds no frame-number conversion such as %d or %03d";
        return false;
    }
    suffix_ = text;
    return true;
}

std::string NamePattern::name(int number) const
{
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
