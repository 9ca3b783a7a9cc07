#include "cli.h"

#include "encoders.h"
#include "output_file.h"
#include "player.h"
#include "platform/terminal_text.h"
#include "progress.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <limits>
#include <ostream>
#include <unordered_map>
#include <utility>


#include "ending_signals.h"

#ifndef WAVEMOVIE_VERSION
#define WAVEMOVIE_VERSION "unknown"
#endif

namespace kinevue {

namespace {

constexpr const char *help_text =
    "Usage: kinevue [OPTION]... FILE...\n"
    "Play a wave movie file, or convert it to an animated GIF or to PNG pictures.\n"
    "Several files play or convert as one movie, in the order given; they must\n"
    "all come from one adapter. FILE - is standard input, which may be a pipe.\n"
    "\n"
    "Without --gif, --png or --save the movie is shown in a window or on the\n"
    "terminal and repeats until Escape or q is typed. Without a FILE, a\n"
    "dialogue asks for the movie files, offers to save them as one, and plays\n"
    "them.\n"
    "\n"
    "  --adapter ega|hercules  the adapter that made the movie; by default it\n"
    "                          follows from the file size. A partial frame at\n"
    "                          the end is then left out with a warning.\n"
    "  --planes N              EGA frames of N bit planes, 1 to 4 (default 1);\n"
    "                          names the adapter as EGA\n"
    "  --fps N                 frames a second, 1 to 100 (default 10), for\n"
    "                          playing and for the GIF\n"
    "  --gif OUT.gif           write an animated GIF that loops forever; - is\n"
    "                          standard output\n"
    "  --png PATTERN           write one PNG a frame; PATTERN holds the frame\n"
    "                          number as %d, %3d or %03d (%% for a literal %);\n"
    "                          with --frame it may be a plain file name\n"
    "  --save OUT.mov          write the frames as one movie file, in the same\n"
    "                          format\n"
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
    "WAVEMOVIE_DISPLAY=none|terminal|window chooses where the movie is shown;\n"
    "symbols|sixel|kitty|iterm choose the picture type on the terminal.\n"
    "An output is written in full or not at all, never over a movie file that\n"
    "is read, and never to a terminal. On a terminal, each export says what it\n"
    "wrote, and a long one shows its progress meanwhile.\n"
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
    if (options.png_pattern && !options.frame) {
        NamePattern pattern;
        std::string reason;
        if (pattern.parse(*options.png_pattern, reason) && !pattern.numbered()) {
            error = "PNG pattern '" + *options.png_pattern +
                    "': it holds no frame-number conversion such as %d or %03d, which the names of several "
                    "frames need; with --frame N it names the one file";
            return false;
        }
    }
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

int run_kinevue(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, const host::DisplayOpener &open,
                const Telling &telling)
{
    Options options;
    std::string error;
    if (!parse_options(args, options, error)) {
        err << "kinevue: " << host::shown(error) << "\nTry 'kinevue --help' for more information.\n";
        return exit_usage;
    }
    if (options.help || options.version) {
        if (options.help)
            out << help_text;
        else
            out << "kinevue (wavemovie) " WAVEMOVIE_VERSION "\n";
        // The text is all there is to do; if it was not written, that failed.
        if (!out.flush()) {
            err << "kinevue: standard output: the text could not be written\n";
            return exit_failure;
        }
        return exit_ok;
    }
    return execute(options, out, err, open, telling);
}

namespace {

// An output's name as the messages show it.
host::Shown output_name(const std::string &path)
{
    return path == "-" ? host::shown("standard output") : host::shown(path);
}

// The names that the options write to, each checked before anything is
// written: not over a file that is being read (by name, through a hard or
// symbolic link), not over another output of the same command, and not to
// a terminal. Each
// name is looked up once, so the check of a long movie's PNG names grows
// with their number and keeps none of them: they differ from each other by
// their frame number, so only the few other names are kept to compare with,
// and of the PNG names only those of files that exist, by identity.
class OutputNames {
public:
    OutputNames(const std::vector<std::pair<FileIdentity, std::string>> &inputs, std::ostream &err) : err_(err)
    {
        for (const auto &[identity, file] : inputs) read_.emplace(identity, &file);
    }

    // False, with the reason told, when `path` may not be written.
    bool check(const std::string &path, const char *what, bool numbered)
    {
        const std::optional<FileIdentity> identity = output_identity(path);
        const char *earlier = nullptr;
        for (const auto &[name, earlier_what] : named_)
            if (name == path) earlier = earlier_what;
        if (earlier == nullptr && identity)
            if (const auto same = written_.find(*identity); same != written_.end()) earlier = same->second;
        if (earlier != nullptr) {
            err_ << "kinevue: " << output_name(path) << ": " << what << " and " << earlier
                 << " would be the same file; nothing was written\n";
            return false;
        }
        if (!numbered) named_.emplace_back(path, what);
        if (!identity) return true;
        if (output_is_terminal(path)) {
            err_ << "kinevue: " << output_name(path) << (path == "-" ? " is a terminal; " : ": it is a terminal; ") << what
                 << " is not written there\n";
            return false;
        }
        written_.emplace(*identity, what);
        if (const auto input = read_.find(*identity); input != read_.end()) {
            err_ << "kinevue: " << output_name(path) << ": " << what << " would be written over the movie file "
                 << host::shown(*input->second) << ", which is being read; nothing was written\n";
            return false;
        }
        return true;
    }

private:
    struct IdentityHash {
        std::size_t operator()(const FileIdentity &file) const
        {
            return std::hash<dev_t>()(file.device) * 31 + std::hash<ino_t>()(file.inode);
        }
    };
    std::ostream &err_;
    std::unordered_map<FileIdentity, const std::string *, IdentityHash> read_;
    std::vector<std::pair<std::string, const char *>> named_;
    std::unordered_map<FileIdentity, const char *, IdentityHash> written_;
};

bool outputs_allowed(const Options &options, int first, int count,
                     const std::vector<std::pair<FileIdentity, std::string>> &inputs, std::ostream &err)
{
    OutputNames names(inputs, err);
    if (options.save_path && !names.check(*options.save_path, "the saved movie", false)) return false;
    if (options.gif_path && !names.check(*options.gif_path, "the GIF", false)) return false;
    if (options.png_pattern) {
        NamePattern pattern;
        std::string reason;
        pattern.parse(*options.png_pattern, reason);
        for (int index = first; index < first + count; ++index)
            if (!names.check(pattern.name(index), "a PNG", true)) return false;
    }
    return true;
}

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

int execute(const Options &options, std::ostream &, std::ostream &err, const host::DisplayOpener &open,
            const Telling &telling)
{
    // A write beyond the file size limit fails with EFBIG, reported like any
    // other error, instead of ending the process with SIGXFSZ.
    ending_signals::ignore(SIGXFSZ);

    if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
        err << "kinevue: standard input (-) can be named only once\n";
        return exit_failure;
    }

    // Every file is opened and sized first; frames are read as they are used.
    std::vector<Movie> movies;
    std::vector<PlayedFile> played;  // for the caption while playing
    std::vector<std::pair<FileIdentity, std::string>> inputs;  // the regular files read, by name
    std::uint64_t total_frames = 0;
    for (const std::string &file : options.files) {
        MovieRead read = read_movie_file(file, options.format);
        if (!read.movie) {
            err << "kinevue: " << host::shown(file) << ": " << read.error << '\n';
            return exit_failure;
        }
        if (!read.warning.empty()) err << "kinevue: " << host::shown(file) << ": " << read.warning << '\n';
        if (!movies.empty() && !same_format(movies.front(), *read.movie)) {
            const Movie &first = movies.front();
            const Movie &odd = *read.movie;
            auto kind = [](const Movie &m) {
                return m.adapter == Adapter::hercules ? std::string("a Hercules movie")
                                                      : "an EGA movie of " + std::to_string(m.planes) +
                                                            (m.planes == 1 ? " plane" : " planes");
            };
            err << "kinevue: " << host::shown(file) << ": it is " << kind(odd) << ", but " << host::shown(options.files.front()) << " is "
                << kind(first) << "; movies played together must come from one adapter\n";
            return exit_failure;
        }
        total_frames += static_cast<std::uint64_t>(read.movie->frame_count);
        if (total_frames > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            err << "kinevue: " << host::shown(file) << ": the movies hold too many frames together\n";
            return exit_failure;
        }
        for (const FileIdentity &identity : read.movie->files()) inputs.emplace_back(identity, file);
        played.push_back({file, read.movie->frame_count});
        movies.push_back(std::move(*read.movie));
    }
    const Movie movie = join_movies(movies);
    movies.clear();
    const std::string &shown_name = options.files.size() == 1 ? options.files.front() : std::string("the movies");

    if (options.frame && *options.frame >= movie.frame_count) {
        err << "kinevue: " << host::shown(shown_name) << ": there is no frame " << *options.frame << "; "
            << (options.files.size() == 1 ? "the movie has" : "they have") << " frames 0 to " << movie.frame_count - 1
            << '\n';
        return exit_failure;
    }
    const int first = options.frame.value_or(0);
    const int count = options.frame ? 1 : movie.frame_count;

    if (!options.gif_path && !options.png_pattern && !options.save_path) {
        std::unique_ptr<host::Display> display = open(movie.width, movie.height, movie.xasp, movie.yasp);
        if (!display->visible()) {
            err << "kinevue: there is no display to show the movie on; --gif or --png convert it to pictures\n";
            return exit_failure;
        }
        const PlayEnd end = play_movie(movie, *display, {options.fps, options.frame}, played);
        display.reset();  // the screen as it was, before the messages
        for (const std::string &file : end.cut_short)
            err << "kinevue: " << host::shown(file) << ": the file was cut short while it played\n";
        if (end.frames == 0) {
            err << "kinevue: " << host::shown(shown_name) << ": no frame is left to play\n";
            return exit_failure;
        }
        return exit_ok;
    }

    if (!outputs_allowed(options, first, count, inputs, err)) return exit_failure;

    // A frame that could not be read whole spoils the output it is in.
    auto read_failed = [&](const std::string &output) {
        const std::string reason = movie.read_error();
        if (reason.empty()) return false;
        err << "kinevue: " << host::shown(shown_name) << ": " << reason << "; " << host::shown(output) << " was not written\n";
        return true;
    };
    // An output that could not be created says where it was to be made:
    // the name alone does not tell which folder refused it.
    std::string uncreated_in;
    auto write_failed = [&](const std::string &output, int error) {
        if (read_failed(output)) return;
        err << "kinevue: " << output_name(output) << ": ";
        if (!uncreated_in.empty()) err << "cannot create a file in the folder " << host::shown(uncreated_in) << ": ";
        err << error_text(error) << '\n';
    };

    // On a terminal, each output done is told: what, how many frames of
    // what size, how many bytes.
    auto tell_written = [&](const std::string &name, int width, int height, std::uint64_t bytes) {
        if (telling.on_terminal) err << export_summary(name, count, width, height, bytes, telling.utf8) << '\n';
    };
    // The bytes an output's sink takes, counted on their way.
    auto counted = [](const ByteSink &sink, std::uint64_t &bytes) {
        return [&sink, &bytes](const std::uint8_t *data, std::size_t size) {
            bytes += size;
            return sink(data, size);
        };
    };

    if (options.save_path) {
        ExportProgress progress(err, telling, *options.save_path, count);
        std::uint64_t bytes = 0;
        const bool saved = write_output(*options.save_path, [&](const ByteSink &sink) {
            for (int index = first; index < first + count; ++index) {
                const std::span<const std::uint8_t> record = movie.frame_record(index);
                if (!counted(sink, bytes)(record.data(), record.size())) return false;
                progress.advance();
            }
            return movie.read_error().empty();
        }, &uncreated_in);
        progress.finish();
        if (!saved) {
            write_failed(*options.save_path, errno);
            return exit_failure;
        }
        tell_written(*options.save_path, movie.width, movie.height, bytes);
    }
    if (options.gif_path) {
        ExportProgress progress(err, telling, *options.gif_path, count);
        Animation animation = movie_animation(movie, options.exact_pixels, options.fps, first, count);
        animation.frame = [&progress, frame = std::move(animation.frame)](int index, Picture &out) {
            frame(index, out);
            progress.advance();
        };
        std::uint64_t bytes = 0;
        const bool written = write_output(*options.gif_path, [&](const ByteSink &sink) {
            return write_gif_to_func(animation, counted(sink, bytes)) && movie.read_error().empty();
        }, &uncreated_in);
        progress.finish();
        if (!written) {
            write_failed(*options.gif_path, errno);
            return exit_failure;
        }
        tell_written(*options.gif_path, animation.width, animation.height, bytes);
    }
    if (options.png_pattern) {
        NamePattern pattern;
        std::string reason;
        pattern.parse(*options.png_pattern, reason);
        const std::string first_name = pattern.name(first), last_name = pattern.name(first + count - 1);
        const std::string names = count == 1 ? first_name : first_name + " to " + last_name;
        ExportProgress progress(err, telling, names, count);
        std::uint64_t bytes = 0;
        for (int index = first; index < first + count; ++index) {
            const std::string path = pattern.name(index);
            const bool written = write_output(path, [&](const ByteSink &sink) {
                return write_frame_png_to_func(movie, index, options.exact_pixels, counted(sink, bytes)) &&
                       movie.read_error().empty();
            }, &uncreated_in);
            if (!written) {
                progress.finish();
                write_failed(path, errno);
                return exit_failure;
            }
            progress.advance();
        }
        progress.finish();
        const int height = options.exact_pixels ? movie.height : corrected_height(movie.height, movie.xasp, movie.yasp);
        tell_written(names, movie.width, height, bytes);
    }
    return exit_ok;
}

}  // namespace kinevue
