// movie_reader.h — reading a movie file back: which adapter made it, how many
// frames it holds, and the colour number of every pixel of every frame.
//
// A movie file has no header: it is frame records back to back, and the size
// is the only clue to the adapter.
//   EGA frame record: `planes` blocks of 28000 bytes, block k = bit plane k,
//     350 lines of 80 bytes, top line first, most significant bit leftmost.
//     The movie maker stores plane 0 only, so a frame is 28000 bytes.
//   Hercules frame record: 32768 bytes, four banks of 8192; line y starts at
//     8192 (y mod 4) + 90 (y div 4), 90 bytes, most significant bit leftmost.
//
// Guessing (no adapter named): a size that is a multiple of 28000 is EGA with
// one plane, a multiple of 32768 is Hercules. A size that is a multiple of
// both (28672000 bytes and its multiples: 1024 EGA or 875 Hercules frames) is
// ambiguous and refused, as is any size that fits neither.
// Naming the adapter (or a plane count, which only EGA has) lifts that
// check: a trailing partial frame, as a full disc leaves it, is then dropped
// with a warning and the complete frames are used.
//
// A file is not read into memory: it stays open and each frame record is
// read when it is asked for, so one frame of a huge file costs one frame.
// Standard input that is not a regular file (a pipe) is copied as it comes
// into an unnamed temporary file, and then read in the same way: its size is
// only known at its end, and playing it repeats it.
#pragma once

#include "page_format.h"
#include "platform/file_io.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kinevue {

enum class Adapter { ega, hercules };

// "ega" or "hercules".
const char *adapter_name(Adapter adapter);

// What the caller knows about the file beforehand.
struct FormatChoice {
    std::optional<Adapter> adapter;
    std::optional<int> planes;  // EGA only, 1 to 4; implies EGA
};

// Where the frame records of one movie file come from (movie_reader.cpp).
class RecordSource;

// Whether two names are one file, and where bytes go in order
// (platform/file_io.h).
using host::ByteSink;
using host::FileIdentity;

struct Movie {
    Adapter adapter = Adapter::ega;
    int planes = 1;  // bit planes a frame record holds; 1 for Hercules
    int width = 0;   // screen pixels
    int height = 0;
    int xasp = 0;  // pixel aspect ratio of the mode: width / height = xasp / yasp
    int yasp = 0;
    std::size_t frame_bytes = 0;
    int frame_count = 0;

    // Bits of a colour number: the plane count on EGA, 1 on Hercules.
    int colour_bits() const { return planes; }

    // Frame record `index`, frame_bytes bytes. The bytes stay valid until
    // this or another movie is asked for a different record. A record
    // that can no longer be read (the file shrank, an I/O error) comes back
    // as zeros, and read_error() says why.
    std::span<const std::uint8_t> frame_record(int index) const;

    // Empty while every record asked for was read whole.
    std::string read_error() const;

    // The regular files the frames come from (not a pipe's copy).
    std::vector<FileIdentity> files() const;

    // The movie as its files are now: a file that got shorter since it was
    // opened keeps the frames it still holds whole, and loses the rest. The
    // frames are this movie's, in order; part i of it is part i of this one,
    // with as many frames or fewer, or none.
    Movie whole_now() const;
    // Whether the file of frame `index` still holds every frame it had.
    bool file_whole_now(int index) const;

    // The frames of one file: frames first to first + count - 1 of the movie.
    struct Part {
        std::shared_ptr<const RecordSource> source;
        int first = 0;
        int count = 0;
    };
    std::vector<Part> parts;
};

// The outcome of reading: a movie, or an error; a warning may accompany a
// movie. Messages name the reason only; the caller adds the file name.
struct MovieRead {
    std::optional<Movie> movie;
    std::string error;
    std::string warning;
};

// Interprets the bytes of a movie file held in memory.
MovieRead decode_movie(std::vector<std::uint8_t> bytes, const FormatChoice &choice);

// Opens a regular file, or standard input for "-", and works out its frames;
// nothing but the size is read yet. A name that is not a regular file (a
// directory, a FIFO, a device) is refused at once, without waiting for a
// writer; standard input may be a pipe but not a terminal.
MovieRead read_movie_file(const std::string &path, const FormatChoice &choice);

// Whether two movies have frames of one kind: the same adapter and planes.
bool same_format(const Movie &a, const Movie &b);

// The frames of all the movies, in order, as one movie. They must all be of
// one format (same_format) and there must be at least one.
Movie join_movies(const std::vector<Movie> &movies);

// Frame `frame` as a page in the machine's format, its planes in the
// frame record: valid as long as the record is (see frame_record).
machine::PageView frame_page(const Movie &movie, int frame);

// Colour numbers (0 to 2^colour_bits - 1) of screen line y of a frame,
// width of them, into `out`.
void decode_line(const Movie &movie, int frame, int y, std::uint8_t *out);

}  // namespace kinevue
