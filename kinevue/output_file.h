// output_file.h — writing an output file so that it is either complete or
// absent.
//
// An output named by a regular file, or by a name that does not exist yet,
// is written to an unnamed file (O_TMPFILE) in the same directory (for a
// symbolic link: the directory of the file the link leads to, so the link
// stays a link), and named only once every byte is written and on disc. A
// new output is linked under its name directly; an existing one is replaced
// by linking the file under a short name of our own and renaming that over
// it, so that the second name lives only between the two calls. Nothing of
// an output is left behind by a failed write, by a signal, nor by SIGKILL
// or a power cut, but in that one instant.
//
// Where the file system makes no unnamed files, the output is written to a
// temporary file of our own short name and renamed over the name when
// complete. A failed write, or a signal that ends the process during it
// (SIGINT, SIGTERM, SIGHUP... : ending_signals.h), removes it; SIGKILL and
// a power cut leave it behind. Either way a file that was there before is
// left as it was until it is replaced whole, and the temporary names never
// grow with the output's own, so any name the file system takes can be
// written.
//
// An output that is not a regular file (a pipe, /dev/full, or /dev/stdout
// and /dev/fd/N, which lead to an open descriptor) is written directly, and
// "-" is standard output: no rename is possible there, and a write error is
// still reported. A terminal is never an output: the command asks
// output_is_terminal() of each name before it writes anything.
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

// True when writing `path` ("-": standard output) would write to a
// terminal, where a picture's or a movie's bytes would be taken for the
// terminal's commands. A device is opened (without becoming the controlling
// terminal, without waiting) to be asked.
bool output_is_terminal(const std::string &path);

}  // namespace kinevue
