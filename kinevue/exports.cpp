/*
 * Turns the chosen export options into Output entries, in the order GIF, PNG, page. An entry holds
 * a size, a path or a naming function, and a writer that encodes only when it is called. The
 * writers keep references to the movie and, for the page, the options, so these must outlive the
 * outputs. A refused page returns false with a message, and entries added before it stay in the
 * list.
 */
#include "exports.h"

#include "encoders.h"
#include "frames.h"
#include "html_export.h"

#include <memory>
#include <ostream>

namespace kinevue {

bool add_exports(const Options &options, const CommandMovie &in, std::vector<Output> &outputs, std::ostream &err)
{
    const Movie &movie = in.movie;
    const bool exact = options.exact_pixels;
    if (options.gif_path) {
        auto animation = std::make_shared<const Animation>(movie_animation(movie, exact, options.fps, in.first, in.count));
        outputs.push_back({"the GIF", *options.gif_path, {}, animation->width, animation->height,
                           [animation](int, const ByteSink &sink, const std::function<void()> &step) {
                               // The shared animation is const, so each call works on a copy whose
                               // frame function draws the frame and then reports a step. Progress
                               // thus follows the encoder as it asks for frames.
                               Animation stepped = *animation;
                               stepped.frame = [&](int index, Picture &out) {
                                   animation->frame(index, out);
                                   step();
                               };
                               return write_gif_to_func(stepped, sink);
                           }});
    }
    if (options.png_pattern) {
        auto pattern = std::make_shared<NamePattern>();
        std::string reason;
        pattern->parse(*options.png_pattern, reason);
        const int height = picture_height(movie, exact);
        // The path stays empty here, as the pattern makes the name from the frame number.
        outputs.push_back({"a PNG", {}, [pattern](int frame) { return pattern->name(frame); }, movie.width, height,
                           [&movie, exact](int frame, const ByteSink &sink, const std::function<void()> &) {
                               return write_frame_png_to_func(movie, frame, exact, sink);
                           }});
    }
    if (options.html_path) {
        if (!html_player_built()) {
            err << "kinevue: " << html_player_missing_text << '\n';
            return false;
        }
        if (const int most = html_frame_limit(movie); in.count > most) {
            err << "kinevue: " << output_name(*options.html_path) << ": a page holds at most "
                << most << " frames (this has " << in.count << "); use --frame or fewer files; nothing was written\n";
            return false;
        }
        outputs.push_back({"the page", *options.html_path, {}, movie.width, movie.height,
                           [&options, &in](int, const ByteSink &sink, const std::function<void()> &step) {
                               return write_html(in, options.fps, options.frame, sink, step);
                           }});
    }
    return true;
}

}  // namespace kinevue
