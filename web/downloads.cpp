#include "downloads.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <emscripten.h>

#include <climits>
#include <cstdlib>
#include <optional>

// The walk is POSIX calls rather than <filesystem>, which took more than
// half of the page's WebAssembly.

namespace {

// The page reads the file from the page's files itself, a piece at a time:
// it never comes whole into the program's memory.
EM_JS(void, js_download, (const char *name, const char *path), { page.download(UTF8ToString(name), UTF8ToString(path)); });

web::FileStamp stamp_from(const struct stat &status)
{
    const long long written_ns = status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
    return {written_ns, static_cast<unsigned long long>(status.st_size)};
}

// The folders of the system's devices and processes hold no user's files.
bool is_system_folder(const std::string &path) { return path == "/dev" || path == "/proc"; }

void stamp_folder(const std::string &folder, web::FileStamps &stamps)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = (folder == "/" ? "" : folder) + "/" + name;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            if (!is_system_folder(path)) stamp_folder(path, stamps);
        } else if (S_ISREG(status.st_mode)) {
            stamps[path] = stamp_from(status);
        }
    }
    closedir(dir);
}

// The name the program gave: from the current folder for a file under it.
std::string given_name(const std::string &path)
{
    char here[4096];
    if (!getcwd(here, sizeof here)) return path;
    const std::string folder = std::string(here) == "/" ? "/" : std::string(here) + "/";
    return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

// The files that the browser has had as they are now: downloaded while
// their program ran, or given to the page by the user (a file picked or
// dropped, which page.js writes into the page's files), by path.
web::FileStamps had_by_browser_stamps;

std::optional<web::FileStamp> stamp_of(const std::string &path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return stamp_from(status);
}

// Kept under the whole path, as stamp_files() names it.
void note_had_by_browser(const std::string &path)
{
    char whole[PATH_MAX];
    if (!realpath(path.c_str(), whole)) return;
    if (const auto stamp = stamp_of(whole)) had_by_browser_stamps[whole] = *stamp;
}

bool had_by_browser(const std::string &path, const web::FileStamp &stamp)
{
    const auto had = had_by_browser_stamps.find(path);
    return had != had_by_browser_stamps.end() && had->second == stamp;
}

void download(const std::string &path) { js_download(given_name(path).c_str(), path.c_str()); }

}  // namespace

// Called by page.js once it has written a file that the user gave the page.
extern "C" EMSCRIPTEN_KEEPALIVE void web_file_given(const char *path) { note_had_by_browser(path); }

namespace web {

FileStamps stamp_files()
{
    FileStamps stamps;
    stamp_folder("/", stamps);
    return stamps;
}

void download_files_written_since(const FileStamps &before)
{
    for (const auto &[path, stamp] : stamp_files()) {
        const auto old = before.find(path);
        if (old != before.end() && old->second == stamp) continue;
        if (had_by_browser(path, stamp)) continue;
        download(path);
    }
}

void download_file(const std::string &path)
{
    download(path);
    note_had_by_browser(path);
}

}  // namespace web
