#include "html_export.h"

#include "html_packing.h"
#include "platform/utf8.h"
#include "zero_runs.h"

#include <cstdio>

namespace kinevue {

const char html_player_missing_text[] =
    "--html needs the player page, and this kinevue was built without it: install emscripten "
    "(Debian: apt-get install emscripten) and build kinevue again; the build then makes the page";

namespace {

constexpr std::string_view info_marker = "{{MOVIE_INFO}}";
constexpr std::string_view data_marker = "{{MOVIE_DATA}}";

// The movie's text stands in script elements of at most this many bytes
// each, one after another, which the page's loader reads as one: a
// browser's parser may copy an element's text again for each piece of it
// that it reads, and WebKit's took 35 s so over one element of 26 MB (the
// text of 40,000 EGA frames) where it takes 0.4 s over elements of 1 MB.
constexpr std::size_t element_bytes = std::size_t{1} << 20;
constexpr std::string_view element_end = "</script>";

void put_escape(std::string &out, char32_t code)
{
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
    out += escape;
}

// A file's name as the page shows it: without its folders, which are where
// it was on the disc that wrote the page, not where the page is shared.
std::string shown_name(const std::string &name)
{
    if (name == "-") return "standard input";
    return name.substr(name.find_last_of('/') + 1);
}

// What the player is told, as its command line: the speed, the adapter and
// its planes, the still's frame (-1: play them all), then each file's name
// and frames, for the caption.
std::string movie_info(const CommandMovie &in, int fps, std::optional<int> frame)
{
    std::string title;
    for (const PlayedFile &file : in.files) title += (title.empty() ? "" : ", ") + shown_name(file.name);
    std::string info = "{\"title\":" + json_string(title) + ",\"arguments\":[";
    auto argument = [&info](const std::string &text) {
        if (info.back() != '[') info += ',';
        info += json_string(text);
    };
    argument(std::to_string(fps));
    argument(adapter_name(in.movie.adapter));
    argument(std::to_string(in.movie.planes));
    argument(std::to_string(frame.value_or(-1)));
    for (const PlayedFile &file : in.files) {
        argument(shown_name(file.name));
        argument(std::to_string(file.frames));
    }
    return info + "]}";
}

bool put(const ByteSink &sink, std::string_view text)
{
    return sink(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

}  // namespace

std::string json_string(std::string_view text)
{
    std::string out = "\"";
    while (!text.empty()) {
        const host::Utf8Character character = host::read_utf8(text);
        const std::size_t length = character.length;
        const char32_t code = character.code;
        if (length == 0) {
            put_escape(out, 0xFFFD);
            text.remove_prefix(1);
            continue;
        }
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code >= 0x10000) {
            put_escape(out, 0xD800 + ((code - 0x10000) >> 10));
            put_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else if (code < 0x20 || code >= 0x7F || code == '<' || code == '>' || code == '&') {
            put_escape(out, code);
        } else {
            out += static_cast<char>(code);
        }
        text.remove_prefix(length);
    }
    return out + '"';
}

bool write_html(const CommandMovie &in, int fps, std::optional<int> frame, const ByteSink &sink,
                const std::function<void()> &step)
{
    const std::string_view page = html_player_template;
    const std::size_t info_at = page.find(info_marker);
    const std::size_t data_at = page.find(data_marker);
    if (info_at == std::string_view::npos || data_at == std::string_view::npos || data_at < info_at) return false;
    if (!put(sink, page.substr(0, info_at)) || !put(sink, movie_info(in, fps, frame))) return false;
    const std::size_t between = info_at + info_marker.size();
    if (!put(sink, page.substr(between, data_at - between))) return false;
    // The element that holds the movie's text, as it opens; more of them
    // follow it where the text is long.
    const std::size_t element_at = page.rfind("<script", data_at);
    if (element_at == std::string_view::npos || element_at < info_at) return false;
    const std::string_view element_start = page.substr(element_at, data_at - element_at);
    std::size_t in_element = 0;
    HtmlPacker packer([&](const std::uint8_t *data, std::size_t size) {
        if (in_element > 0 && in_element + size > element_bytes) {
            if (!put(sink, element_end) || !put(sink, element_start)) return false;
            in_element = 0;
        }
        in_element += size;
        return sink(data, size);
    });
    // The frames in use: all of them, or the still's only.
    ZeroRunCoder runs;
    std::vector<std::uint8_t> coded;
    for (int index = in.first; index < in.first + in.count; ++index) {
        coded.clear();
        runs.code(in.movie.frame_record(index), coded);
        if (!packer.write(coded.data(), coded.size())) return false;
        step();
    }
    coded.clear();
    runs.finish(coded);
    return packer.write(coded.data(), coded.size()) && packer.finish() &&
           put(sink, page.substr(data_at + data_marker.size()));
}

}  // namespace kinevue
