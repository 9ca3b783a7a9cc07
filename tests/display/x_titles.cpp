#include "x_titles.h"

#include <X11/Xlib.h>

#include <utility>

namespace {

// The top-level windows with their names. No window manager: SDL's window
// is a child of the root.
std::vector<std::pair<Window, std::string>> named_windows(Display *x)
{
    std::vector<std::pair<Window, std::string>> windows;
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            char *name = nullptr;
            if (XFetchName(x, children[i], &name) && name) windows.emplace_back(children[i], name);
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    return windows;
}

}  // namespace

std::vector<std::string> window_titles(const std::string &display_name)
{
    std::vector<std::string> titles;
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return titles;
    for (const auto &[window, name] : named_windows(x)) titles.push_back(name);
    XCloseDisplay(x);
    return titles;
}

std::vector<MappedWindow> mapped_windows(const std::string &display_name)
{
    std::vector<MappedWindow> windows;
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return windows;
    for (const auto &[window, name] : named_windows(x)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable)
            windows.push_back({name, attributes.x, attributes.y, attributes.width, attributes.height});
    }
    XCloseDisplay(x);
    return windows;
}

bool type_at_window(const std::string &display_name, const std::string &title, const char *keysym)
{
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return false;
    bool sent = false;
    for (const auto &[window, name] : named_windows(x)) {
        if (name != title) continue;
        XKeyEvent key{};
        key.display = x;
        key.window = window;
        key.root = DefaultRootWindow(x);
        key.time = CurrentTime;
        key.same_screen = True;
        key.keycode = XKeysymToKeycode(x, XStringToKeysym(keysym));
        key.type = KeyPress;
        sent = XSendEvent(x, window, True, KeyPressMask, reinterpret_cast<XEvent *>(&key)) != 0;
        key.type = KeyRelease;
        XSendEvent(x, window, True, KeyReleaseMask, reinterpret_cast<XEvent *>(&key));
        break;
    }
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}
