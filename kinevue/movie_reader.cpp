/*
 * Turns raw recordings, from memory or from a file, into movies whose frames are fetched by
 * number. The byte count alone, together with the caller's choice of adapter and planes, decides
 * the shape and frame count, as the data carries no header that is looked at. A movie is a list of
 * parts, each a run of frames in a shared record source, so copying or joining movies copies no
 * frame bytes. A frame number is resolved to its part, then to a record of that part's source. A
 * failed read does not stop decoding: the frame comes back regardless and the error waits in the
 * source until read_error() is asked.
 */
#include "movie_reader.h"

#include "page_format.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kinevue {

namespace {

// A frame is a page of the adapter that made it, in the machine's format.
const machine::PageFormat &page_format(Adapter adapter)
{
    return adapter == Adapter::ega ? machine::ega_format : machine::herc_format;
}

std::string size_text(std::uint64_t bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

const char *adapter_name(Adapter adapter)
{
    return adapter == Adapter::ega ? "ega" : "hercules";
}

// The frame records of one file, shared by the movies made from it.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    // The span points into the source's own memory. With a file it holds only until a different
    // record is asked for.
    virtual std::span<const std::uint8_t> record(std::size_t index) const = 0;
    virtual std::string error() const { return {}; }
    virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
    // The records that the source holds whole now, or `opened` (as many as
    // it had) when that cannot be told.
    virtual std::size_t whole_records(std::size_t opened) const { return opened; }
};

namespace {

// Records held in memory: the bytes that decode_movie was given.
class MemorySource final : public RecordSource {
public:
    MemorySource(std::vector<std::uint8_t> bytes, std::size_t frame_bytes)
        : bytes_(std::move(bytes)), frame_bytes_(frame_bytes)
    {
    }
    std::span<const std::uint8_t> record(std::size_t index) const override
    {
        // There is no range check here: decode_movie() cuts the bytes to whole frames, so an index
        // below the frame count stays inside them.
        return std::span(bytes_).subspan(frame_bytes_ * index, frame_bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t frame_bytes_;
};

// Records read from an open file when they are asked for. The source keeps
// the one record it read last, which is what decoding a frame line by line
// asks for again and again.
class FileSource final : public RecordSource {
public:
    FileSource(std::unique_ptr<host::FileReader> file, std::size_t frame_bytes, std::optional<FileIdentity> identity)
        : file_(std::move(file)), frame_bytes_(frame_bytes), identity_(identity)
    {
    }

    std::span<const std::uint8_t> record(std::size_t index) const override
    {
        if (kept_ && kept_index_ == index) return kept_bytes_;
        // Cleared before the buffer is touched, so that an exception from the allocation cannot
        // leave the old index standing for changed bytes.
        kept_ = false;
        // Zeroed first: bytes that a failed read does not reach are then zeros, not remains of the
        // record before.
        kept_bytes_.assign(frame_bytes_, 0);
        const int failed = file_->read_at(static_cast<std::uint64_t>(frame_bytes_) * index, kept_bytes_.data(), frame_bytes_);
        // Only the first failure is kept; later ones do not replace it.
        if (failed != 0 && error_.empty())
            error_ = failed == host::file_ended ? std::string("the file got shorter while it was read") : std::strerror(failed);
        // Set after a failed read too, so asking for the same record again returns the same bytes
        // without another try at the file.
        kept_ = true;
        kept_index_ = index;
        return kept_bytes_;
    }

    std::string error() const override { return error_; }
    std::optional<FileIdentity> identity() const override { return identity_; }
    std::size_t whole_records(std::size_t opened) const override
    {
        const std::optional<std::uint64_t> size = file_->size_now();
        if (!size) return opened;
        // Division drops a partial record, and the minimum keeps a file that has grown from adding
        // frames: opened with 10 records and now 7.5 records long gives 7, now 12 long gives 10.
        return static_cast<std::size_t>(std::min<std::uint64_t>(opened, *size / frame_bytes_));
    }

private:
    std::unique_ptr<host::FileReader> file_;
    std::size_t frame_bytes_;
    std::optional<FileIdentity> identity_;
    // Changed by record() although it is const, and without a lock: movies sharing this source
    // must not read from it on two threads at once.
    mutable bool kept_ = false;
    mutable std::size_t kept_index_ = 0;
    mutable std::vector<std::uint8_t> kept_bytes_;
    mutable std::string error_;
};

// The shape of a movie of `size` bytes, parts aside; an error in `result`
// when the size makes no movie. A trailing partial frame is warned about.
bool movie_format(std::uint64_t size, const FormatChoice &choice, Movie &movie, MovieRead &result)
{
    // Must come before the size tests below: 0 is a multiple of both frame sizes and would be
    // reported as ambiguous.
    if (size == 0) {
        result.error = "the file is empty";
        return false;
    }

    assert(!choice.planes || (*choice.planes >= 1 && *choice.planes <= machine::ega_planes));
    assert(!(choice.planes && choice.adapter == Adapter::hercules) && "a plane count is for EGA movies only");
    // Naming either one turns off the guess from the size. A plane count alone means EGA, through
    // the default below.
    const bool named = choice.adapter.has_value() || choice.planes.has_value();
    Adapter adapter = choice.adapter.value_or(Adapter::ega);
    const int planes = choice.planes.value_or(1);
    if (!named) {
        const bool fits_ega = size % machine::ega_page_bytes == 0;
        const bool fits_herc = size % machine::herc_page_bytes == 0;
        // The sizes first meet at 28,672,000 bytes, which is 1024 EGA frames of one plane or 875
        // Hercules frames.
        if (fits_ega && fits_herc) {
            result.error = "the size (" + size_text(size) +
                           ") is a whole number of both EGA and Hercules frames; name the adapter with --adapter";
            return false;
        }
        if (!fits_ega && !fits_herc) {
            result.error = "the size (" + size_text(size) +
                           ") is not a whole number of EGA frames (28000 bytes) or Hercules frames (32768 bytes); "
                           "name the adapter with --adapter to read a cut-off file";
            return false;
        }
        adapter = fits_ega ? Adapter::ega : Adapter::hercules;
    }

    const machine::PageFormat &format = page_format(adapter);
    const std::size_t frame_bytes = format.page_bytes * static_cast<std::size_t>(adapter == Adapter::ega ? planes : 1);
    const std::uint64_t frames = size / frame_bytes;
    // Nonzero only when the format was named, since a guessed one divides the size exactly. Named
    // as one-plane EGA, 100,000 bytes make 3 frames with 16,000 bytes left over.
    const std::uint64_t partial = size % frame_bytes;
    if (frames == 0) {
        result.error = "it holds no complete " + std::string(adapter == Adapter::ega ? "EGA" : "Hercules") +
                       " frame (" + size_text(size) + "; a frame is " + size_text(frame_bytes) + ")";
        return false;
    }
    // Checked before the cast below, as frame numbers are ints.
    if (frames > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        result.error = "it holds too many frames";
        return false;
    }
    if (partial != 0)
        result.warning = "a partial frame at the end (" + size_text(partial) + " of " + size_text(frame_bytes) +
                         ") is left out; " + std::to_string(frames) +
                         (frames == 1 ? " complete frame is used" : " complete frames are used");

    // Filled in only once nothing can be refused any more, so a failure leaves the movie as it
    // was.
    movie.adapter = adapter;
    movie.planes = adapter == Adapter::ega ? planes : 1;
    movie.width = format.width;
    movie.height = format.height;
    movie.xasp = format.xasp;
    movie.yasp = format.yasp;
    movie.frame_bytes = frame_bytes;
    movie.frame_count = static_cast<int>(frames);
    return true;
}

// Why `input` cannot be read, as the user is told it; `standard_input`
// when it is standard input.
std::string unreadable_reason(const host::InputFile &input, bool standard_input)
{
    switch (input.unreadable) {
    case host::Unreadable::no: break;
    case host::Unreadable::failed: return std::strerror(input.error);
    case host::Unreadable::directory: return standard_input ? "standard input is a directory" : "it is a directory";
    case host::Unreadable::not_regular: return "it is not a regular file";
    case host::Unreadable::terminal: return "standard input is a terminal; pipe a movie into it or name a file";
    case host::Unreadable::not_kept:
        return "standard input can't be kept in " + input.kept_in + ": " + std::strerror(input.error);
    case host::Unreadable::too_large: return "standard input is larger than TMPDIR can keep; read it from a file";
    }
    return {};
}

// A movie of the records of `input`, which it takes over.
MovieRead file_movie(host::InputFile input, bool standard_input, const FormatChoice &choice)
{
    MovieRead result;
    if (!input.reader) {
        result.error = unreadable_reason(input, standard_input);
        return result;
    }
    Movie movie;
    if (!movie_format(input.size, choice, movie, result)) return result;
    movie.parts.push_back(
        {std::make_shared<FileSource>(std::move(input.reader), movie.frame_bytes, input.identity), 0, movie.frame_count});
    result.movie = std::move(movie);
    return result;
}

}  // namespace

namespace {

// The part that holds frame `index`: the last one that starts at or before
// it (parts without frames start where the next one does).
const Movie::Part &part_of(const Movie &movie, int index)
{
    assert(index >= 0 && index < movie.frame_count && !movie.parts.empty());
    // With parts starting at 0, 10, 10 and 25, frame 10 finds the 25 and steps back to the second
    // 10; the first 10 is a part without frames. Stepping back is valid because the first part
    // starts at 0.
    return *(std::upper_bound(movie.parts.begin(), movie.parts.end(), index,
                              [](int frame, const Movie::Part &p) { return frame < p.first; }) -
             1);
}

}  // namespace

std::span<const std::uint8_t> Movie::frame_record(int index) const
{
    const Part &part = part_of(*this, index);
    return part.source->record(static_cast<std::size_t>(index - part.first));
}

bool Movie::file_whole_now(int index) const
{
    const Part &part = part_of(*this, index);
    const auto count = static_cast<std::size_t>(part.count);
    // A source that cannot tell its present size hands the count back, which passes as whole.
    return part.source->whole_records(count) == count;
}

std::string Movie::read_error() const
{
    for (const Part &part : parts)
        if (std::string error = part.source->error(); !error.empty()) return error;
    return {};
}

std::vector<FileIdentity> Movie::files() const
{
    // One entry for each part with an identity, so a file joined in twice is listed twice.
    std::vector<FileIdentity> files;
    for (const Part &part : parts)
        if (const auto identity = part.source->identity()) files.push_back(*identity);
    return files;
}

Movie Movie::whole_now() const
{
    // The copy shares its sources with this movie; only the numbering is its own. Parts of 10 and
    // 5 frames whose first file now holds 7 become parts starting at 0 and 7, 12 frames in all, so
    // later frames change number.
    Movie now = *this;
    now.frame_count = 0;
    for (Part &part : now.parts) {
        part.first = now.frame_count;
        // The old count goes in as the upper limit, so a part can shrink but not grow.
        part.count = static_cast<int>(part.source->whole_records(static_cast<std::size_t>(part.count)));
        now.frame_count += part.count;
    }
    return now;
}

MovieRead decode_movie(std::vector<std::uint8_t> bytes, const FormatChoice &choice)
{
    MovieRead result;
    Movie movie;
    if (!movie_format(bytes.size(), choice, movie, result)) return result;
    // Drops the partial frame at the end, after movie_format() has seen the full size and worded
    // its warning.
    bytes.resize(movie.frame_bytes * static_cast<std::size_t>(movie.frame_count));
    movie.parts.push_back({std::make_shared<MemorySource>(std::move(bytes), movie.frame_bytes), 0, movie.frame_count});
    result.movie = std::move(movie);
    return result;
}

MovieRead read_movie_file(const std::string &path, const FormatChoice &choice)
{
    if (path == "-") return file_movie(host::open_standard_input(), true, choice);
    return file_movie(host::open_input_file(path), false, choice);
}

bool same_format(const Movie &a, const Movie &b)
{
    // Width, height, aspect and frame size follow from these two in movie_format(), so they need
    // no comparing.
    return a.adapter == b.adapter && a.planes == b.planes;
}

Movie join_movies(const std::vector<Movie> &movies)
{
    assert(!movies.empty());
    Movie joined = movies.front();
    joined.parts.clear();
    joined.frame_count = 0;
    for (const Movie &movie : movies) {
        assert(same_format(movie, joined));
        // Starts are shifted by the frames joined so far: after a movie of 10 frames, a part that
        // started at 3 starts at 13.
        for (const Movie::Part &part : movie.parts)
            joined.parts.push_back({part.source, joined.frame_count + part.first, part.count});
        // Written as a subtraction because the sum itself could overflow.
        assert(movie.frame_count <= std::numeric_limits<int>::max() - joined.frame_count);
        joined.frame_count += movie.frame_count;
    }
    return joined;
}

machine::PageView frame_page(const Movie &movie, int frame)
{
    // The pointer leads into the source's bytes, so with a file the page must be used before
    // another frame of that file is fetched.
    return machine::page_in_block(page_format(movie.adapter), movie.frame_record(frame).data(), movie.planes);
}

void decode_line(const Movie &movie, int frame, int y, std::uint8_t *out)
{
    // Finds the record anew for every line. Going through one frame's lines costs one file read,
    // while alternating between two frames of a file reads a whole record per line.
    machine::decode_line(frame_page(movie, frame), y, out);
}

}  // namespace kinevue
