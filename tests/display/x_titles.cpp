#include "x_titles.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

namespace {

// A window can go between the listing and the look at it: its error is
// expected, and must not end the test program as Xlib's default handler
// would.
int ignore_error(Display *, XErrorEvent *) { return 0; }

// The titles of the mapped children of the root (with no window manager,
// SDL's window is one). Each child is asked for its renames and its map
// changes before it is looked at, so that no change after the look is
// missed.
std::vector<std::string> mapped_titles(Display *x)
{
    std::vector<std::string> titles;
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return titles;
    for (unsigned i = 0; i < count; ++i) XSelectInput(x, children[i], PropertyChangeMask | StructureNotifyMask);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        char *name = nullptr;
        titles.emplace_back(XFetchName(x, children[i], &name) && name ? name : "");
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return titles;
}

}  // namespace

bool wait_for_windows(const std::string &display_name,
                      const std::function<bool(const std::vector<std::string> &)> &done,
                      std::chrono::milliseconds limit, std::vector<std::string> *titles)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return false;
    const auto previous = XSetErrorHandler(ignore_error);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    bool held = false;
    for (;;) {
        const std::vector<std::string> seen = mapped_titles(x);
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
    XSetErrorHandler(previous);
    return held;
}

bool wait_for_a_mapped_window(const std::string &display_name, std::chrono::milliseconds limit)
{
    return wait_for_windows(display_name, [](const std::vector<std::string> &titles) { return !titles.empty(); }, limit);
}
