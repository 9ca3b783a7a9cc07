#include "x_titles.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

namespace {

// A window can go between the listing and the look at it: its error is
// expected, and must not end the test program as Xlib's default handler
// would.
int ignore_error(Display *, XErrorEvent *) { return 0; }

struct TopWindow {
    Window window;
    std::string title;  // "" for none
    bool mapped;
    int x, y, width, height;  // on the root window
};

// The top-level windows: with no window manager, SDL's window is a child of
// the root. With `watch`, each is first asked for its renames and its map
// changes, so that no change after this look is missed.
std::vector<TopWindow> top_windows(Display *x, bool watch)
{
    std::vector<TopWindow> windows;
    const auto previous = XSetErrorHandler(ignore_error);
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count)) {
        if (watch)
            for (unsigned i = 0; i < count; ++i) XSelectInput(x, children[i], PropertyChangeMask | StructureNotifyMask);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(x, children[i], &attributes)) continue;
            char *name = nullptr;
            windows.push_back({children[i], XFetchName(x, children[i], &name) && name ? name : "",
                               attributes.map_state == IsViewable, attributes.x, attributes.y, attributes.width,
                               attributes.height});
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    XSync(x, False);  // the errors of windows that went, while they are ignored
    XSetErrorHandler(previous);
    return windows;
}

}  // namespace

std::vector<MappedWindow> mapped_windows(const std::string &display_name)
{
    std::vector<MappedWindow> windows;
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return windows;
    for (const TopWindow &w : top_windows(x, false))
        if (w.mapped) windows.push_back({w.title, w.x, w.y, w.width, w.height});
    XCloseDisplay(x);
    return windows;
}

std::vector<std::string> window_titles(const std::string &display_name)
{
    std::vector<std::string> titles;
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return titles;
    for (const TopWindow &w : top_windows(x, false))
        if (!w.title.empty()) titles.push_back(w.title);
    XCloseDisplay(x);
    return titles;
}

bool wait_for_windows(const std::string &display_name,
                      const std::function<bool(const std::vector<std::string> &)> &done,
                      std::chrono::milliseconds limit, std::vector<std::string> *titles)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return false;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    bool held = false;
    for (;;) {
        std::vector<std::string> seen;
        for (const TopWindow &w : top_windows(x, true))
            if (w.mapped) seen.push_back(w.title);
        if (titles) *titles = seen;
        held = done(seen);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (held || left.count() <= 0) break;
        // Sleep in poll() until the server sends an event, then drop the
        // events: the next look sees what they told.
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        if (XPending(x) == 0) poll(&p, 1, static_cast<int>(left.count()));
        XEvent event;
        while (XPending(x) > 0) XNextEvent(x, &event);
    }
    XCloseDisplay(x);
    return held;
}

bool wait_for_a_mapped_window(const std::string &display_name, std::chrono::milliseconds limit)
{
    return wait_for_windows(display_name, [](const std::vector<std::string> &titles) { return !titles.empty(); }, limit);
}

bool wait_for_title(const std::string &display_name, const std::string &title, std::chrono::milliseconds limit)
{
    return wait_for_windows(
        display_name,
        [&](const std::vector<std::string> &titles) { return std::find(titles.begin(), titles.end(), title) != titles.end(); },
        limit);
}

bool type_at_window(const std::string &display_name, const std::string &title, const char *keysym)
{
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return false;
    bool sent = false;
    for (const TopWindow &w : top_windows(x, false)) {
        if (w.title != title) continue;
        XKeyEvent key{};
        key.display = x;
        key.window = w.window;
        key.root = DefaultRootWindow(x);
        key.time = CurrentTime;
        key.same_screen = True;
        key.keycode = XKeysymToKeycode(x, XStringToKeysym(keysym));
        key.type = KeyPress;
        sent = XSendEvent(x, w.window, True, KeyPressMask, reinterpret_cast<XEvent *>(&key)) != 0;
        key.type = KeyRelease;
        XSendEvent(x, w.window, True, KeyReleaseMask, reinterpret_cast<XEvent *>(&key));
        break;
    }
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}
