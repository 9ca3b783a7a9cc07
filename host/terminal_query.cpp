// terminal_query.cpp — the request, the reply parser, and the choice of a
// picture type.
#include "terminal_query.h"

#include "platform/escape_sequences.h"

#include <cstring>
#include <optional>
#include <vector>

namespace terminal_query {

namespace {

// The kitty query's image id; its reply names it.
constexpr std::string_view kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// Has to change together with the id inside kitty_query, or application_string() would ignore the
// reply.
constexpr std::string_view kitty_reply_id = "i=31";

// substr() stops at the end of text, so a text shorter than prefix just compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string request(bool ask_pixel_sizes)
{
    std::string bytes(kitty_query);
    // The replies begin with 4 (text area) and 6 (cell), which is how control_sequence() tells
    // them apart.
    if (ask_pixel_sizes) bytes += "\x1b[14t\x1b[16t";
    bytes += "\x1b[c";
    return bytes;
}

void ReplyParser::type(std::string_view bytes)
{
    // Cannot wrap below zero, since typed_ grows only here. With 250 bytes held, a 10-byte
    // sequence keeps its first 6.
    const std::size_t room = max_typed - typed_.size();
    typed_.append(bytes.substr(0, room));
}

void ReplyParser::feed(std::string_view bytes)
{
    // unread_ may still hold the start of a sequence from an earlier call; the new bytes complete
    // it.
    unread_.append(bytes);
    take(true);
}

void ReplyParser::finish() { take(false); }

void ReplyParser::take(bool more_may_come)
{
    using Kind = console::EscapeSequence::Kind;
    std::size_t at = 0;
    while (at < unread_.size()) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(unread_.data()) + at;
        const console::EscapeSequence sequence = console::read_escape_sequence(bytes, unread_.size() - at, more_may_come);
        // The tail from at on stays in unread_ for the next call.
        if (sequence.kind == Kind::incomplete) break;
        const std::string_view text(unread_.data() + at, sequence.size);
        if (sequence.kind == Kind::csi) {
            control_sequence(text);
        } else if (sequence.kind == Kind::string) {
            // A string cut short is no reply, and no key either.
            if (sequence.end_mark > 0) application_string(text.substr(2, text.size() - 2 - sequence.end_mark));
        } else {
            // Keys: Alt+key, SS3, a sequence cut short.
            type(text);
        }
        at += sequence.size;
    }
    // Done once after the loop, because at and the text views refer to positions in unread_.
    unread_.erase(0, at);
}

void ReplyParser::control_sequence(std::string_view sequence)
{
    const char final_byte = sequence.back();
    // Drops ESC [ and the final byte: ESC [ ? 62 ; 4 c leaves "?62;4".
    const std::string_view params = sequence.substr(2, sequence.size() - 3);
    if (final_byte == 'c' && !params.empty() && params[0] == '?') {
        const auto values = console::csi_numbers(params.substr(1));
        // If the numbers do not parse, the reply is dropped and done() stays false. "?62;4" sets
        // sixel, "?4;1" does not, as the search skips the first number.
        if (values) {
            replies_.device_attributes = true;
            // The first number is the terminal's class, the rest its
            // attributes.
            for (std::size_t i = 1; i < values->size(); ++i)
                if ((*values)[i] == 4) replies_.sixel = true;
        }
    } else if (final_byte == 't' && !params.empty() && params[0] >= '0' && params[0] <= '9') {
        const auto values = console::csi_numbers(params);
        // Height comes before width: "4;600;800" is a text area 800 wide and 600 high. The upper
        // limit keeps both casts within int; a reply outside it changes nothing.
        if (values && values->size() == 3 && (*values)[1] > 0 && (*values)[2] > 0 && (*values)[1] <= 100000 &&
            (*values)[2] <= 100000) {
            const int height = static_cast<int>((*values)[1]);
            const int width = static_cast<int>((*values)[2]);
            if ((*values)[0] == 4) {
                replies_.text_width = width;
                replies_.text_height = height;
            } else if ((*values)[0] == 6) {
                replies_.cell_width = width;
                replies_.cell_height = height;
            }
        }
    } else {
        // Arrows, function keys and every other sequence: keys.
        type(sequence);
    }
}

void ReplyParser::application_string(std::string_view body)
{
    // G keys ; message.
    if (body.empty() || body[0] != 'G') return;
    const std::size_t semicolon = body.find(';');
    // For "Gi=31;OK" the semicolon is at 5, so keys is the 4 characters "i=31".
    const std::string_view keys = body.substr(1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
    // The reply names the query's id among its keys.
    bool ours = false;
    // Whole items are compared, so "i=310" does not match. The last item sets start to size + 1,
    // which ends the loop.
    for (std::size_t start = 0; start <= keys.size();) {
        std::size_t comma = keys.find(',', start);
        if (comma == std::string_view::npos) comma = keys.size();
        if (keys.substr(start, comma - start) == kitty_reply_id) ours = true;
        start = comma + 1;
    }
    if (!ours) return;
    replies_.kitty_answered = true;
    // Any message but exactly "OK", or none, counts as answered yet not usable.
    replies_.kitty = semicolon != std::string_view::npos && body.substr(semicolon + 1) == "OK";
}

Picture choose_picture(const Replies &replies, const Environment &environment)
{
    auto is = [](const char *value, const char *expected) { return value && std::strcmp(value, expected) == 0; };
    auto begins = [](const char *value, const char *prefix) {
        return value && starts_with(value, prefix);
    };
    const bool multiplexer = begins(environment.term, "tmux") || begins(environment.term, "screen");
    if (replies.kitty && !multiplexer) return Picture::kitty;
    if (replies.sixel) return Picture::sixel;
    // Returns before the hints below, as a multiplexer's programs can inherit variables set by the
    // outer terminal.
    if (multiplexer) return Picture::symbols;
    // An empty kitty_window_id counts as unset.
    if (is(environment.term, "xterm-kitty") || (environment.kitty_window_id && *environment.kitty_window_id))
        return Picture::kitty;
    if (is(environment.term_program, "iTerm.app")) return Picture::iterm;
    if (begins(environment.term, "foot") || begins(environment.term, "mlterm")) return Picture::sixel;
    return Picture::symbols;
}

}  // namespace terminal_query
