#include "files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <emscripten.h>

#include <cstdio>
#include <vector>

// The walk and the reading are POSIX calls rather than <filesystem> and
// <fstream>: those two took more than half of the page's WebAssembly.

namespace {

EM_JS(void, download_from_page, (const char *name, const char *bytes, std::size_t size),
      { page.download(UTF8ToString(name), bytes, size); });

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
            const long long written_ns = status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
            stamps[path] = {written_ns, static_cast<unsigned long long>(status.st_size)};
        }
    }
    closedir(dir);
}

std::vector<char> read_whole(const std::string &path)
{
    std::vector<char> bytes;
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
        std::fclose(file);
    }
    return bytes;
}

// The name the program gave: from the current folder for a file under it.
std::string given_name(const std::string &path)
{
    char here[4096];
    if (!getcwd(here, sizeof here)) return path;
    const std::string folder = std::string(here) == "/" ? "/" : std::string(here) + "/";
    return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

}  // namespace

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
        const std::vector<char> bytes = read_whole(path);
        download_from_page(given_name(path).c_str(), bytes.data(), bytes.size());
    }
}

}  // namespace web
