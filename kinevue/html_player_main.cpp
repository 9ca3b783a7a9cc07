// html_player_main.cpp — the player of the page that `kinevue --html` writes
// (html_export.h), built to WebAssembly: the movie that the page holds, played
// on its canvas with the native player's keys and caption, and the page's
// controls below it. q and Escape stop it there, and it plays again.
//
// The page's loader hands over the movie's bytes (playerMovie) and what is
// known of them as the command line: the speed, the adapter, its planes,
// the frame of a still (-1: none), then each file's name and frame count.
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
#include "player.h"
#include "zero_runs.h"

namespace {

EM_JS(int, js_movie_size, (), { return playerMovie.length; });
EM_JS(void, js_take_movie, (std::uint8_t *to), {
    HEAPU8.set(playerMovie, to);
    playerMovie = null;
});
EM_JS(void, js_end_player, (const char *text), { playerEnded(UTF8ToString(text)); });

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
    if (format.adapter == Adapter::ega) format.planes = std::atoi(argv[3]);
    const int frame = std::atoi(argv[4]);
    std::vector<PlayedFile> files;
    for (int i = 5; i < argc; i += 2) files.push_back({argv[i], std::atoi(argv[i + 1])});

    // The movie as the page hands it over (not zeroed first, as a vector
    // would be), then expanded.
    const auto coded_size = static_cast<std::size_t>(js_movie_size());
    std::unique_ptr<std::uint8_t[]> coded(new std::uint8_t[coded_size]);
    js_take_movie(coded.get());
    std::vector<std::uint8_t> bytes;
    const bool expanded = expand_zero_runs({coded.get(), coded_size}, bytes);
    coded.reset();
    const MovieRead read = decode_movie(std::move(bytes), format);
    int frames = 0;
    for (const PlayedFile &file : files) frames += file.frames;
    if (!expanded || !read.movie || read.movie->frame_count != frames || fps < 1 || fps > 100 || frame >= frames) {
        js_end_player(("This page's movie cannot be played: " +
                         (read.movie || !expanded ? std::string("it is not the movie the page describes") : read.error) +
                         ".")
                            .c_str());
        return 1;
    }
    const Movie &movie = *read.movie;
    {
        const std::unique_ptr<host::Display> display = web::open_canvas(display_format(movie));
        // q and Escape stop the movie on the page; the page's controls
        // play it again.
        PlayOptions options{fps, std::nullopt, true, display->controls()};
        if (frame >= 0) options.frame = frame;
        play_movie(movie, *display, host::clock(), options, files);
    }
    js_end_player("The movie has stopped.");
    return 0;
}
