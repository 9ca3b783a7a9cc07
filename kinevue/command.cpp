#include "command.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>
#include <ostream>

namespace kinevue {

namespace {

std::string error_text(int error) { return std::strerror(error); }

std::string output_shown(const std::string &path) { return path == "-" ? std::string("standard output") : path; }

}  // namespace

int execute(const Options &options, std::ostream &, std::ostream &err, const host::DisplayOpener &open,
            const Exports &exports)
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
            err << "kinevue: " << file << ": " << read.error << '\n';
            return exit_failure;
        }
        if (!read.warning.empty()) err << "kinevue: " << file << ": " << read.warning << '\n';
        if (!movies.empty() && !same_format(movies.front(), *read.movie)) {
            const Movie &first = movies.front();
            const Movie &odd = *read.movie;
            auto kind = [](const Movie &m) {
                return m.adapter == Adapter::hercules ? std::string("a Hercules movie")
                                                      : "an EGA movie of " + std::to_string(m.planes) +
                                                            (m.planes == 1 ? " plane" : " planes");
            };
            err << "kinevue: " << file << ": it is " << kind(odd) << ", but " << options.files.front() << " is "
                << kind(first) << "; movies played together must come from one adapter\n";
            return exit_failure;
        }
        total_frames += static_cast<std::uint64_t>(read.movie->frame_count);
        if (total_frames > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            err << "kinevue: " << file << ": the movies hold too many frames together\n";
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
        err << "kinevue: " << shown_name << ": there is no frame " << *options.frame << "; "
            << (options.files.size() == 1 ? "the movie has" : "they have") << " frames 0 to " << movie.frame_count - 1
            << '\n';
        return exit_failure;
    }
    const int first = options.frame.value_or(0);
    const int count = options.frame ? 1 : movie.frame_count;

    const bool exporting = options.gif_path || options.png_pattern || options.html_path;
    if (!exporting && !options.save_path) {
        std::unique_ptr<host::Display> display = open(movie.width, movie.height, movie.xasp, movie.yasp);
        if (!display->visible()) {
            err << "kinevue: there is no display to show the movie on; --gif or --png convert it to pictures\n";
            return exit_failure;
        }
        play_movie(movie, *display, {options.fps, options.frame}, played);
        return exit_ok;
    }

    // The outputs in the order they are written: the saved movie, then the
    // exports.
    std::vector<Output> outputs;
    if (options.save_path)
        outputs.push_back({*options.save_path, "the saved movie", [&](const ByteSink &sink) {
                               for (int index = first; index < first + count; ++index) {
                                   const std::span<const std::uint8_t> record = movie.frame_record(index);
                                   if (!sink(record.data(), record.size())) return false;
                               }
                               return movie.read_error().empty();
                           }});
    assert(!exporting || exports);
    const CommandMovie in{movie, played, first, count};
    if (exporting && !exports(options, in, outputs, err)) return exit_failure;

    // Nothing is written over a file that is being read: not by name, not
    // through a hard or symbolic link, not by a PNG name of some frame.
    // Nor is one output written over another of the same command.
    std::vector<std::optional<FileIdentity>> identities;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Output &output = outputs[i];
        const std::optional<FileIdentity> identity = output_identity(output.path);
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[j].path != output.path && !(identity && identities[j] == identity)) continue;
            err << "kinevue: " << output_shown(output.path) << ": " << output.what << " and " << outputs[j].what
                << " would be the same file; nothing was written\n";
            return exit_failure;
        }
        identities.push_back(identity);
        if (!identity) continue;
        const auto input = std::find_if(inputs.begin(), inputs.end(), [&](const auto &in) { return in.first == *identity; });
        if (input != inputs.end()) {
            err << "kinevue: " << output_shown(output.path) << ": " << output.what
                << " would be written over the movie file " << input->second << ", which is being read; nothing was written\n";
            return exit_failure;
        }
    }

    // A frame that could not be read whole spoils the output it is in.
    for (const Output &output : outputs) {
        if (write_output(output.path, [&](const ByteSink &sink) { return output.produce(sink) && movie.read_error().empty(); }))
            continue;
        const int error = errno;
        if (const std::string reason = movie.read_error(); !reason.empty())
            err << "kinevue: " << shown_name << ": " << reason << "; " << output.path << " was not written\n";
        else
            err << "kinevue: " << output_shown(output.path) << ": " << error_text(error) << '\n';
        return exit_failure;
    }
    return exit_ok;
}

}  // namespace kinevue
