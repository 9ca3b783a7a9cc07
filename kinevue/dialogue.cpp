/*
 * Holds a conversation on a text screen that leads to a movie being played. run_dialogue() asks
 * for a choice, then the movie files, then whether and where to save them, and gathers the files
 * in one Options. It hands these to execute(), once for each try at saving and once more to play.
 * Answers come through DialogueInput, and the helpers that read them flush the output first, so
 * that a question is seen before the program waits. If the input ends while a question is open,
 * the run ends with the failure status.
 */
#include "dialogue.h"

#include "command.h"
#include "movie_reader.h"

#include "platform/console.h"
#include "platform/terminal_text.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>

namespace kinevue {

namespace {

const char introduction_text[] = "This program replays rasterized movies, such as WAVEMOVIE makes.\n";

const char menu_text[] =
    "\nType 'r' or 'R' for replay of rasterized images.\n"
    "Hit the Escape key or type 'q' if you want to leave this program.\n";

const char files_text[] =
    "\nName the files that hold the rasterized images, one file a line.\n"
    "Enter DONE when all of them are named.\n";

const char no_file_yet_text[] = "Name at least one file before DONE.\n";

const char other_adapter_text[] = "All the files of a movie must come from one adapter.\n";

const char save_question_text[] = "\nSave the movie?\n";

const char save_prompt_text[] =
    "Type 'y' or 'Y' for yes, 'n' or 'N' for no.\n"
    "Hit the Escape key if you want to abort this program.\n";

const char save_name_text[] = "\nName the file you want to hold the movie.\n";

const char save_failure_text[] =
    "Unable to save the movie.\n"
    "Perhaps you typed an illegal file name or your disc is full.\n";

const char play_text[] = "\nThe movie will be repeated until you hit the Escape key.\n";

// Blanks inside a name stay: for "  a b " begin stops at 2 and end at 5, which gives "a b". A line
// of blanks gives an empty string, which read_name() takes as no answer. The casts are needed
// because isspace is undefined for a negative char.
std::string trimmed(const std::string &text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Capitals and small letters count alike, so a movie file called "done" can only be named another
// way, such as "./done".
bool is_done(const std::string &name)
{
    if (name.size() != 4) return false;
    std::string upper;
    for (const char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return upper == "DONE";
}

std::string capitalised(std::string text)
{
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

const char *adapter_words(Adapter adapter) { return adapter == Adapter::ega ? "EGA" : "Hercules"; }

// The next name that is not a blank line. A file named "-" is that file:
// the command would take it for standard input, which is where the
// dialogue's own answers come from.
console::Typed read_name(DialogueInput &input, std::ostream &out, std::string &name)
{
    out.flush();
    std::string line;
    do {
        if (const console::Typed typed = input.read_line(line); typed != console::Typed::read) return typed;
        name = trimmed(line);
    } while (name.empty());
    if (name == "-") name = "./-";
    return console::Typed::read;
}

// `before` completes the sentence, as in "the input ended before a choice was made". The status is
// returned so that a caller can leave with it in one statement.
int input_ended(std::ostream &out, std::ostream &err, const char *before)
{
    out.flush();
    err << "kinevue: the input ended before " << before << '\n';
    return exit_failure;
}

// A name that could not be read: the input ended, or a line went on too
// long to be a name.
int no_name(console::Typed typed, std::ostream &out, std::ostream &err, const char *before)
{
    if (typed == console::Typed::end_of_input) return input_ended(out, err, before);
    out.flush();
    err << "kinevue: a line of the input is longer than " << console::longest_line << " bytes\n";
    return exit_failure;
}

// A key, with an extended key's second code taken along with it, so that
// an arrow counts as one key; key_end_of_input at the end.
int read_one_key(DialogueInput &input, std::ostream &out)
{
    out.flush();
    const int key = input.read_key();
    // The second code is read and dropped; left waiting, it would be taken as the answer to the
    // next question.
    if (key == console::key_extended) input.read_key();
    return key;
}

// Keys and lines from standard input through the console.
class ConsoleInput : public DialogueInput {
public:
    int read_key() override { return console::read_key(); }
    console::Typed read_line(std::string &line) override { return console::read_line(line); }
};

}  // namespace

std::string ordinal(int number)
{
    static const char *const words[] = {"first", "second", "third", "fourth", "fifth",
                                        "sixth", "seventh", "eighth", "ninth", "tenth"};
    if (number >= 1 && number <= 10) return words[number - 1];
    // The tens digit decides first, so 111 has tens 1 and becomes "111th", while 21 has tens 2 and
    // units 1 and becomes "21st".
    const int tens = number % 100 / 10, units = number % 10;
    const char *suffix = tens == 1 ? "th" : units == 1 ? "st" : units == 2 ? "nd" : units == 3 ? "rd" : "th";
    return std::to_string(number) + suffix;
}

DialogueInput &console_input()
{
    // Made at the first call and kept until the program ends, so the reference stays valid for
    // every caller.
    static ConsoleInput input;
    return input;
}

int run_dialogue(DialogueInput &input, std::ostream &out, std::ostream &err, const host::DisplayOpener &open,
                 host::Clock &clock, const Telling &telling)
{
    console::clear_text_screen();
    out << introduction_text;
    for (;;) {
        out << menu_text;
        const int key = read_one_key(input, out);
        if (key == console::key_end_of_input) return input_ended(out, err, "a choice was made");
        if (key == console::key_escape || key == 'q' || key == 'Q') return exit_ok;
        if (key == 'r' || key == 'R') break;
    }

    Options options;
    std::optional<Adapter> adapter;
    std::uint64_t movie_bytes = 0;  // of all the files' frames
    out << files_text;
    for (;;) {
        // The number counts accepted files only: after a name is refused, the same "Second file: "
        // is asked for again.
        out << capitalised(ordinal(static_cast<int>(options.files.size()) + 1)) << " file: ";
        std::string name;
        if (const console::Typed typed = read_name(input, out, name); typed != console::Typed::read)
            return no_name(typed, out, err, "DONE was entered");
        if (is_done(name)) {
            if (!options.files.empty()) break;
            out << no_file_yet_text;
            continue;
        }
        // Read here only to check the file and learn its adapter and size, with no format forced
        // on it. Just the name is kept; execute() opens the file again.
        const MovieRead read = read_movie_file(name, {});
        if (!read.movie) {
            out << "Unable to replay " << host::shown(name) << ": " << read.error << ".\n";
            continue;
        }
        if (adapter && read.movie->adapter != *adapter) {
            out << host::shown(name) << " holds " << adapter_words(read.movie->adapter) << " images, the first file "
                << adapter_words(*adapter) << " images.\n"
                << other_adapter_text;
            continue;
        }
        adapter = read.movie->adapter;
        options.files.push_back(name);
        // Widened before multiplying, so that the product is worked out in 64 bits.
        movie_bytes += static_cast<std::uint64_t>(read.movie->frame_count) * read.movie->frame_bytes;
    }

    // A movie larger than a file may be here (on the page) is never saved,
    // whatever its name: once that is told, the question is asked again, so
    // that it can be answered no.
    const std::optional<std::uint64_t> largest = host::largest_file();
    for (bool saved = false; !saved;) {
        out << save_question_text;
        int answer = 0;
        // A key that is neither a yes nor a no repeats the prompt alone, not the question above
        // it.
        while (answer == 0) {
            out << save_prompt_text;
            int key = read_one_key(input, out);
            if (key == console::key_end_of_input) return input_ended(out, err, "the question was answered");
            if (key == console::key_escape) return exit_ok;
            if (key == 'y' || key == 'Y') answer = 'Y';
            if (key == 'n' || key == 'N') answer = 'N';
        }
        if (answer == 'N') break;
        for (;;) {
            out << save_name_text;
            std::string name;
            if (const console::Typed typed = read_name(input, out, name); typed != console::Typed::read)
                return no_name(typed, out, err, "a file name was given");
            // The name goes into a copy because execute() plays only when no output is asked for:
            // with save_path left in `options`, the last call would save the movie again instead
            // of playing it.
            Options save = options;
            save.save_path = name;
            out.flush();
            // `saved` takes the result of the comparison, and true ends both loops. After a
            // failure another name is asked for, unless the movie is over the size limit; then the
            // inner loop ends with `saved` still false and the save question returns.
            if ((saved = execute(save, out, err, open, clock, telling) == exit_ok)) break;
            out << save_failure_text;
            if (largest && movie_bytes > *largest) break;
        }
    }

    out << play_text;
    out.flush();
    // These options name no output, so this call opens the display and plays; its status becomes
    // that of the whole dialogue, even if a save succeeded before.
    return execute(options, out, err, open, clock);
}

}  // namespace kinevue
