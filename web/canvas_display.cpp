// canvas_display.cpp — the canvas of the page as the display: the adapter's own
// pixels, light on black as in the native window, shown at the old screen's
// shape by the page's style.
#include "canvas_display.h"

#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hardware.h"
#include "keys.h"

namespace {

EM_JS(void, js_open_canvas, (int width, int height, int shown_height),
      { page.openCanvas(width, height, shown_height); });
EM_JS(void, js_show_canvas, (const std::uint8_t *rgba, int width, int height),
      { page.showCanvas(rgba, width, height); });
EM_JS(void, js_close_canvas, (), { page.closeCanvas(); });
EM_JS(void, js_set_caption, (const char *text), { page.setCaption(UTF8ToString(text)); });

class CanvasDisplay final : public host::Display {
public:
    CanvasDisplay(int width, int height, int xasp, int yasp) : width_(width), height_(height)
    {
        // Square pixels in the page: the width kept, the height stretched by
        // yasp/xasp, as the native window does.
        const int shown_height = static_cast<int>((static_cast<long long>(height) * yasp + xasp / 2) / xasp);
        js_open_canvas(width, height, shown_height);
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
            const std::uint32_t rgb = machine::ega_palette[image.pixels[i] & 0x0F];
            out[0] = static_cast<std::uint8_t>(rgb >> 16);
            out[1] = static_cast<std::uint8_t>(rgb >> 8);
            out[2] = static_cast<std::uint8_t>(rgb);
            out[3] = 0xFF;
        }
        js_show_canvas(rgba_.data(), width_, height_);
    }

    int poll_key() override { return web::poll_key(); }
    // The page's only input is its keys.
    void wait_for_input(int timeout_ms) override { web::wait_for_key(timeout_ms); }

    void set_caption(const char *text) override { js_set_caption(text); }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace

std::unique_ptr<host::Display> web::open_canvas(int width, int height, int xasp, int yasp)
{
    return std::make_unique<CanvasDisplay>(width, height, xasp, yasp);
}
