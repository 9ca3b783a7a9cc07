#include "command.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "frames.h"
#include "platform/terminal_text.h"

namespace kinevue {

host::Shown output_name(const std::string &path)
{
    return path == "-" ? host::shown("standard output") : host::shown(path);
}

namespace {

std::string error_text(int error) { return std::strerror(error); }

// Why an output does not replace the file there, as the messages say it.
std::string refusal_text(host::OutputRefusal why, int error)
{
    switch (why) {
    case host::OutputRefusal::no: break;
    case host::OutputRefusal::unwritable: return error_text(error);
    case host::OutputRefusal::linked: return "the file has other hard links, which would keep its old bytes";
    case host::OutputRefusal::owner: return "the new file cannot be given its owner and group: " + error_text(error);
    }
    return {};
}

// The names that the outputs write to, each checked before anything is
// written: not over a file that is being read (by name, through a hard or
// symbolic link), not over another output of the same command, and not to
// a terminal. Each name is looked up once, so the check of a long movie's
// PNG names grows with their number and keeps none of them: they differ
// from each other by their frame number, so only the few other names are
// kept to compare with, and of the PNG names only those of files that
// exist, by identity.
class OutputNames {
public:
    OutputNames(const std::vector<std::pair<FileIdentity, std::string>> &inputs, std::ostream &err) : err_(err)
    {
        for (const auto &[identity, file] : inputs) read_.emplace(identity, &file);
    }

    // False, with the reason told, when `path` may not be written.
    bool check(const std::string &path, const char *what, bool numbered)
    {
        const std::optional<FileIdentity> identity = host::output_identity(path);
        const char *earlier = nullptr;
        for (const auto &[name, earlier_what] : named_)
            if (name == path) earlier = earlier_what;
        if (earlier == nullptr && identity)
            if (const auto same = written_.find(*identity); same != written_.end()) earlier = same->second;
        if (earlier != nullptr) {
            err_ << "kinevue: " << output_name(path) << ": " << what << " and " << earlier
                 << " would be the same file; nothing was written\n";
            return false;
        }
        if (!numbered) named_.emplace_back(path, what);
        if (!identity) return true;
        if (host::output_is_terminal(path)) {
            err_ << "kinevue: " << output_name(path) << (path == "-" ? " is a terminal; " : ": it is a terminal; ") << what
                 << " is not written there\n";
            return false;
        }
        written_.emplace(*identity, what);
        if (const auto input = read_.find(*identity); input != read_.end()) {
            err_ << "kinevue: " << output_name(path) << ": " << what << " would be written over the movie file "
                 << host::shown(*input->second) << ", which is being read; nothing was written\n";
            return false;
        }
        return true;
    }

private:
    struct IdentityHash {
        std::size_t operator()(const FileIdentity &file) const
        {
            return std::hash<std::uint64_t>()(file.device) * 31 + std::hash<std::uint64_t>()(file.inode);
        }
    };
    std::ostream &err_;
    std::unordered_map<FileIdentity, const std::string *, IdentityHash> read_;
    std::vector<std::pair<std::string, const char *>> named_;
    std::unordered_map<FileIdentity, const char *, IdentityHash> written_;
};

// False, with the reason told, when the file that `path` leads to may not
// be replaced (or a symbolic link to a name with no file yet may not be
// followed). Asked of each name once all are known to be different files,
// so that two names of one file are told as such.
bool replaceable(const std::string &path, std::ostream &err)
{
    const host::OutputRefusal why = host::output_refusal(path);
    if (why == host::OutputRefusal::no) return true;
    const std::string reason = refusal_text(why, errno);
    err << "kinevue: " << output_name(path) << ": " << reason << "; nothing was written\n";
    return false;
}

// Calls `each(name, frame)` for every file of the output, in order, until
// it returns false; false then.
template <class Each> bool for_each_file(const Output &output, int first, int count, Each each)
{
    if (!output.numbered) return each(output.path, first);
    for (int index = first; index < first + count; ++index)
        if (!each(output.numbered(index), index)) return false;
    return true;
}

}  // namespace

int execute(const Options &options, std::ostream &, std::ostream &err, const host::DisplayOpener &open,
            host::Clock &clock, const Telling &telling, const Exports &exports)
{
    if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
        err << "kinevue: standard input (-) can be named only once\n";
        return exit_failure;
    }

    // Every file is opened and sized first; frames are read as they are used.
    std::vector<Movie> movies;
    std::vector<PlayedFile> played;  // for the caption while playing
    std::vector<std::pair<FileIdentity, std::string>> inputs;  // the regular files read, by name
    std::uint64_t total_frames = 0;
    for (const std::string &file : options.files) {
        MovieRead read = read_movie_file(file, options.format);
        if (!read.movie) {
            err << "kinevue: " << host::shown(file) << ": " << read.error << '\n';
            return exit_failure;
        }
        if (!read.warning.empty()) err << "kinevue: " << host::shown(file) << ": " << read.warning << '\n';
        if (!movies.empty() && !same_format(movies.front(), *read.movie)) {
            const Movie &first = movies.front();
            const Movie &odd = *read.movie;
            auto kind = [](const Movie &m) {
                return m.adapter == Adapter::hercules ? std::string("a Hercules movie")
                                                      : "an EGA movie of " + std::to_string(m.planes) +
                                                            (m.planes == 1 ? " plane" : " planes");
            };
            err << "kinevue: " << host::shown(file) << ": it is " << kind(odd) << ", but "
                << host::shown(options.files.front()) << " is " << kind(first)
                << "; movies played together must come from one adapter\n";
            return exit_failure;
        }
        total_frames += static_cast<std::uint64_t>(read.movie->frame_count);
        if (total_frames > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            err << "kinevue: " << host::shown(file) << ": the movies hold too many frames together\n";
            return exit_failure;
        }
        for (const FileIdentity &identity : read.movie->files()) inputs.emplace_back(identity, file);
        played.push_back({file, read.movie->frame_count});
        movies.push_back(std::move(*read.movie));
    }
    const Movie movie = join_movies(movies);
    movies.clear();
    const std::string &shown_name = options.files.size() == 1 ? options.files.front() : std::string("the movies");

    if (options.frame && *options.frame >= movie.frame_count) {
        err << "kinevue: " << host::shown(shown_name) << ": there is no frame " << *options.frame << "; "
            << (options.files.size() == 1 ? "the movie has" : "they have") << " frames 0 to " << movie.frame_count - 1
            << '\n';
        return exit_failure;
    }
    const int first = options.frame.value_or(0);
    const int count = options.frame ? 1 : movie.frame_count;

    const bool exporting = options.gif_path || options.png_pattern || options.html_path;
    if (!exporting && !options.save_path) {
        std::unique_ptr<host::Display> display = open(display_format(movie));
        if (!display->visible()) {
            err << "kinevue: there is no display to show the movie on; --gif or --png convert it to pictures\n";
            return exit_failure;
        }
        const PlayEnd end = play_movie(movie, *display, clock, {options.fps, options.frame, false, display->controls()}, played);
        display.reset();  // the screen as it was, before the messages
        for (const std::string &file : end.cut_short)
            err << "kinevue: " << host::shown(file) << ": the file was cut short while it played\n";
        if (end.frames == 0) {
            err << "kinevue: " << host::shown(shown_name) << ": no frame is left to play\n";
            return exit_failure;
        }
        return exit_ok;
    }

    // The outputs in the order they are written: the saved movie, then the
    // exports.
    std::vector<Output> outputs;
    if (options.save_path)
        outputs.push_back({"the saved movie", *options.save_path, {}, movie.width, movie.height,
                           [&](int, const ByteSink &sink, const std::function<void()> &step) {
                               for (int index = first; index < first + count; ++index) {
                                   const std::span<const std::uint8_t> record = movie.frame_record(index);
                                   if (!sink(record.data(), record.size())) return false;
                                   step();
                               }
                               return true;
                           },
                           static_cast<std::uint64_t>(count) * movie.frame_bytes});
    assert(!exporting || exports);
    const CommandMovie in{movie, played, first, count};
    if (exporting && !exports(options, in, outputs, err)) return exit_failure;

    // An output larger than a file may be here is refused before anything
    // is written.
    if (const auto most = host::largest_file())
        for (const Output &output : outputs)
            if (output.bytes > *most) {
                err << "kinevue: " << output_name(output.path) << ": " << output.what << " would be " << output.bytes
                    << " bytes, more than the " << *most << " that a file may hold here; nothing was written\n";
                return exit_failure;
            }

    OutputNames names(inputs, err);
    for (const Output &output : outputs)
        if (!for_each_file(output, first, count, [&](const std::string &path, int) {
                return names.check(path, output.what.c_str(), static_cast<bool>(output.numbered));
            }))
            return exit_failure;
    for (const Output &output : outputs)
        if (!for_each_file(output, first, count, [&](const std::string &path, int) { return replaceable(path, err); }))
            return exit_failure;

    for (const Output &output : outputs) {
        // The output as it is told: its file, or its first and last file.
        const std::string told = !output.numbered ? output.path
                                 : count == 1     ? output.numbered(first)
                                                  : output.numbered(first) + " to " + output.numbered(first + count - 1);
        ExportProgress progress(err, telling, clock, told, count);
        std::uint64_t bytes = 0;  // counted on their way to the files
        const bool written = for_each_file(output, first, count, [&](const std::string &path, int frame) {
            // An output that could not be created says where it was to be
            // made: the name alone does not tell which folder refused it.
            host::OutputFailure failure;
            const bool done = host::write_output(path, [&](const ByteSink &sink) {
                const ByteSink counting = [&](const std::uint8_t *data, std::size_t size) {
                    bytes += size;
                    return sink(data, size);
                };
                // A frame that could not be read whole spoils the output it is in.
                return output.produce(frame, counting, [&] { progress.advance(); }) && movie.read_error().empty();
            }, &failure, output.bytes);
            if (done) {
                if (output.numbered) progress.advance();
                return true;
            }
            const int error = errno;
            progress.finish();
            if (const std::string reason = movie.read_error(); !reason.empty()) {
                err << "kinevue: " << host::shown(shown_name) << ": " << reason << "; " << host::shown(path)
                    << " was not written\n";
                return false;
            }
            err << "kinevue: " << output_name(path) << ": ";
            if (failure.refused != host::OutputRefusal::no)
                err << refusal_text(failure.refused, error) << '\n';
            else if (!failure.folder.empty())
                err << "cannot create a file in the folder " << host::shown(failure.folder) << ": " << error_text(error) << '\n';
            else
                err << error_text(error) << '\n';
            return false;
        });
        progress.finish();
        if (!written) return exit_failure;
        // On a terminal, each output done is told: what, how many frames of
        // what size, how many bytes.
        if (telling.on_terminal) err << export_summary(told, count, output.width, output.height, bytes, telling.utf8) << '\n';
    }
    return exit_ok;
}

}  // namespace kinevue
