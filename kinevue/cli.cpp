/*
 * Turns the words of a command line into Options, then either answers a help or version request
 * itself or hands the options to execute(), which does the work. run_kinevue() calls
 * parse_options() first; a false return becomes one message and the usage status, before any movie
 * is read. Parsing goes through the arguments once, checking each value as it comes, and
 * afterwards checks what depends on several options together. Whether a file or frame exists is
 * left to execute().
 */
#include "cli.h"

#include "encoders.h"
#include "exports.h"
#include "html_export.h"
#include "page_format.h"
#include "platform/terminal_text.h"
#include "progress.h"

#include <charconv>
#include <limits>
#include <ostream>

#ifndef WAVEMOVIE_VERSION
// Taken when the build names no version. It must be a string literal, since --version prints it
// joined to the literals beside it.
#define WAVEMOVIE_VERSION "unknown"
#endif

namespace kinevue {

namespace {

// The --html limit as the help states it.
static_assert(html_frame_bytes / machine::ega_page_bytes == 75000 && html_frame_bytes / machine::herc_page_bytes == 64086);

// parse_options() enforces the same 1 to 4 planes and 1 to 100 frames a second, and Options starts
// fps at 10. Only the --html limits are checked at compile time, by the assertion above; a change
// to the others has to be made in both places.
constexpr const char *help_text =
    "Usage: kinevue [OPTION]... FILE...\n"
    "Play a wave movie file, or convert it to an animated GIF, to PNG pictures\n"
    "or to a page that plays it in a browser.\n"
    "Several files play or convert as one movie, in the order given; they must\n"
    "all come from one adapter. FILE - is standard input, which may be a pipe.\n"
    "\n"
    "Without --gif, --png, --save or --html the movie is shown in a window or\n"
    "on the terminal and repeats until Escape or q is typed. Without a FILE,\n"
    "a dialogue asks for the movie files, offers to save them as one, and\n"
    "plays them.\n"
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
    "  --html OUT.html         write one page that holds the movie and its\n"
    "                          player: opened in a browser, it plays at once,\n"
    "                          with the keys below; it holds at most 75000\n"
    "                          EGA or 64086 Hercules frames\n"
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
    "is read, never over a file that > could not write or that has other hard\n"
    "links, and never to a terminal. On a terminal, each export says what it\n"
    "wrote, and a long one shows its progress meanwhile.\n"
    "Exit status: 0 on success, 1 on failure, 2 for a usage error.\n";

// The number must fill the whole text: from_chars skips no blanks and takes no plus sign, so
// "10x", " 10" and "+10" are refused, and one too large for an int is refused through ec. On
// false, `value` may already hold a number outside the range, such as 500 for --fps.
bool parse_int(const std::string &text, int low, int high, int &value)
{
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= low && value <= high;
}

}  // namespace

// Files gather in a local list that reaches `options` only at the end, so after a usage error its
// other fields may be partly filled but its files are untouched. A repeated option keeps its last
// value.
bool parse_options(const std::vector<std::string> &args, Options &options, std::string &error)
{
    std::vector<std::string> files;
    bool only_files = false;
    bool png_numbered = false;  // the --png pattern holds the frame number
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-" counts as a file, and so does an empty argument; after "--" everything does,
        // which lets a movie's name begin with a dash.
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
        // Splits --fps=25 into --fps and 25. The cut is at the first =, so a later one stays in
        // the value, and --fps= gives an empty value rather than none.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // An option with a value has to be in this list as well as in the chain below, whose
        // branches dereference `value` without a test of their own.
        const bool takes_value = name == "--adapter" || name == "--planes" || name == "--fps" || name == "--gif" ||
                                 name == "--png" || name == "--frame" || name == "--save" ||
                                 name == "--html";
        if (takes_value && !value) {
            if (i + 1 == args.size()) {
                error = "option '" + name + "' needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--gif -" works; ++i keeps the
            // loop from reading it again as a file or an option.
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
            // Any number that fits an int passes here; execute() compares it with the frame count
            // once the movies are joined.
            if (!parse_int(*value, 0, std::numeric_limits<int>::max(), number)) {
                error = "--frame is a frame number from 0, not '" + *value + "'";
                return false;
            }
            options.frame = number;
        } else if (name == "--gif") {
            options.gif_path = *value;
        } else if (name == "--save") {
            options.save_path = *value;
        } else if (name == "--html") {
            options.html_path = *value;
        } else if (name == "--png") {
            // Parsed now so that a bad pattern is a usage error; the options keep only its text.
            // png_numbered is set along with it, so both follow the last --png given.
            NamePattern pattern;
            std::string reason;
            if (!pattern.parse(*value, reason)) {
                error = "PNG pattern '" + *value + "': " + reason;
                return false;
            }
            options.png_pattern = *value;
            png_numbered = pattern.numbered();
        } else {
            error = "unknown option '" + name + "'";
            return false;
        }
    }
    // Returns before the checks below, so that --help needs no movie file. A bad argument anywhere
    // on the line has already been refused by then.
    if (options.help || options.version) return true;
    // Waits for the end of the loop because --frame may come after --png.
    if (options.png_pattern && !options.frame && !png_numbered) {
        error = "PNG pattern '" + *options.png_pattern +
                "': it holds no frame-number conversion such as %d or %03d, which the names of several "
                "frames need; with --frame N it names the one file";
        return false;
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
                host::Clock &clock, const Telling &telling)
{
    Options options;
    std::string error;
    if (!parse_options(args, options, error)) {
        err << "kinevue: " << host::shown(error) << "\nTry 'kinevue --help' for more information.\n";
        return exit_usage;
    }
    // With both given, --help wins and the version is not printed.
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
    // add_exports supplies the GIF, PNG and page outputs; execute() itself makes only the saved
    // movie and needs this whenever the options ask for another.
    return execute(options, out, err, open, clock, telling, add_exports);
}

}  // namespace kinevue
