#include "exports.h"

#include "encoders.h"
#include "frames.h"
#include "html_page.h"

#include <memory>
#include <ostream>

#include <unistd.h>

namespace kinevue {

bool add_exports(const Options &options, const CommandMovie &in, std::vector<Output> &outputs, std::ostream &err)
{
    if (options.gif_path) {
        if (*options.gif_path == "-" && ::isatty(STDOUT_FILENO)) {
            err << "kinevue: standard output is a terminal; a GIF is not written there\n";
            return false;
        }
        auto animation = std::make_shared<const Animation>(
            movie_animation(in.movie, options.exact_pixels, options.fps, in.first, in.count));
        outputs.push_back({*options.gif_path, "the GIF",
                           [animation](const ByteSink &sink) { return write_gif_to_func(*animation, sink); }});
    }
    if (options.png_pattern) {
        NamePattern pattern;
        std::string reason;
        pattern.parse(*options.png_pattern, reason);
        auto palette = std::make_shared<const std::vector<Rgb>>(movie_palette(in.movie));
        const Movie &movie = in.movie;
        const bool exact = options.exact_pixels;
        for (int index = in.first; index < in.first + in.count; ++index)
            outputs.push_back({pattern.name(index), "a PNG", [&movie, exact, palette, index](const ByteSink &sink) {
                                   Picture picture;
                                   render_frame(movie, index, exact, picture);
                                   return write_png_to_func(picture, *palette, sink);
                               }});
    }
    if (options.html_path) {
        if (!player_page_built()) {
            err << "kinevue: " << player_page_missing_text << '\n';
            return false;
        }
        outputs.push_back({*options.html_path, "the page", [&options, &in](const ByteSink &sink) {
                               return write_html_page(in, options.fps, options.frame, sink);
                           }});
    }
    return true;
}

}  // namespace kinevue
