// downloads.h — the page's files: an in-memory file system that lasts as long as
// the page. The files a program writes are the user's: each is handed to the
// browser as a download once the program has ended.
#pragma once

#include <map>
#include <string>

namespace web {

// The regular files there are now, with when each was last written and its
// size, so that a later look can tell which were written since.
struct FileStamp {
    long long written = 0;
    unsigned long long size = 0;
    bool operator==(const FileStamp &) const = default;
};
using FileStamps = std::map<std::string, FileStamp>;
FileStamps stamp_files();

// Hands every file that is new or changed since `before` to the browser as a
// download, but for those that the browser has had as they are now (through
// download_file(), or given to the page: downloads.cpp). Its name is its path as the program gave it: relative to the
// current folder for a file under it, else the whole path (the browser may
// change characters that its own file system does not take, such as /).
void download_files_written_since(const FileStamps &before);

// Hands the file at `path` to the browser as a download now, for a program
// that writes a file of the user's before it ends (the viewer's saved movie).
void download_file(const std::string &path);

}  // namespace web
