// html_export.h — the page that `kinevue --html` writes: one HTML file that
// holds the movie and its player, and plays it as soon as it is opened, from
// disc, offline, with the player's keys and caption.
//
// The player is the viewer's own (player.h) built to WebAssembly with the
// browser host (web/): kinevue/html_player_main.cpp. The page around it,
// kinevue/html_player.html, is its template; when kinevue is built where
// emscripten is found, the player is built too and packed into the template
// (html_packing.h), and the template is built into kinevue
// (html_player_template.cpp, generated). Writing a page then only fills in
// the movie: its zero runs coded (zero_runs.h) and packed as well, and what
// the player is told about it as JSON in a script element of its own
// (application/json), where a name is text:
// no name can end the element or become markup. The page names each file
// without its folders (they are where it was on the disc that wrote the
// page); the page's title is those names, the caption's as natively.
#pragma once

#include "command.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kinevue {

// The template: empty where kinevue was built without emscripten.
extern const std::string_view html_player_template;

// Whether this kinevue holds the player page.
inline bool html_player_built() { return !html_player_template.empty(); }

// Why --html cannot be done without it, and how to get it.
extern const char html_player_missing_text[];

// The bytes of frames that a page holds at most. Its player expands the
// whole movie into its WebAssembly memory, which cannot grow past 2 GiB;
// a page of this many bytes of the maker's frames shows its first frame
// within 30 s, with the browser under 4 GB, in each browser that the pages
// are tested in (bench/page_limit.py measures it).
constexpr std::uint64_t html_frame_bytes = 2100000000;

// The frames of the movie's kind that a page holds at most.
inline int html_frame_limit(const Movie &movie) { return static_cast<int>(html_frame_bytes / movie.frame_bytes); }

// Writes the page of the frames in use (all of the movie's, or the one of a
// still) to `sink`, to play at `fps` frames a second at first, or to show
// frame `frame` only as a still, named by its number in the movie; `step`
// is called after each frame is packed. False once the sink has failed.
bool write_html(const CommandMovie &movie, int fps, std::optional<int> frame, const ByteSink &sink,
                const std::function<void()> &step = [] {});

// `text` as a JSON string that may stand inside an HTML script element of
// any ASCII-based encoding: quotes and backslashes escaped, and every
// character that is not printable ASCII, and <, > and &, as \u escapes;
// bytes that are not UTF-8 become U+FFFD, as the page could not show them
// otherwise.
std::string json_string(std::string_view text);

}  // namespace kinevue
