// output_file.h — writing an output file so that it is either complete or
// absent.
//
// An output named by a regular file, or by a name that does not exist yet,
// is written to a temporary file in the same directory (for a symbolic link:
// the directory of the file the link leads to, so the link stays a link),
// and renamed over the name only once every byte is written and on disc. A
// failed write, or a signal that ends the process during it (SIGINT,
// SIGTERM, SIGHUP... : ending_signals.h), removes the temporary file; a file
// that was there before is left as it was.
//
// An output that is not a regular file (a terminal, a pipe, /dev/full, or
// /dev/stdout and /dev/fd/N, which lead to an open descriptor) is written
// directly, and "-" is standard output: no rename is possible there, and a
// write error is still reported.
#pragma once

#include "movie_reader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kinevue {

using ByteSink = std::function<bool(const std::uint8_t *data, std::size_t size)>;

// Writes `path` with the bytes that `produce` hands to its sink, in order.
// `produce` returns false to give up (the sink returns false after a write
// error). True once the file is complete and in place; otherwise false with
// errno set (EIO when `produce` gave up without a write error), and no part
// of the output is left behind. When the output could not be created, and
// `folder` is given, *folder names the folder it was to be made in (for a
// bare name the current folder, by its whole path); it is emptied otherwise.
bool write_output(const std::string &path, const std::function<bool(const ByteSink &)> &produce,
                  std::string *folder = nullptr);

// The file that writing `path` would write over ("-": standard output),
// following symbolic links; nothing when there is no such file yet.
std::optional<FileIdentity> output_identity(const std::string &path);

}  // namespace kinevue
