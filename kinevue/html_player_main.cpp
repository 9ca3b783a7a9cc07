// html_player_main.cpp — the player of the page that `kinevue --html` writes
// (html_export.h), built to WebAssembly: the movie that the page holds, played
// on its canvas with the native player's keys and caption, and the page's
// controls below it. q and Escape stop it there, and it plays again.
//
// What is known of the movie comes as the command line: the speed, the
// adapter, its planes, the frame of a still (-1: none), then each file's
// name and frame count. The page holds those frames, or only the still's;
// they come from the page's loader as they are inflated (playerRead, in
// html_player.js), a piece at a time, and are expanded straight into the
// movie's memory: the movie is never there twice.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "canvas_display.h"
#include "frames.h"
#include "movie_reader.h"
#include "page_format.h"
#include "player.h"
#include "zero_runs.h"

namespace {

// Up to `capacity` bytes of the movie's coding to `to`: their count, 0 at
// its end, -1 when it could not be read (the page is told why).
EM_ASYNC_JS(int, js_read_movie, (std::uint8_t *to, int capacity), { return await playerRead(to, capacity); });
EM_JS(void, js_end_player, (const char *text), { playerEnded(UTF8ToString(text)); });

constexpr int piece_bytes = 1 << 20;

int refuse(const char *why)
{
    js_end_player((std::string("This page's movie cannot be played: ") + why + ".").c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    using namespace kinevue;
    if (argc < 5 || (argc - 5) % 2 != 0) {
        js_end_player("This page does not say what its movie is.");
        return 1;
    }
    const int fps = std::atoi(argv[1]);
    FormatChoice format;
    format.adapter = std::strcmp(argv[2], "hercules") == 0 ? Adapter::hercules : Adapter::ega;
    const int planes = format.adapter == Adapter::ega ? std::atoi(argv[3]) : 1;
    if (format.adapter == Adapter::ega) format.planes = planes;
    const int frame = std::atoi(argv[4]);
    std::vector<PlayedFile> files;
    long long frames = 0;
    for (int i = 5; i < argc; i += 2) {
        files.push_back({argv[i], std::atoi(argv[i + 1])});
        frames += files.back().frames;
    }
    const char *not_described = "it is not the movie the page describes";
    if (fps < 1 || fps > 100 || planes < 1 || planes > 4 || frames < 1 || frame >= frames)
        return refuse(not_described);

    // The frames the page holds, in the memory they are expanded into; the
    // piece that they come in is there before them, as an allocation after
    // theirs would grow the memory by a fifth of it more.
    const std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[piece_bytes]);
    const std::uint64_t frame_bytes =
        format.adapter == Adapter::hercules ? machine::herc_page_bytes : machine::ega_page_bytes * static_cast<std::uint64_t>(planes);
    const std::uint64_t whole = frame_bytes * static_cast<std::uint64_t>(frame >= 0 ? 1 : frames);
    const auto size = static_cast<std::size_t>(whole);
    if (void *room = size == whole ? std::malloc(size) : nullptr) {
        std::free(room);
    } else {
        js_end_player("This page's movie is longer than this browser gives the page memory for.");
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    put_zeros(bytes, size);
    ZeroRunExpander expander(bytes);
    for (;;) {
        const int got = js_read_movie(piece.get(), piece_bytes);
        if (got < 0) return 1;
        if (got == 0) break;
        if (!expander.expand({piece.get(), static_cast<std::size_t>(got)})) return refuse(not_described);
    }
    if (!expander.filled()) return refuse(not_described);
    const MovieRead read = decode_movie(std::move(bytes), format);
    if (!read.movie) return refuse(read.error.c_str());
    const Movie &movie = *read.movie;
    {
        const std::unique_ptr<host::Display> display = web::open_canvas(display_format(movie));
        // q and Escape stop the movie on the page; the page's controls
        // play it again. A still is the one frame the page holds, named
        // by its number among the files' frames.
        PlayOptions options{fps, std::nullopt, true, display->controls()};
        if (frame >= 0) {
            options.frame = 0;
            options.named_from = frame;
            options.named_frames = static_cast<int>(frames);
        }
        play_movie(movie, *display, host::clock(), options, files);
    }
    js_end_player("The movie has stopped.");
    return 0;
}
