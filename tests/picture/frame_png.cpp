// frame_png — one frame of a movie file as a PNG picture, to look at.
//   frame_png ega|herc MOVIE FRAME OUT.png [ZOOM]
// Lit pixels are white on black, each shown as ZOOM x ZOOM (default 2) so
// that the 8 x 8 text can be read.
#include "movie_frames.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 5 || (std::strcmp(argv[1], "ega") != 0 && std::strcmp(argv[1], "herc") != 0)) {
        std::fprintf(stderr, "usage: frame_png ega|herc MOVIE FRAME OUT.png [ZOOM]\n");
        return 2;
    }
    const MovieAdapter adapter = std::strcmp(argv[1], "ega") == 0 ? MovieAdapter::ega : MovieAdapter::herc;
    const int index = std::atoi(argv[3]);
    const int zoom = argc > 5 ? std::max(1, std::atoi(argv[5])) : 2;

    const Frame frame = decode_frame(read_file(argv[2]), adapter, index);
    if (frame.width == 0) {
        std::fprintf(stderr, "frame_png: %s has no frame %d\n", argv[2], index);
        return 1;
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width * zoom);
    image.height = static_cast<png_uint_32>(frame.height * zoom);
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t y = 0; y < image.height; ++y)
        for (std::size_t x = 0; x < image.width; ++x)
            pixels[y * image.width + x] =
                frame.at(static_cast<int>(x) / zoom, static_cast<int>(y) / zoom) ? 255 : 0;
    if (!png_image_write_to_file(&image, argv[4], 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "frame_png: %s\n", image.message);
        return 1;
    }
    return 0;
}
