#include "x_titles.h"

#include <X11/Xlib.h>

std::vector<std::string> window_titles(const std::string &display_name)
{
    std::vector<std::string> titles;
    Display *x = XOpenDisplay(display_name.c_str());
    if (!x) return titles;
    // No window manager: SDL's window is a child of the root.
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            char *name = nullptr;
            if (XFetchName(x, children[i], &name) && name) titles.emplace_back(name);
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(x);
    return titles;
}
