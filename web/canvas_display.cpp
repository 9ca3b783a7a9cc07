// canvas_display.cpp — the canvas of the page as the display: the adapter's own
// pixels, light on black as in the native window, shown at the old screen's
// shape by the page's style.
#include "canvas_display.h"

#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "keys.h"
#include "platform/player_controls.h"

namespace {

EM_JS(void, js_open_canvas, (int width, int height, int shown_height),
      { page.openCanvas(width, height, shown_height); });
EM_JS(void, js_show_canvas, (const std::uint8_t *rgba, int width, int height),
      { page.showCanvas(rgba, width, height); });
EM_JS(void, js_close_canvas, (), { page.closeCanvas(); });
EM_JS(void, js_set_caption, (const char *text), { page.setCaption(UTF8ToString(text)); });
EM_JS(void, js_show_player_view, (int frame, int frames, int flags, const char *frame_name, const char *movie_name), {
    page.playerShown(frame, frames, flags, UTF8ToString(frame_name), UTF8ToString(movie_name));
});
EM_JS(int, js_take_asked_frame, (), { return page.takeAskedFrame(); });

// The buttons and the slider that page.js puts below the canvas once a
// player shows a frame. The buttons send the player its own keys; the slider
// and the frame steps ask for a frame.
class PageControls final : public host::PlayerControls {
public:
    void shown(const host::PlayerView &view) override
    {
        // As page.js reads them.
        const int flags = (view.paused ? 1 : 0) | (view.stopped ? 2 : 0) | (view.still ? 4 : 0) |
                          (view.quit_stops ? 8 : 0);
        js_show_player_view(view.frame, view.frames, flags, view.frame_name.c_str(), view.movie_name.c_str());
    }
    int asked_frame() override { return js_take_asked_frame(); }
};

class CanvasDisplay final : public host::Display {
public:
    explicit CanvasDisplay(const host::DisplayFormat &format)
        : width_(format.width), height_(format.height), palette_(format.palette)
    {
        // Square pixels in the page: the width kept, the height stretched to
        // the screen's shape, as the native window does.
        js_open_canvas(width_, height_, format.shown_height);
    }
    ~CanvasDisplay() override { js_close_canvas(); }

    const char *name() const override { return "canvas"; }
    bool visible() const override { return true; }

    void show(const host::DisplayImage &image) override
    {
        if (image.width != width_ || image.height != height_) return;
        rgba_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
        std::uint8_t *out = rgba_.data();
        const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        for (std::size_t i = 0; i < count; ++i, out += 4) {
            const host::Rgb colour = palette_[image.pixels[i] & 0x0F];
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            out[3] = 0xFF;
        }
        js_show_canvas(rgba_.data(), width_, height_);
    }

    int poll_key() override { return web::poll_key(); }
    // The page's only input is its keys.
    void wait_for_input(int timeout_ms) override { web::wait_for_key(timeout_ms); }

    void set_caption(const char *text) override { js_set_caption(text); }
    host::PlayerControls *controls() override { return &controls_; }

private:
    int width_;
    int height_;
    host::Palette palette_;
    std::vector<std::uint8_t> rgba_;
    PageControls controls_;
};

}  // namespace

std::unique_ptr<host::Display> web::open_canvas(const host::DisplayFormat &format)
{
    return std::make_unique<CanvasDisplay>(format);
}
