// display.cpp — choosing a display and loading its module.
#include "display.h"

#include "console.h"
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "fd_io.h"
#include "platform/file_io.h"
#include "sink_module.h"
#include "terminal.h"
#include "terminal_query.h"

namespace host {

namespace {

// How long the terminal may take to answer what it can draw, at most.
constexpr int query_wait_ms = 200;

// Waiting where no input can come: the timeout, or without one until a
// signal.
void wait_for_nothing(int timeout_ms) { poll(nullptr, 0, timeout_ms); }

class NoneDisplay final : public Display {
public:
    const char *name() const override { return "none"; }
    bool visible() const override { return false; }
    void show(const DisplayImage &) override {}
    int poll_key() override { return -1; }
    void wait_for_input(int timeout_ms) override { wait_for_nothing(timeout_ms); }
};

// A text from outside (the environment) made safe to print: control bytes
// as '?'.
std::string printable(const char *text)
{
    std::string out;
    for (const char *p = text; *p && out.size() < 200; ++p) out += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? '?' : *p;
    return out;
}

// <dir of the running program>/../lib/wavemovie/<module>.so, the layout of
// both the build tree and an installed tree.
std::string module_path(const char *module)
{
    std::vector<char> exe(4096);
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return {};
    std::string dir(exe.data(), static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    return dir + "../lib/wavemovie/" + module + ".so";
}

// Tells once for each module that it could not be loaded, and why.
void tell_not_loaded(const char *kind, const std::string &path, std::string reason)
{
    static std::set<std::string> told;
    if (!told.insert(path).second) return;
    // dlerror() usually starts with the path itself.
    if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
    std::fprintf(stderr, "%s: cannot load the %s display from %s: %s\n", program_invocation_short_name, kind,
                 path.c_str(), reason.c_str());
}

// The module stays loaded to the end of the process: its libraries (X11,
// audio, glib) keep threads and exit hooks that must not lose their code.
// A module that comes in a package of its own names that package when it is
// not installed.
const wm_sink_api *load_module(const char *kind, const char *module, const char *package = nullptr)
{
    std::string path = module_path(module);
    if (path.empty()) {
        tell_not_loaded(kind, module, "the program's own path is unknown");
        return nullptr;
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        if (package && access(path.c_str(), F_OK) != 0 && errno == ENOENT)
            tell_not_loaded(kind, path, std::string("not installed; it comes in the package ") + package);
        else
            tell_not_loaded(kind, path, reason ? reason : "unknown reason");
        return nullptr;
    }
    auto entry = reinterpret_cast<wm_display_sink_fn>(dlsym(handle, "wm_display_sink"));
    const wm_sink_api *api = entry ? entry() : nullptr;
    if (!api || api->abi != WM_SINK_ABI) {
        tell_not_loaded(kind, path, "not a display module of this version");
        return nullptr;
    }
    return api;
}

class ModuleDisplay final : public Display {
public:
    // On a terminal, keys are read from key_fd (closed at the end when
    // own_key_fd), the first ones from early_keys.
    ModuleDisplay(const char *name, const wm_sink_api *api, wm_sink *sink, bool on_terminal, int key_fd = -1,
                  bool own_key_fd = false, std::string early_keys = {})
        : name_(name), api_(api), sink_(sink), on_terminal_(on_terminal), key_fd_(key_fd), watched_fd_(key_fd),
          own_key_fd_(own_key_fd), early_keys_(std::move(early_keys))
    {
    }
    ~ModuleDisplay() override
    {
        // A lost sink's library may be unusable: leave it alone.
        if (!lost_) api_->close(sink_);
        if (on_terminal_) terminal::leave_graphics();
        if (own_key_fd_) close(key_fd_);
    }
    const char *name() const override { return name_; }
    bool visible() const override { return !lost_; }

    void show(const DisplayImage &image) override
    {
        if (lost_) return;
        const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        last_.assign(image.pixels, image.pixels + count);
        last_width_ = image.width;
        last_height_ = image.height;
        if (on_terminal_) {
            service();
            // Stopped in the background: keep the newest image for the return.
            if (!terminal::graphics_on_screen()) return;
        }
        send_last();
        check_lost();
    }

    int poll_key() override
    {
        if (lost_) return -1;
        if (!on_terminal_) {
            const int key = api_->poll_key(sink_);
            check_lost();
            return lost_ ? -1 : key;
        }
        service();
        if (!terminal::graphics_on_screen()) return -1;
        return console::poll_key_from(key_fd_, early_keys_);
    }

    void wait_for_input(int timeout_ms) override
    {
        if (lost_) {
            wait_for_nothing(timeout_ms);
        } else if (!on_terminal_) {
            api_->wait(sink_, timeout_ms);
            check_lost();
        } else if (early_keys_.empty() && !terminal::wait_for_key(watched_fd_, timeout_ms)) {
            // Hung up: what it still holds is read, but it wakes no one.
            watched_fd_ = -1;
        }
    }

    // Kept, and handed to the sink once the screen is there: a terminal
    // stopped in the background gets it on its return.
    void set_caption(const char *text) override
    {
        caption_ = text ? text : "";
        caption_pending_ = true;
        send_caption();
    }

private:
    void send_caption()
    {
        if (lost_ || !caption_pending_) return;
        if (on_terminal_ && !terminal::graphics_on_screen()) return;
        caption_pending_ = false;
        api_->set_caption(sink_, caption_.c_str());
        check_lost();
    }
    void send_last()
    {
        if (last_.empty()) return;
        wm_image image{last_width_, last_height_, last_.data()};
        api_->show(sink_, &image);
    }
    // Resizes and returns from a stop: measure again and send the newest
    // image whole.
    void service()
    {
        const bool events = terminal::take_events() != terminal::no_event;
        if (events) api_->redraw(sink_);
        send_caption();
        if (events && terminal::graphics_on_screen()) send_last();
    }
    void check_lost()
    {
        if (lost_ || !api_->lost(sink_)) return;
        lost_ = true;
        std::fprintf(stderr, "%s: the %s display was lost; going on without it\n", program_invocation_short_name, name_);
    }

    const char *name_;
    const wm_sink_api *api_;
    wm_sink *sink_;
    bool on_terminal_;
    int key_fd_;
    int watched_fd_;  // key_fd_ while it can wake a wait
    bool own_key_fd_;
    std::string early_keys_;
    std::string caption_;
    bool caption_pending_ = false;
    bool lost_ = false;
    std::vector<std::uint8_t> last_;
    int last_width_ = 0;
    int last_height_ = 0;
};

bool term_usable()
{
    const char *term = std::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
}

// The controlling terminal, for drawing on and reading keys from, or -1
// when the process has none. Opened once and kept to the end of the
// process: the terminal module may restore its modes on any way out.
int controlling_terminal()
{
    static const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return fd;
}

// The terminal that a viewer's user looks at: standard output when it is a
// terminal, else the controlling terminal (standard output is a log or a
// pipe); -1 when there is none.
int viewing_terminal() { return isatty(STDOUT_FILENO) ? STDOUT_FILENO : controlling_terminal(); }

bool local_desktop()
{
    auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    bool over_ssh = set("SSH_CONNECTION") || set("SSH_CLIENT") || set("SSH_TTY");
    return (set("DISPLAY") || set("WAYLAND_DISPLAY")) && !over_ssh;
}

// Where the keys of the terminal shown on (screen_fd) come from: stdin when
// it is that terminal, else the controlling terminal when that is the one
// (a file or a pipe on stdin must not be the only way to stop a player).
// -1 when neither.
int open_key_fd(int screen_fd, bool *owned)
{
    *owned = false;
    if (same_terminal(STDIN_FILENO, screen_fd)) return STDIN_FILENO;
    if (screen_fd == controlling_terminal()) return screen_fd;
    // /dev/tty is its own device node: that it is the terminal shown on is
    // known from the session, whose controlling terminal screen_fd must be.
    if (!isatty(screen_fd) || tcgetsid(screen_fd) != getsid(0)) return -1;
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    *owned = true;
    return fd;
}

void write_all(int fd, const std::string &bytes) { host::write_all(fd, bytes.data(), bytes.size()); }

// Asks the terminal on screen_fd (in graphics mode: no echo, no line
// editing) what it can draw, reading its replies from key_fd until the
// device attributes come or query_wait_ms passes.
terminal_query::ReplyParser ask_terminal(int screen_fd, int key_fd, bool ask_pixel_sizes)
{
    terminal_query::ReplyParser parser;
    write_all(screen_fd, terminal_query::request(ask_pixel_sizes));
    const ClockTime deadline = clock().now() + std::chrono::milliseconds(query_wait_ms);
    while (!parser.done()) {
        char bytes[256];
        const ssize_t n = read_within(key_fd, bytes, sizeof bytes, deadline);
        if (n <= 0) break;
        parser.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    }
    parser.finish();
    return parser;
}

// What every module is told of the images, and where a terminal's go.
wm_sink_options sink_options(const DisplayFormat &format, int out_fd)
{
    wm_sink_options options{};
    options.out_fd = out_fd;
    options.picture = WM_PICTURE_SYMBOLS;
    options.shown_height = format.shown_height;
    std::copy(format.palette.begin(), format.palette.end(), options.palette);
    return options;
}

// On terminal screen_fd; a picture type forced by WAVEMOVIE_DISPLAY, or -1
// to choose.
std::unique_ptr<Display> open_terminal(const DisplayFormat &format, int forced_picture,
                                       int screen_fd = STDOUT_FILENO)
{
    if (screen_fd < 0 || !isatty(screen_fd)) return nullptr;
    const wm_sink_api *api = load_module("terminal", "wm_display_terminal");
    if (!api) return nullptr;
    bool own_key_fd = false;
    const int key_fd = open_key_fd(screen_fd, &own_key_fd);
    if (!terminal::enter_graphics(screen_fd)) {
        if (own_key_fd) close(key_fd);
        return nullptr;
    }
    wm_sink_options options = sink_options(format, screen_fd);
    options.ascii_only = locale_is_utf8() ? 0 : 1;
    std::string early_keys;
    winsize size{};
    const bool pixel_size_known = ioctl(screen_fd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0;
    terminal_query::Replies replies;
    // Symbols need nothing from the terminal.
    if (key_fd >= 0 && forced_picture != WM_PICTURE_SYMBOLS) {
        const terminal_query::ReplyParser parser = ask_terminal(screen_fd, key_fd, !pixel_size_known);
        replies = parser.replies();
        early_keys = parser.typed();
        // A terminal that printed a query it did not know leaves no trace.
        write_all(screen_fd, "\x1b[H\x1b[2J");
    }
    if (forced_picture >= 0) {
        options.picture = forced_picture;
    } else {
        const terminal_query::Environment environment{std::getenv("TERM"), std::getenv("TERM_PROGRAM"),
                                                      std::getenv("KITTY_WINDOW_ID")};
        switch (terminal_query::choose_picture(replies, environment)) {
        case terminal_query::Picture::symbols: options.picture = WM_PICTURE_SYMBOLS; break;
        case terminal_query::Picture::sixel: options.picture = WM_PICTURE_SIXEL; break;
        case terminal_query::Picture::kitty: options.picture = WM_PICTURE_KITTY; break;
        case terminal_query::Picture::iterm: options.picture = WM_PICTURE_ITERM; break;
        }
    }
    if (replies.cell_width > 0) {
        options.cell_width = replies.cell_width;
        options.cell_height = replies.cell_height;
    } else if (replies.text_width > 0 && size.ws_col > 0 && size.ws_row > 0) {
        options.cell_width = replies.text_width / size.ws_col;
        options.cell_height = replies.text_height / size.ws_row;
    }
    wm_sink *sink = api->open(format.width, format.height, format.xasp, format.yasp, &options);
    if (!sink) {
        terminal::leave_graphics();
        if (own_key_fd) close(key_fd);
        return nullptr;
    }
    return std::make_unique<ModuleDisplay>("terminal", api, sink, true, key_fd, own_key_fd, std::move(early_keys));
}

std::unique_ptr<Display> open_window(const DisplayFormat &format)
{
    const wm_sink_api *api = load_module("window", "wm_display_window", WAVEMOVIE_WINDOW_PACKAGE);
    if (!api) return nullptr;
    const wm_sink_options options = sink_options(format, -1);
    wm_sink *sink = api->open(format.width, format.height, format.xasp, format.yasp, &options);
    if (!sink) return nullptr;
    return std::make_unique<ModuleDisplay>("window", api, sink, false);
}

struct Choice {
    const char *value;
    int picture;  // for the terminal: forced, or -1
};
constexpr Choice terminal_choices[] = {{"terminal", -1},
                                       {"symbols", WM_PICTURE_SYMBOLS},
                                       {"sixel", WM_PICTURE_SIXEL},
                                       {"kitty", WM_PICTURE_KITTY},
                                       {"iterm", WM_PICTURE_ITERM}};

// Who the pictures are for, which decides the choice when nothing forces
// one.
enum class Audience {
    standard_output,  // no display unless stdout is a usable terminal
    viewer,           // where the user looks, wherever stdout goes
};

std::unique_ptr<Display> choose_display(const DisplayFormat &format, Audience audience)
{
    std::unique_ptr<Display> display;
    const char *forced = std::getenv("WAVEMOVIE_DISPLAY");
    const std::string choice = forced ? forced : "";
    const Choice *terminal_choice = nullptr;
    for (const Choice &c : terminal_choices)
        if (choice == c.value) terminal_choice = &c;
    const bool viewer = audience == Audience::viewer;
    // The terminal to draw on; -1 for none.
    const int screen_fd = !term_usable() ? -1 : viewer ? viewing_terminal() : isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
    if (choice == "none") {
        // nothing
    } else if (terminal_choice) {
        display = open_terminal(format, terminal_choice->picture,
                                viewer ? viewing_terminal() : STDOUT_FILENO);
    } else if (choice == "window") {
        display = open_window(format);
        if (!display) display = open_terminal(format, -1, screen_fd);
    } else {
        if (!choice.empty()) {
            static bool told = false;
            if (!told)
                std::fprintf(stderr,
                             "%s: WAVEMOVIE_DISPLAY=%s is not known; the valid values are none, terminal, window, "
                             "symbols, sixel, kitty and iterm. Choosing the display as usual.\n",
                             program_invocation_short_name, printable(forced).c_str());
            told = true;
        }
        if (screen_fd >= 0 || viewer) {
            if (local_desktop()) display = open_window(format);
            if (!display) display = open_terminal(format, -1, screen_fd);
        }
    }
    if (!display) display = std::make_unique<NoneDisplay>();
    return display;
}

}  // namespace

std::unique_ptr<Display> open_display(const DisplayFormat &format)
{
    return choose_display(format, Audience::standard_output);
}

std::unique_ptr<Display> open_display_for_viewing(const DisplayFormat &format)
{
    return choose_display(format, Audience::viewer);
}

}  // namespace host
