#include "exports.h"

#include "encoders.h"
#include "frames.h"
#include "html_page.h"

#include <memory>
#include <ostream>

namespace kinevue {

bool add_exports(const Options &options, const CommandMovie &in, std::vector<Output> &outputs, std::ostream &err)
{
    const Movie &movie = in.movie;
    if (options.gif_path) {
        auto animation = std::make_shared<const Animation>(
            movie_animation(movie, options.exact_pixels, options.fps, in.first, in.count));
        outputs.push_back({"the GIF", *options.gif_path, {},
                           [animation](int, const ByteSink &sink) { return write_gif_to_func(*animation, sink); }});
    }
    if (options.png_pattern) {
        auto pattern = std::make_shared<NamePattern>();
        std::string reason;
        pattern->parse(*options.png_pattern, reason);
        auto palette = std::make_shared<const std::vector<Rgb>>(movie_palette(movie));
        const bool exact = options.exact_pixels;
        outputs.push_back({"a PNG", {}, [pattern](int frame) { return pattern->name(frame); },
                           [&movie, exact, palette](int frame, const ByteSink &sink) {
                               Picture picture;
                               render_frame(movie, frame, exact, picture);
                               return write_png_to_func(picture, *palette, sink);
                           }});
    }
    if (options.html_path) {
        if (!player_page_built()) {
            err << "kinevue: " << player_page_missing_text << '\n';
            return false;
        }
        outputs.push_back({"the page", *options.html_path, {}, [&options, &in](int, const ByteSink &sink) {
                               return write_html_page(in, options.fps, options.frame, sink);
                           }});
    }
    return true;
}

}  // namespace kinevue
