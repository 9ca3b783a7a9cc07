// file_io.h — what the programs need of files and of the process's standard
// streams, as every host gives it: the POSIX host on this computer's files
// (host/), the browser host on the page's files (web/). The programs reach
// files and streams through this interface only:
//
//   - whether a standard stream leads to a terminal, how wide that is, and
//     whether the user's characters are UTF-8;
//   - a file written as it comes, from its start (the movie maker's movie),
//     every byte of each buffer: what is written stays, also when a write
//     fails;
//   - an output written whole or not at all (the viewer's saved movie and
//     exports), and what an output's name leads to;
//   - a movie file read by records at offsets, and standard input kept so
//     that it can be read so too.
//
// A failed write is told by errno. A write that takes nothing and reports
// nothing is EIO, whichever file or stream it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace host {

// Bytes handed on in order, a piece at a time: to a file, an encoder, a
// packer. It returns false when they could not go on (a write failed:
// errno says why); whoever hands them then stops.
using ByteSink = std::function<bool(const std::uint8_t *data, std::size_t size)>;

// ---- The standard streams

// Numbered as both hosts number their descriptors.
enum class Stream { input = 0, output = 1, error = 2 };

// Whether `stream` leads to a terminal.
bool is_terminal(Stream stream);

// The columns of the terminal that `stream` leads to; 0 when it leads to
// none, or the terminal does not say.
int terminal_columns(Stream stream);

// Whether the user's character set (on POSIX the locale, as LC_ALL,
// LC_CTYPE and LANG set it) is UTF-8. The program's own locale is left as
// it was.
bool locale_is_utf8();

// ---- A file written as it comes

// `name` opened to be written from its start: emptied when it is there,
// else created with the mode that the user's file mask leaves of 0666. The
// host's descriptor of it, or -1 with errno set when it cannot be opened.
int create_file(const std::string &name);

// All `count` bytes to the host's descriptor `file` (one of create_file(),
// or a standard stream's), after those written before, however many writes
// that takes. True when all went out; false with errno set once a write
// failed: what went out stays.
bool write_all(int file, const void *data, std::size_t count);

// Closes a file of create_file().
void close_file(int file);

// ---- Outputs written whole or not at all

// Two names are one file when they have one identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// Why an output was not written over the file that its name leads to:
// plain writing would not touch it, or replacing it would lose what
// protects it. errno says why, where a value says so.
enum class OutputRefusal {
    no,
    unwritable,  // the user could not open it for writing (errno), or the
                 // system would not follow the symbolic link to it
    linked,      // it has other hard links, which would keep its old bytes
    owner,       // the new file could not be given its owner and group (errno)
};

// Why write_output() wrote no file, beyond errno.
struct OutputFailure {
    // The output could not be created in this folder (for a bare name the
    // current folder, by its whole path); empty otherwise.
    std::string folder;
    OutputRefusal refused = OutputRefusal::no;  // the file there was not replaced
};

// Writes `path` with the bytes that `produce` hands to its sink, in order,
// so that the file is complete or absent: never half written, whatever
// ends the program, and a file that was there stays as it was until it is
// replaced whole (host/output_file.cpp says how, on POSIX). "-" is
// standard output; an output that is not a regular file (a pipe, a device,
// /dev/stdout) is written directly. A regular file that is there is never
// written over in place: it is replaced only where plain writing could
// write it and it has no other hard links, by a file with its mode, owner
// and group (a mode that its file system cannot set is no failure);
// symbolic links are followed only as opening the name for writing would
// follow them. `produce` returns false to give up (the sink returns false
// after a write error). True once the file is complete and in place;
// otherwise false with errno set (EIO when `produce` gave up without a
// write error), *failure (when given) saying more, and no part of the
// output left behind. `size`, where it is known before (0 where not), is
// the bytes that `produce` hands over: a host may make room for them first
// (the page does: its file is then not copied again and again as it grows).
bool write_output(const std::string &path, const std::function<bool(const ByteSink &)> &produce,
                  OutputFailure *failure = nullptr, std::uint64_t size = 0);

// What of write_output()'s refusals can be told before anything is written:
// whether the user may write the file that `path` leads to, and its other
// hard links (errno set where the value says so). OutputRefusal::no where
// there is no file yet, it is no regular file, or it may be replaced; the
// owner and group are tried only on the new file.
OutputRefusal output_refusal(const std::string &path);

// The most bytes that one file may hold where the host itself bounds it:
// on the page, whose files are held in the browser's memory (a larger file
// is not given to the page, and a larger output is refused before anything
// of it is written); nothing where only the file system bounds a file.
std::optional<std::uint64_t> largest_file();

// The file that writing `path` would write over ("-": standard output),
// following symbolic links; nothing when there is no such file yet.
std::optional<FileIdentity> output_identity(const std::string &path);

// True when writing `path` ("-": standard output) would write to a
// terminal, where a picture's or a movie's bytes would be taken for the
// terminal's commands. A device is opened to be asked: never to become the
// process's terminal, and without waiting.
bool output_is_terminal(const std::string &path);

// ---- Files read by records at offsets

// read_at() when the file ended before the bytes asked for: it got shorter.
constexpr int file_ended = -1;

class FileReader {
public:
    virtual ~FileReader() = default;  // closes the file
    // `size` bytes at `offset` (from where reading starts) into `to`, as
    // many as can be read: 0 once all are there, file_ended when the file
    // ends before them, or the errno of a read that failed.
    virtual int read_at(std::uint64_t offset, std::uint8_t *to, std::size_t size) const = 0;
    // The bytes the file holds now from where reading starts; nothing when
    // that cannot be told.
    virtual std::optional<std::uint64_t> size_now() const = 0;
};

// Why a file cannot be read so.
enum class Unreadable {
    no,           // it can: InputFile::reader is there
    failed,       // the system's error (InputFile::error) opening or asking it
    directory,    // it is a directory
    not_regular,  // a name that is no regular file: a FIFO, a device, a socket
    terminal,     // standard input is a terminal
    not_kept,     // standard input could not be kept in the folder `kept_in` (error)
    too_large,    // standard input would leave the file system of `kept_in` too little room
};

struct InputFile {
    std::unique_ptr<FileReader> reader;  // nullptr when unreadable
    std::uint64_t size = 0;              // the bytes from where reading starts
    // The file's own, for a file read where it is (not a copy of standard
    // input).
    std::optional<FileIdentity> identity;
    Unreadable unreadable = Unreadable::no;
    int error = 0;  // errno, for failed and not_kept
    std::string kept_in;
};

// A regular file to be read where it is; any other name is refused at once,
// without waiting for a writer (a FIFO) or a device.
InputFile open_input_file(const std::string &path);

// Standard input: a regular file is read where it is, from where standard
// input stands in it; a directory and a terminal are refused; anything
// else (a pipe) is read to its end as it comes into a file of the host's
// own (on POSIX an unnamed file in TMPDIR, else /tmp), which is then read.
// Keeping it stops, too_large, before its file system would have less room
// free than a tenth of its size or 1 GB, whichever is less.
InputFile open_standard_input();

}  // namespace host
