// window_sink.cpp — the window display module (wm_display_window.so): the
// page in an SDL2 window on the local desktop, at the mode's shown aspect.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <poll.h>

#include "console.h"
#include "sink_module.h"

namespace {

bool set(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

}  // namespace

struct wm_sink {
    // Set by the X connection's exit handler: the server went away.
    bool lost = false;
    // The connection to the X server, to sleep on; -1 on another desktop.
    int x_fd = -1;
    int width = 0;
    int height = 0;
    std::uint32_t argb[16] = {};  // each colour number's pixel in the texture
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    bool have_image = false;
    int pending_key = -1;  // the code after a key_extended already handed out

    void present()
    {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (have_image) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
};

namespace {

void sink_close(wm_sink *sink);

// A connection to the X server that breaks (the server ended, the network
// went) is fatal in Xlib: after the error handler it calls the exit handler,
// and the default one ends the process. Ours returns instead; Xlib then marks
// the connection dead and every later call on it returns at once. The movie
// goes on without the window.
int quiet_io_error(Display *) { return 0; }
void keep_running(Display *, void *data) { static_cast<wm_sink *>(data)->lost = true; }

void watch_connection(wm_sink *sink)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sink->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorHandler(quiet_io_error);
    XSetIOErrorExitHandler(info.info.x11.display, keep_running, sink);
    sink->x_fd = ConnectionNumber(info.info.x11.display);
}

wm_sink *sink_open(int width, int height, int xasp, int yasp, const wm_sink_options *options)
{
    if (width <= 0 || height <= 0 || xasp <= 0 || yasp <= 0 || !options || options->shown_height <= 0) return nullptr;
    // Without a driver named, SDL falls back to its invisible offscreen
    // driver when no desktop answers; name the one the environment offers.
    // Wayland only when its socket is named: libwayland otherwise writes
    // its complaints into the console text.
    if (set("WAYLAND_DISPLAY") && set("DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
    else if (set("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    else if (set("DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else
        return nullptr;
    // Ctrl-C and the terminal's other signals stay with the terminal guard.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // An 8-bit picture needs no GPU: the software renderer draws it with
    // one thread and a few MB, where an OpenGL renderer on a machine
    // without a GPU loads a whole software rasteriser and its threads.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;

    auto *sink = new wm_sink;
    sink->width = width;
    sink->height = height;
    for (std::size_t c = 0; c < std::size(sink->argb); ++c) {
        const host::Rgb colour = options->palette[c];
        sink->argb[c] = 0xFF000000u | std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 | colour.b;
    }
    // Square pixels on the desktop: keep the width, stretch the height so
    // that the picture keeps the proportions of the old screen.
    const int shown_height = options->shown_height;
    sink->window = SDL_CreateWindow("wavemovie", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, shown_height,
                                    SDL_WINDOW_RESIZABLE);
    if (sink->window) {
        watch_connection(sink);
        sink->renderer = SDL_CreateRenderer(sink->window, -1, SDL_RENDERER_PRESENTVSYNC);
    }
    if (sink->renderer && SDL_RenderSetLogicalSize(sink->renderer, width, shown_height) == 0)
        sink->texture =
            SDL_CreateTexture(sink->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!sink->texture) {
        sink_close(sink);
        return nullptr;
    }
    sink->present();
    SDL_PumpEvents();
    return sink;
}

void sink_show(wm_sink *sink, const wm_image *image)
{
    if (sink->lost) return;
    if (image->width != sink->width || image->height != sink->height) return;
    void *pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sink->texture, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < image->height; ++y) {
        auto *out = reinterpret_cast<std::uint32_t *>(static_cast<std::uint8_t *>(pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * pitch);
        const std::uint8_t *in = image->pixels + static_cast<std::ptrdiff_t>(y) * image->width;
        for (int x = 0; x < image->width; ++x) out[x] = sink->argb[in[x] & 0x0F];
    }
    SDL_UnlockTexture(sink->texture);
    sink->have_image = true;
    sink->present();
    SDL_PumpEvents();
}

void sink_redraw(wm_sink *sink)
{
    if (!sink->lost) sink->present();
}

// Keys typed in the window; closing the window reads as Escape.
int sink_poll_key(wm_sink *sink)
{
    if (sink->pending_key != -1) {
        const int key = sink->pending_key;
        sink->pending_key = -1;
        return key;
    }
    SDL_Event event;
    while (!sink->lost && SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            return console::key_escape;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                sink->present();
            break;
        case SDL_KEYDOWN: {
            SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_ESCAPE) return console::key_escape;
            if (key == SDLK_RETURN) return '\r';
            // Arrows, Home and End come as the terminal's do: key_extended,
            // then their code.
            const int extended = key == SDLK_LEFT    ? console::key_left
                                 : key == SDLK_RIGHT ? console::key_right
                                 : key == SDLK_UP    ? console::key_up
                                 : key == SDLK_DOWN  ? console::key_down
                                 : key == SDLK_HOME  ? console::key_home
                                 : key == SDLK_END   ? console::key_end
                                                     : -1;
            if (extended != -1) {
                sink->pending_key = extended;
                return console::key_extended;
            }
            if (key == SDLK_KP_PLUS) return '+';
            if (key == SDLK_KP_MINUS) return '-';
            if (key > 0 && key < 128) return static_cast<int>(key);
            break;
        }
        default:
            break;
        }
    }
    return -1;
}

// Sleeps on the connection to the X server until it brings something. Not
// SDL_WaitEventTimeout: on a connection whose server has gone it loops for
// ever, at full speed; here the hang-up ends the wait, and the next look
// for keys finds the window lost.
void sink_wait(wm_sink *sink, int timeout_ms)
{
    if (sink->lost || sink->pending_key != -1) return;
    // Events that Xlib has already read (while presenting, say) are in no
    // descriptor any more: SDL takes them over, and they are for poll_key().
    SDL_PumpEvents();
    if (sink->lost || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    if (sink->x_fd < 0) {
        SDL_WaitEventTimeout(nullptr, timeout_ms);
        return;
    }
    pollfd connection{sink->x_fd, POLLIN, 0};
    poll(&connection, 1, timeout_ms);
}

void sink_set_caption(wm_sink *sink, const char *text)
{
    if (!sink->lost) SDL_SetWindowTitle(sink->window, text && *text ? text : "wavemovie");
}

int sink_lost(wm_sink *sink) { return sink->lost ? 1 : 0; }

void sink_close(wm_sink *sink)
{
    if (sink->texture) SDL_DestroyTexture(sink->texture);
    if (sink->renderer) SDL_DestroyRenderer(sink->renderer);
    if (sink->window) SDL_DestroyWindow(sink->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete sink;
}

constexpr wm_sink_api api = {WM_SINK_ABI, sink_open,        sink_show, sink_redraw, sink_poll_key,
                             sink_wait,   sink_set_caption, sink_lost, sink_close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const wm_sink_api *wm_display_sink(void) { return &api; }
