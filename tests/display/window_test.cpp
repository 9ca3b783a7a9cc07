// The window display on a virtual X server: screenshots of the root window
// compared with the image and with the visual page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "child_watch.h"
#include "display_format.h"
#include "fake_clock.h"
#include "movie_fixture.h"
#include "power_on.h"
#include "x_titles.h"
#include "display.h"
#include "graphics.h"
#include "hardware.h"
#include "live_screen.h"
#include "picture.h"
#include "run.h"

// SDL loads and unloads the X11 client libraries itself, and what they and
// D-Bus keep until exit is reported as leaks from unknown modules, which no
// suppression can name. Memory errors are still caught here; leaks in the
// display code are checked by display_test.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr std::uint32_t ega_rgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A root-window screenshot from xwd, decoded: 0xRRGGBB per pixel.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }

    // The smallest rectangle holding every pixel that is not black.
    bool lit_box(int *x0, int *y0, int *x1, int *y1) const
    {
        *x0 = width, *y0 = height, *x1 = -1, *y1 = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y)) {
                    *x0 = std::min(*x0, x), *y0 = std::min(*y0, y);
                    *x1 = std::max(*x1, x), *y1 = std::max(*y1, y);
                }
        return *x1 >= 0;
    }
};

std::uint32_t be32(const std::string &d, std::size_t field)
{
    const auto *p = reinterpret_cast<const unsigned char *>(d.data()) + field * 4;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

int shift_of(std::uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

// XWD: a header of big-endian 32-bit fields, a colour map, then the pixels.
bool decode_xwd(const std::string &d, Screenshot *shot)
{
    // ZPixmap of 24 or 32 bits a pixel, lines of bytes_per_line.
    if (d.size() < 100 || be32(d, 1) != 7 || be32(d, 2) != 2 || (be32(d, 11) != 24 && be32(d, 11) != 32)) return false;
    const std::uint32_t pixel_bytes = be32(d, 11) / 8;
    const std::uint32_t header = be32(d, 0), width = be32(d, 4), height = be32(d, 5), lsb_first = be32(d, 7) == 0,
                        bytes_per_line = be32(d, 12), red = be32(d, 14), green = be32(d, 15), blue = be32(d, 16),
                        colours = be32(d, 19);
    const std::size_t data = header + colours * 12;
    if (d.size() < data + static_cast<std::size_t>(bytes_per_line) * height) return false;
    shot->width = static_cast<int>(width);
    shot->height = static_cast<int>(height);
    shot->rgb.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto *p = reinterpret_cast<const unsigned char *>(d.data()) + data + y * bytes_per_line + x * pixel_bytes;
            std::uint32_t v = 0;
            for (std::uint32_t k = 0; k < pixel_bytes; ++k)
                v |= std::uint32_t{p[lsb_first ? k : pixel_bytes - 1 - k]} << (8 * k);
            const std::uint32_t r = (v & red) >> shift_of(red), g = (v & green) >> shift_of(green), b = (v & blue) >> shift_of(blue);
            shot->rgb[static_cast<std::size_t>(y) * width + x] = r << 16 | g << 8 | b;
        }
    return true;
}

// Starts a virtual X server of its own; its display number, or "" when there
// is none.
std::string start_xvfb(pid_t *server)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) return {};
    int ready[2];
    if (pipe(ready) != 0) return {};
    *server = fork();
    if (*server == 0) {
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        // -noreset: the server does not start afresh when its last client
        // goes (a window closed), refusing the connections made meanwhile.
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              "-nolisten", "unix", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    pollfd p{ready[0], POLLIN, 0};
    while (poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    return number;
}

class WindowDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (access("/usr/bin/xwd", X_OK) != 0) return;
        const std::string number = start_xvfb(&server);
        if (number.empty()) return;
        display_name = ":" + number;
        setenv("DISPLAY", display_name.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("WAVEMOVIE_DISPLAY", "window", 1);
    }
    static void TearDownTestSuite()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    void SetUp() override
    {
        if (display_name.empty()) GTEST_SKIP() << "no Xvfb (Debian: xvfb, x11-apps)";
    }

    // The root window once the display's window is mapped. A show() has put
    // its picture in the server by the time it returns (the software
    // renderer puts each picture with a round trip), so a mapped window shows
    // the last one.
    static Screenshot screenshot()
    {
        EXPECT_TRUE(wait_for_a_mapped_window(display_name, std::chrono::seconds(10))) << "no window came up";
        Screenshot shot;
        std::size_t bytes = 0;
        EXPECT_TRUE(take_screenshot(&shot, &bytes)) << "xwd gave " << bytes << " bytes";
        return shot;
    }
    // False when xwd gave no picture: also when a window went away while
    // it read the screen.
    static bool take_screenshot(Screenshot *shot, std::size_t *bytes = nullptr)
    {
        const std::string command = "/usr/bin/xwd -root -silent -display " + display_name + " 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        std::string data;
        char buf[65536];
        for (std::size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0;) data.append(buf, n);
        if (pipe) pclose(pipe);
        if (bytes) *bytes = data.size();
        return decode_xwd(data, shot);
    }

    // A small white window with `caption` as its title, its first events
    // serviced; nothing when the window display did not open.
    static std::unique_ptr<host::Display> captioned_window(const char *caption)
    {
        const std::vector<std::uint8_t> pixels(64 * 32, 15);
        auto display = host::open_display(ega_display_format(64, 32, 1, 1));
        if (std::string(display->name()) != "window") return nullptr;
        display->show(host::DisplayImage{64, 32, pixels.data()});
        display->set_caption(caption);
        for (int i = 0; i < 5; ++i) display->poll_key();
        return display;
    }

    static inline pid_t server = -1;
    static inline std::string display_name;
};

// Square pixels: the window shows the image one to one, every colour in
// place.
TEST_F(WindowDisplay, ShowsTheImagePixelForPixel)
{
    constexpr int w = 200, h = 120;
    std::vector<std::uint8_t> pixels(w * h, 0);
    auto set = [&](int x, int y, std::uint8_t c) { pixels[static_cast<std::size_t>(y * w + x)] = c; };
    for (int x = 0; x < w; ++x) set(x, 0, 8), set(x, h - 1, 8);  // a grey frame marks the window's extent
    for (int y = 0; y < h; ++y) set(0, y, 8), set(w - 1, y, 8);
    for (int y = 10; y < 100; ++y) set(20, y, 15);                // an F, to catch flips
    for (int x = 20; x < 70; ++x) set(x, 10, 15), set(x - 10 < 20 ? 20 : x - 10, 50, 15);
    for (int y = 15; y < 40; ++y)
        for (int x = 150; x < 190; ++x) set(x, y, 4);  // a red block top right
    set(5, h - 5, 9);                                  // one light-blue pixel bottom left

    auto display = host::open_display(ega_display_format(w, h, 1, 1));
    ASSERT_STREQ(display->name(), "window");
    EXPECT_TRUE(display->visible());
    display->show(host::DisplayImage{w, h, pixels.data()});
    for (int i = 0; i < 5; ++i) display->poll_key();
    const Screenshot shot = screenshot();
    int x0, y0, x1, y1;
    ASSERT_TRUE(shot.lit_box(&x0, &y0, &x1, &y1));
    ASSERT_EQ(x1 - x0 + 1, w);
    ASSERT_EQ(y1 - y0 + 1, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += shot.at(x0 + x, y0 + y) != ega_rgb[pixels[static_cast<std::size_t>(y * w + x)]];
    EXPECT_EQ(wrong, 0);
}

TEST_F(WindowDisplay, TheCaptionIsTheWindowsTitle)
{
    const auto display = captioned_window("wave.mov, frame 3 of 10, q quits");
    ASSERT_NE(display, nullptr) << "no window display";
    wait_for_title(display_name, "wave.mov, frame 3 of 10, q quits", std::chrono::seconds(10));
    const auto titles = window_titles(display_name);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "wave.mov, frame 3 of 10, q quits"), titles.end());
}

// Waiting for input sleeps on the connection to the X server: a second with
// nothing to do wakes the program a few times at most (once, measured with
// every processor busy under stress-ng; looking every millisecond would be
// a thousand times), and a key typed at the window is there after the wait.
TEST_F(WindowDisplay, WaitingForInputSleepsUntilTheWindowHasAnEvent)
{
    const auto display = captioned_window("waiting for a key");
    ASSERT_NE(display, nullptr) << "no window display";
    auto sleeps = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };
    const long before = sleeps();
    display->wait_for_input(1000);
    EXPECT_LE(sleeps() - before, 20) << "wake-ups in a second of waiting";
    ASSERT_TRUE(wait_for_title(display_name, "waiting for a key", std::chrono::seconds(10))) << "no window of that title";
    ASSERT_TRUE(type_at_window(display_name, "waiting for a key", "q"));
    int key = -1;
    for (int wait = 0; wait < 10 && key == -1; ++wait) {
        display->wait_for_input(1000);
        key = display->poll_key();
    }
    EXPECT_EQ(key, 'q');
}

// Through the graphics layer: the window shows the visual page, stretched
// to the mode's aspect, and a hidden page only once it is made visible.
TEST_F(WindowDisplay, ShowsTheVisualPageAtTheModesAspect)
{
    test_clock::FakeClock clock;  // the drawing is not paced in real time
    use_live_screen(std::chrono::microseconds{0}, host::open_display, clock);
    ASSERT_EQ(power_on(EGA, EGAHI), grOk);
    // Page 0: the screen's edge and a diagonal from the top-left.
    moveto(0, 0);
    lineto(639, 0);
    lineto(639, 349);
    lineto(0, 349);
    lineto(0, 0);
    lineto(300, 300);
    // Page 1, hidden: its edge and a block of lines at the right.
    setactivepage(1);
    moveto(0, 0);
    lineto(639, 0);
    lineto(639, 349);
    lineto(0, 349);
    lineto(0, 0);
    for (int y = 100; y < 140; ++y) {
        moveto(500, y);
        lineto(600, y);
    }

    auto compare = [](const Screenshot &shot, int page) {
        int x0, y0, x1, y1;
        ASSERT_TRUE(shot.lit_box(&x0, &y0, &x1, &y1));
        const int shown_height = (350 * 10000 + 7750 / 2) / 7750;  // 452: pixels 0.775 as wide as high
        ASSERT_EQ(x1 - x0 + 1, 640);
        ASSERT_EQ(y1 - y0 + 1, shown_height);
        int wrong = 0;
        for (int y = 0; y < shown_height; ++y) {
            // Nearest-pixel scaling: screen row y shows page row about
            // y * 350 / 452; either neighbour may win at a boundary.
            const int row = std::min(349, (2 * y + 1) * 350 / (2 * shown_height));
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t seen = shot.at(x0 + x, y0 + y);
                bool ok = false;
                for (int r = std::max(0, row - 1); r <= std::min(349, row + 1); ++r)
                    ok = ok || seen == ega_rgb[machine::machine().ega.pixel(page, x, r)];
                wrong += !ok;
            }
        }
        EXPECT_EQ(wrong, 0) << "page " << page;
    };
    compare(screenshot(), 0);
    setvisualpage(1);
    compare(screenshot(), 1);
    closegraph();
    set_screen_observer(nullptr);
}

// 'R' running, 'S' asleep... : the state of process `pid` (its main
// thread).
char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

// A wait for input without a limit ends when the X server goes away, and the
// window is then found lost: a paused player does not hang on a dead
// connection. The window is a child's, as a program's would be: an X
// library that has lost its server is no use to the windows of the tests
// after this one. A hang is ended by SIGALRM, which fails the test.
TEST(WindowLost, AWaitWithoutALimitEndsWhenTheServerGoesAway)
{
    pid_t server = -1;
    const std::string number = start_xvfb(&server);
    if (number.empty()) GTEST_SKIP() << "no Xvfb (Debian: xvfb)";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("WAVEMOVIE_DISPLAY", "window", 1);
        const std::vector<std::uint8_t> pixels(64 * 32, 15);
        auto display = host::open_display(ega_display_format(64, 32, 1, 1));
        if (std::string(display->name()) != "window") _exit(3);
        display->show(host::DisplayImage{64, 32, pixels.data()});
        while (display->poll_key() != -1) {
        }
        if (write(ready[1], "w", 1) != 1) _exit(4);
        alarm(30);
        for (int wait = 0; wait < 3 && display->visible(); ++wait) {
            display->wait_for_input(-1);
            if (display->poll_key() != -1) _exit(5);
        }
        alarm(0);
        if (display->visible()) _exit(6);
        display->wait_for_input(0);  // and waits no more on its connection
        _exit(0);
    }
    close(ready[1]);
    test_wait::ChildWatch waiter(child, ready[0]);
    // The server dies while the wait sleeps: once the window is up, and the
    // child is asleep.
    EXPECT_TRUE(waiter.shows("w")) << "no window";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (process_state(child) != 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    EXPECT_EQ(waiter.exit_status(std::chrono::seconds(40)), 0)
        << "3: no window display, 5: a key from a dead server, 6: the window not found lost, 142: a wait that hung";
    close(ready[0]);
}

// Until `file` holds at least `bytes`, for at most `limit`; woken by the
// writes to its folder.
bool wait_for_file_size(const std::filesystem::path &file, std::uintmax_t bytes, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const int changes = inotify_init1(IN_CLOEXEC);
    if (changes < 0) return false;
    inotify_add_watch(changes, file.parent_path().c_str(), IN_CREATE | IN_MODIFY);
    std::error_code missing;
    bool grown = false;
    while (!(grown = std::filesystem::file_size(file, missing) >= bytes && !missing)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{changes, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) < 0) break;
        char events[4096];
        if (p.revents && read(changes, events, sizeof events) < 0) break;
    }
    close(changes);
    return grown;
}

// The window during the maker's last hold, against the last frame of the
// movie file: for each screenshot pixel of the window, the nearest page
// pixel (or a neighbour, at a scaling boundary) must be as lit as it is.
// The pixels that none matches.
int unlike_frame(const Screenshot &shot, const MappedWindow &window, const machine::PageFormat &format,
                 const std::uint8_t *frame)
{
    const machine::PageView page = machine::page_in_block(format, frame, 1);
    std::vector<std::uint8_t> lit(static_cast<std::size_t>(format.width * format.height));
    machine::decode_page(page, lit.data());
    auto lit_at = [&](int x, int y) { return lit[static_cast<std::size_t>(y * format.width + x)] != 0; };
    int wrong = 0;
    for (int y = 0; y < window.height; ++y) {
        const int row = (2 * y + 1) * format.height / (2 * window.height);
        for (int x = 0; x < window.width; ++x) {
            const int column = (2 * x + 1) * format.width / (2 * window.width);
            const bool seen = shot.at(window.x + x, window.y + y) == 0xFFFFFF;
            bool ok = false;
            for (int r = std::max(0, row - 1); r <= std::min(format.height - 1, row + 1); ++r)
                for (int c = std::max(0, column - 1); c <= std::min(format.width - 1, column + 1); ++c)
                    ok = ok || lit_at(c, r) == seen;
            wrong += !ok;
        }
    }
    return wrong;
}

struct LastHold {
    const char *name;
    int driver, mode;
    void (*save_raster)(int, int, int);
    const machine::PageFormat *format;
};
void PrintTo(const LastHold &c, std::ostream *os) { *os << c.name; }

class MakersLastHold : public WindowDisplay, public ::testing::WithParamInterface<LastHold> {};

// After the last frame is captured the maker holds the screen for a while:
// the window then shows the last frame of the movie file, on either adapter
// (in text mode the Hercules shows page 0, which holds the frame before it).
// The maker's run in this process (its frames drawn and captured as
// movie_main does), shown live in the window, by a clock that lets no time
// pass: the hold is the sleep that closegraph asks of it, and the window is
// looked at while that sleep lasts.
TEST_P(MakersLastHold, ShowsTheLastFrameOfTheFile)
{
    namespace fs = std::filesystem;
    const LastHold c = GetParam();
    const fs::path movie_path =
        fs::temp_directory_path() / ("wm_last_hold_" + std::string(c.name) + std::to_string(getpid()));
    const int movie_file = open(movie_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(movie_file, 0);

    test_clock::FakeClock clock;
    constexpr auto hold = std::chrono::seconds(2);
    bool holding = false;
    int holds = 0;
    std::vector<std::pair<Screenshot, MappedWindow>> held;
    clock.on_sleep = [&](const test_clock::Sleep &sleep) {
        if (!holding) return;
        ++holds;
        EXPECT_EQ(sleep.until - sleep.from, hold);
        const std::vector<MappedWindow> windows = mapped_windows(display_name);
        Screenshot shot;
        if (windows.size() == 1 && take_screenshot(&shot)) held.emplace_back(std::move(shot), windows.front());
    };
    use_live_screen(hold, host::open_display, clock);
    ASSERT_EQ(power_on(c.driver, c.mode), grOk);
    set_time_step(10);  // the movie's ten frames, as movie_main sets them
    make_frames(movie_file, c.save_raster);
    holding = true;
    closegraph();
    holding = false;
    set_screen_observer(nullptr);
    close(movie_file);

    EXPECT_EQ(holds, 1) << "closegraph holds the screen once";
    EXPECT_TRUE(wait_for_windows(
        display_name, [](const std::vector<std::string> &titles) { return titles.empty(); }, std::chrono::seconds(10)))
        << "and then closes the window";
    const std::string movie = [&] {
        std::ifstream in(movie_path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    fs::remove(movie_path);
    const std::size_t frame_bytes = c.format->page_bytes;
    ASSERT_EQ(movie.size(), 10 * frame_bytes);
    const auto frame = [&](int index) {
        return reinterpret_cast<const std::uint8_t *>(movie.data()) + frame_bytes * static_cast<std::size_t>(index);
    };
    ASSERT_EQ(held.size(), 1u) << "no screenshot of the window during the last hold";
    const auto &[shot, window] = held.front();
    EXPECT_EQ(unlike_frame(shot, window, *c.format, frame(9)), 0)
        << "pixels unlike frame 8: " << unlike_frame(shot, window, *c.format, frame(8));
}

INSTANTIATE_TEST_SUITE_P(Adapters, MakersLastHold,
                         ::testing::Values(LastHold{"Ega", EGA, EGAHI, save_EGA_raster, &machine::ega_format},
                                           LastHold{"Hercules", HERCMONO, HERCMONOHI, save_Herc_raster,
                                                    &machine::herc_format}),
                         [](const auto &info) { return std::string(info.param.name); });

// The viewer plays in its window, named for the movie, though its standard
// output and error go to a log and TERM says nothing can be drawn there:
// its pictures go where the user looks.
TEST_F(WindowDisplay, TheViewerOpensItsWindowWithItsOutputInALog)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("wm_viewer_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        const std::vector<std::uint8_t> frames = fixtures::ega_movie(2);
        std::ofstream(dir / "w.mov", std::ios::binary)
            .write(reinterpret_cast<const char *>(frames.data()), static_cast<std::streamsize>(frames.size()));
    }
    const pid_t viewer = fork();
    if (viewer == 0) {
        if (chdir(dir.c_str()) != 0) _exit(4);
        const int log = open("log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        setsid();  // no controlling terminal either
        unsetenv("WAVEMOVIE_DISPLAY");
        setenv("TERM", "dumb", 1);
        execl(KINEVUE_BINARY, KINEVUE_BINARY, "w.mov", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(viewer, 0);
    test_wait::ChildWatch run(viewer, -1);
    std::vector<std::string> titles;
    const bool named = wait_for_windows(
        display_name,
        [](const std::vector<std::string> &seen) {
            return std::any_of(seen.begin(), seen.end(), [](const std::string &t) { return t.starts_with("w.mov frame "); });
        },
        std::chrono::seconds(20), &titles);
    EXPECT_TRUE(named) << "no window named for the movie";
    if (named) {
        int x0, y0, x1, y1;
        EXPECT_TRUE(screenshot().lit_box(&x0, &y0, &x1, &y1)) << "the window shows the movie";
    }
    kill(viewer, SIGTERM);
    EXPECT_EQ(run.exit_status(), 128 + SIGTERM);
    std::ifstream log_file(dir / "log");
    const std::string log{std::istreambuf_iterator<char>(log_file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(log, "");
    fs::remove_all(dir);
}

// The X server going away mid-run ends neither the run nor the movie: the
// window is dropped, the user told once, and every frame still written.
TEST(WindowLost, TheMovieIsFinishedWithoutTheWindowAndTheLossIsToldOnce)
{
    pid_t server = -1;
    const std::string number = start_xvfb(&server);
    if (number.empty()) GTEST_SKIP() << "no Xvfb (Debian: xvfb)";
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("wm_lost_" + std::to_string(getpid()));
    fs::create_directories(dir);
    int answers[2], err[2];
    ASSERT_EQ(pipe(answers), 0);
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(write(answers[1], "y\nlost.mov\n", 12), 12);
    close(answers[1]);
    const pid_t movie = fork();
    if (movie == 0) {
        dup2(answers[0], STDIN_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (chdir(dir.c_str()) != 0) _exit(4);
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("WAVEMOVIE_DISPLAY", "window", 1);
        execl(MOVIE_BINARY, MOVIE_BINARY, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(answers[0]);
    close(err[1]);
    test_wait::ChildWatch run(movie, err[0]);
    // Into the paced run (about 11 s with a window): once the window is up
    // and the first frame is in the file, the server dies.
    EXPECT_TRUE(wait_for_a_mapped_window(":" + number, std::chrono::seconds(30))) << "no window came up";
    EXPECT_TRUE(wait_for_file_size(dir / "lost.mov", 28000, std::chrono::seconds(30))) << "no frame was written";
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    const int status = run.exit_status(std::chrono::seconds(60));
    const std::string &text = run.output;
    close(err[0]);
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(fs::file_size(dir / "lost.mov"), 280000u);
    const std::size_t told = text.find("the window display was lost");
    EXPECT_NE(told, std::string::npos) << text;
    EXPECT_EQ(told, text.rfind("the window display was lost")) << "once";
    fs::remove_all(dir);
}

}  // namespace
