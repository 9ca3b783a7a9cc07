// display.cpp — choosing a display and loading its module.
#include "display.h"

#include "console.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "sink_module.h"
#include "terminal.h"

namespace {

class NoneDisplay final : public Display {
public:
    const char *name() const override { return "none"; }
    bool visible() const override { return false; }
    void show(const DisplayImage &) override {}
    int poll_key() override { return -1; }
};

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

// The module stays loaded to the end of the process: its libraries (X11,
// audio, glib) keep threads and exit hooks that must not lose their code.
const wm_sink_api *load_module(const char *module)
{
    std::string path = module_path(module);
    if (path.empty()) return nullptr;
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto entry = reinterpret_cast<wm_display_sink_fn>(dlsym(handle, "wm_display_sink"));
    const wm_sink_api *api = entry ? entry() : nullptr;
    if (!api || api->abi != WM_SINK_ABI) return nullptr;
    return api;
}

class ModuleDisplay final : public Display {
public:
    ModuleDisplay(const char *name, const wm_sink_api *api, wm_sink *sink, bool on_terminal)
        : name_(name), api_(api), sink_(sink), on_terminal_(on_terminal)
    {
    }
    ~ModuleDisplay() override
    {
        api_->close(sink_);
        if (on_terminal_) terminal::leave_graphics();
    }
    const char *name() const override { return name_; }
    bool visible() const override { return true; }

    void show(const DisplayImage &image) override
    {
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
    }

    int poll_key() override
    {
        if (!on_terminal_) return api_->poll_key(sink_);
        service();
        if (!terminal::graphics_on_screen()) return -1;
        return console::poll_key();
    }

private:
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
        if (terminal::take_events() == terminal::no_event) return;
        api_->redraw(sink_);
        if (terminal::graphics_on_screen()) send_last();
    }

    const char *name_;
    const wm_sink_api *api_;
    wm_sink *sink_;
    bool on_terminal_;
    std::vector<std::uint8_t> last_;
    int last_width_ = 0;
    int last_height_ = 0;
};

bool terminal_usable()
{
    const char *term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && term && *term && std::strcmp(term, "dumb") != 0;
}

bool local_desktop()
{
    auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    bool over_ssh = set("SSH_CONNECTION") || set("SSH_CLIENT") || set("SSH_TTY");
    return (set("DISPLAY") || set("WAYLAND_DISPLAY")) && !over_ssh;
}

std::unique_ptr<Display> open_terminal(int width, int height, int xasp, int yasp)
{
    if (!isatty(STDOUT_FILENO)) return nullptr;
    const wm_sink_api *api = load_module("wm_display_terminal");
    if (!api) return nullptr;
    wm_sink *sink = api->open(width, height, xasp, yasp, STDOUT_FILENO);
    if (!sink) return nullptr;
    if (!terminal::enter_graphics(STDOUT_FILENO)) {
        api->close(sink);
        return nullptr;
    }
    return std::make_unique<ModuleDisplay>("terminal", api, sink, true);
}

std::unique_ptr<Display> open_window(int width, int height, int xasp, int yasp)
{
    const wm_sink_api *api = load_module("wm_display_window");
    if (!api) return nullptr;
    wm_sink *sink = api->open(width, height, xasp, yasp, -1);
    if (!sink) return nullptr;
    return std::make_unique<ModuleDisplay>("window", api, sink, false);
}

}  // namespace

std::unique_ptr<Display> open_display(int width, int height, int xasp, int yasp)
{
    std::unique_ptr<Display> display;
    const char *forced = std::getenv("WAVEMOVIE_DISPLAY");
    std::string choice = forced ? forced : "";
    if (choice == "none") {
        // nothing
    } else if (choice == "terminal") {
        display = open_terminal(width, height, xasp, yasp);
    } else if (choice == "window") {
        display = open_window(width, height, xasp, yasp);
        if (!display && terminal_usable()) display = open_terminal(width, height, xasp, yasp);
    } else if (terminal_usable()) {
        if (local_desktop()) display = open_window(width, height, xasp, yasp);
        if (!display) display = open_terminal(width, height, xasp, yasp);
    }
    if (!display) display = std::make_unique<NoneDisplay>();
    return display;
}
