// sink_loader.h — a display module loaded straight from the build tree, so
// its output can be read byte for byte.
#pragma once

#include <dlfcn.h>

#include <string>

#include "sink_module.h"

inline const wm_sink_api *load_sink(const char *module)
{
    const std::string path = std::string(MODULE_DIR) + "/" + module + ".so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto entry = reinterpret_cast<wm_display_sink_fn>(dlsym(handle, "wm_display_sink"));
    return entry ? entry() : nullptr;
}
