#include "cli.h"

#include "encoders.h"
#include "player.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <ostream>

#ifndef WAVEMOVIE_VERSION
#define WAVEMOVIE_VERSION "unknown"
#endif

namespace kinevue {

namespace {

constexpr const char *help_text =
    "Usage: kinevue [OPTION]... FILE\n"
    "Play a wave movie file, or convert it to an animated GIF or to PNG pictures.\n"
    "\n"
    "Without --gif or --png the movie is shown in a window or on the terminal and\n"
    "repeats until Escape or q is typed. Without a FILE, a dialogue asks for the\n"
    "movie files, offers to save them as one, and plays them.\n"
    "\n"
    "  --adapter ega|hercules  the adapter that made the movie; by default it\n"
    "                          follows from the file size. A partial frame at\n"
    "                          the end is then left out with a warning.\n"
    "  --planes N              EGA frames of N bit planes, 1 to 4 (default 1);\n"
    "                          names the adapter as EGA\n"
    "  --fps N                 frames a second, 1 to 100 (default 10), for\n"
    "                          playing and for the GIF\n"
    "  --gif OUT.gif           write an animated GIF that loops forever\n"
    "  --png PATTERN           write one PNG a frame; PATTERN holds the frame\n"
    "                          number as %d, %3d or %03d (%% for a literal %)\n"
    "  --frame N               frame N only, counted from 0\n"
    "  --exact-pixels          one picture pixel per screen pixel; by default\n"
    "                          pictures have the screen's shape (EGA 640x452,\n"
    "                          Hercules 720x464)\n"
    "  --help                  show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "Keys while playing:\n"
    "  space                   pause, and play on\n"
    "  left, right (or , .)    one frame back or on, while paused\n"
    "  + -                     faster, slower (1 to 100 frames a second)\n"
    "  Home, End               the first, the last frame\n"
    "  q, Escape               quit\n"
    "\n"
    "WAVEMOVIE_DISPLAY=none|terminal|window chooses where the movie is shown.\n"
    "Exit status: 0 on success, 1 on failure, 2 for a usage error.\n";

bool parse_int(const std::string &text, int low, int high, int &value)
{
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= low && value <= high;
}

}  // namespace

bool parse_options(const std::vector<std::string> &args, Options &options, std::string &error)
{
    std::vector<std::string> files;
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (only_files || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool takes_value = name == "--adapter" || name == "--planes" || name == "--fps" || name == "--gif" ||
                                 name == "--png" || name == "--frame" || name == "--save";
        if (takes_value && !value) {
            if (i + 1 == args.size()) {
                error = "option '" + name + "' needs a value";
                return false;
            }
            value = args[++i];
        } else if (!takes_value && value) {
            error = "option '" + name + "' takes no value";
            return false;
        }

        int number = 0;
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--exact-pixels") {
            options.exact_pixels = true;
        } else if (name == "--adapter") {
            if (*value == "ega")
                options.format.adapter = Adapter::ega;
            else if (*value == "hercules")
                options.format.adapter = Adapter::hercules;
            else {
                error = "--adapter is 'ega' or 'hercules', not '" + *value + "'";
                return false;
            }
        } else if (name == "--planes") {
            if (!parse_int(*value, 1, 4, number)) {
                error = "--planes is a number from 1 to 4, not '" + *value + "'";
                return false;
            }
            options.format.planes = number;
        } else if (name == "--fps") {
            if (!parse_int(*value, 1, 100, number)) {
                error = "--fps is a number from 1 to 100, not '" + *value + "'";
                return false;
            }
            options.fps = number;
        } else if (name == "--frame") {
            if (!parse_int(*value, 0, std::numeric_limits<int>::max(), number)) {
                error = "--frame is a frame number from 0, not '" + *value + "'";
                return false;
            }
            options.frame = number;
        } else if (name == "--gif") {
            options.gif_path = *value;
        } else if (name == "--save") {
            options.save_path = *value;
        } else if (name == "--png") {
            NamePattern pattern;
            std::string reason;
            if (!pattern.parse(*value, reason)) {
                error = "PNG pattern '" + *value + "': " + reason;
                return false;
            }
            options.png_pattern = *value;
        } else {
            error = "unknown option '" + name + "'";
            return false;
        }
    }
    if (options.help || options.version) return true;
    if (options.format.planes && options.format.adapter == Adapter::hercules) {
        error = "--planes is for EGA movies; a Hercules frame has one plane";
        return false;
    }
    if (files.empty()) {
        error = "no movie file named";
        return false;
    }
    options.files = std::move(files);
    return true;
}

int run_kinevue(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, const DisplayOpener &open)
{
    Options options;
    std::string error;
    if (!parse_options(args, options, error)) {
        err << "kinevue: " << error << "\nTry 'kinevue --help' for more information.\n";
        return exit_usage;
    }
    if (options.help) {
        out << help_text;
        return exit_ok;
    }
    if (options.version) {
        out << "kinevue (wavemovie) " WAVEMOVIE_VERSION "\n";
        return exit_ok;
    }
    return execute(options, out, err, open);
}

int execute(const Options &options, std::ostream &, std::ostream &err, const DisplayOpener &open)
{
    if (options.files.size() != 1 || options.save_path) {
        err << "kinevue: joining movies and --save are not there yet\n";
        return exit_failure;
    }
    const std::string &file = options.files.front();

    MovieRead read = read_movie_file(file, options.format);
    if (!read.movie) {
        err << "kinevue: " << file << ": " << read.error << '\n';
        return exit_failure;
    }
    if (!read.warning.empty()) err << "kinevue: " << file << ": " << read.warning << '\n';
    const Movie &movie = *read.movie;
    if (options.frame && *options.frame >= movie.frame_count) {
        err << "kinevue: " << file << ": there is no frame " << *options.frame << "; the movie has frames 0 to "
            << movie.frame_count - 1 << '\n';
        return exit_failure;
    }
    const int first = options.frame.value_or(0);
    const int count = options.frame ? 1 : movie.frame_count;

    if (!options.gif_path && !options.png_pattern) {
        std::unique_ptr<Display> display = open(movie.width, movie.height, movie.xasp, movie.yasp);
        if (!display->visible())
            err << "kinevue: " << file << ": no display to show the movie on; --gif or --png convert it\n";
        play_movie(movie, *display, {options.fps, options.frame});
        return exit_ok;
    }

    if (options.gif_path) {
        const Animation animation = movie_animation(movie, options.exact_pixels, options.fps, first, count);
        if (!write_gif_file(*options.gif_path, animation)) {
            err << "kinevue: " << *options.gif_path << ": " << std::strerror(errno) << '\n';
            return exit_failure;
        }
    }
    if (options.png_pattern) {
        NamePattern pattern;
        std::string reason;
        pattern.parse(*options.png_pattern, reason);
        const std::vector<Rgb> palette = movie_palette(movie);
        Picture picture;
        for (int index = first; index < first + count; ++index) {
            render_frame(movie, index, options.exact_pixels, picture);
            const std::string path = pattern.name(index);
            if (!write_png_file(path, picture, palette)) {
                err << "kinevue: " << path << ": " << std::strerror(errno) << '\n';
                return exit_failure;
            }
        }
    }
    return exit_ok;
}

}  // namespace kinevue
