#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "capture.h"
#include "platform/console.h"
#include "graphics.h"
#include "picture.h"
#include "platform/file_io.h"
#include "platform/terminal_text.h"

namespace {

constexpr int frame_count = 10;
// EGA planes stored a frame; plane 0 holds every pixel of colour 15.
constexpr int plane_count = 1;

const char introduction_text[] =
    "This program demonstrates two things:\n"
    "1. using Morvex to make a rasterized movie\n"
    "   that can be viewed with KINEVUE, and\n"
    "2. single versus double buffering of video images.\n"
    "After the movie has been made, it can be viewed using KINEVUE.EXE.\n";

const char question_text[] =
    "\nDo you want the movie to be made using EGA graphics?\n"
    "(If not, we'll use Hercules graphics.)\n";

const char prompt_text[] =
    "Type 'y' or 'Y' for yes, 'n' or 'N' for no.\n"
    "Hit the Escape key if you want to abort this program.\n";

const char file_name_text[] =
    "\nName the file you want to hold the rasterized images.\n"
    "The file will occupy about 300 kilobytes.\n";

const char open_failure_text[] =
    "Unable to open the file.\n"
    "Perhaps you typed an illegal file name or your disc is full.\n";

const char notes_text[] =
    "The first half of the pictures will be drawn without double buffering,\n"
    "so you will see the drawing as it takes place.\n"
    "The second half of the movie will be created using double buffering.\n"
    "The motion will look smoother because\n"
    "you will not see an image until it is complete.\n"
    "\n"
    "Notes:\n"
    "1. The movie that is stored to disc is not affected by whether the images\n"
    "   are created by single or double buffering.\n"
    "   When you create a movie, you will probably prefer single buffering,\n"
    "   because then you see everything as it is drawn,\n"
    "   and that can help with debugging.\n"
    "   When you view a finished movie, though, you will certainly want\n"
    "   double buffering, such as is offered by KINEVUE.\n"
    "2. For Hercules graphics users only:\n"
    "   When double buffering starts, you will see that Borland\n"
    "   has a bug in its graphics screen clear command.\n"
    "   This does not affect the images that are stored to disc, though,\n"
    "   so your movie will look fine when viewed with KINEVUE.\n"
    "\n"
    "Hit any key to start making the movie.\n";

const char closing_format[] =
    "To view the movie you have just made, type KINEVUE and hit the Enter key.\n"
    "Select 'r' for replay of rasterized images.\n"
    "Enter  %s  as the first file.\n"
    "Enter DONE as the second file.\n"
    "Answer no to the question about saving the movie.\n"
    "Then watch the movie.\n"
    "Note that the motion will look endless because the movie\n"
    "will be repeated until you hit the Escape key.\n"
    "\n"
    "Good luck!\n";

// The curve's samples, handed to the picture for each call.
float x_values[sample_count];
float y_values[sample_count];

// The first failed write to standard output, as errno told it; 0 while
// every text has gone out. The texts are how the run talks to its user, so
// a run whose texts were lost does not end as a success.
int stdout_error = 0;

// Sends out the texts that stdout holds; false once a write has failed.
bool flush_texts()
{
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && stdout_error == 0)
        stdout_error = errno != 0 ? errno : EIO;
    return stdout_error == 0;
}

// Before the dialogue reads a key or the name: the texts so far go out,
// unless they go to the terminal that is typed at: the console sends them
// itself once that terminal reads raw, so that nothing typed the moment a
// prompt shows is echoed (console.h); flush_texts() after the read checks
// them then.
bool texts_out_before_reading()
{
    return (host::is_terminal(host::Stream::input) && host::is_terminal(host::Stream::output)) || flush_texts();
}

// Tells of the failed writes, once, and gives the run's status.
int texts_lost()
{
    std::fprintf(stderr, "wavemovie: standard output: %s\n", std::strerror(stdout_error));
    return 1;
}

[[noreturn]] void fail(const char *text)
{
    std::fputs(text, stdout);
    if (!flush_texts()) texts_lost();
    std::exit(1);
}

// The end of the input before an answer, told after the texts before it.
int input_ended(const char *before)
{
    if (!flush_texts()) return texts_lost();
    std::fprintf(stderr, "wavemovie: the input ended before %s\n", before);
    return 1;
}

}  // namespace

void make_frames(int movie_file, void (*save_raster)(int, int, int))
{
    // Frames of the first half are drawn on the page in view, so the drawing
    // can be watched; the second half alternates, drawing on the hidden page
    // and then showing it whole.
    prepare_picture(x_values);
    int page = 0;
    for (int frame = 0; frame < frame_count; ++frame) {
        page = frame < frame_count / 2 ? 0 : 1 - page;
        setactivepage(page);
        cleardevice();
        draw_picture(x_values, y_values);
        setvisualpage(page);
        save_raster(movie_file, page, plane_count);
        advance_time();
    }
}

int movie_main()
{
    // Texts go out when the dialogue waits for a key or a name, or at the
    // end, also on a terminal: the key is then read raw before its prompt
    // shows (see console.h). A text that cannot be written before the movie
    // file exists ends the run at once, with no file; once the file is
    // there, the movie is made whole first.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);

    console::clear_text_screen();
    std::fputs(introduction_text, stdout);
    std::fputs(question_text, stdout);

    int answer = 0;
    for (;;) {
        std::fputs(prompt_text, stdout);
        if (!texts_out_before_reading()) return texts_lost();
        int key = console::read_key();
        if (!flush_texts()) return texts_lost();
        if (key == console::key_end_of_input) return input_ended("the question was answered");
        if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
        if (key == console::key_escape) return 0;
        if (key == 'Y' || key == 'N') {
            answer = key;
            break;
        }
    }

    std::fputs(file_name_text, stdout);
    if (!texts_out_before_reading()) return texts_lost();
    std::string file_name;
    const console::Typed typed = console::read_word(file_name);
    if (!flush_texts()) return texts_lost();
    if (typed == console::Typed::end_of_input) return input_ended("a file name was given");
    if (typed == console::Typed::too_long) {
        std::fprintf(stderr, "wavemovie: the file name is longer than %zu bytes\n", console::longest_line);
        return 1;
    }

    // A name with a NUL byte in it names no file: the system would take only
    // the part before the NUL.
    if (file_name.find('\0') != std::string::npos) fail(open_failure_text);
    const int movie_file = host::create_file(file_name);
    if (movie_file < 0) fail(open_failure_text);

    console::clear_text_screen();
    std::fputs(notes_text, stdout);
    texts_out_before_reading();
    console::read_key();  // any key starts the movie, the end of input too
    flush_texts();

    const bool ega = answer == 'Y';
    int graph_driver = ega ? EGA : HERCMONO;
    int graph_mode = ega ? EGAHI : HERCMONOHI;
    void (*save_raster)(int, int, int) = ega ? save_EGA_raster : save_Herc_raster;

    set_time_step(frame_count);

    if (registerbgidriver(EGAVGA_driver) < 0) fail("Unable to register EGA/VGA graphics driver.");
    if (registerbgidriver(Herc_driver) < 0) fail("Unable to register Hercules graphics driver.");

    flush_texts();
    initgraph(&graph_driver, &graph_mode, "");
    const int result = graphresult();
    if (result < 0) {
        std::fputs("Error while trying to initialize graphics.\n", stdout);
        std::printf("%s\n", grapherrormsg(result));
        if (!flush_texts()) texts_lost();
        std::exit(1);
    }

    make_frames(movie_file, save_raster);

    closegraph();
    host::close_file(movie_file);
    // On a terminal the name's control characters are shown escaped; into a
    // file or a pipe it goes byte for byte.
    const std::string shown = host::is_terminal(host::Stream::output) ? host::shown_on_terminal(file_name) : file_name;
    std::printf(closing_format, shown.c_str());
    return flush_texts() ? 0 : texts_lost();
}
