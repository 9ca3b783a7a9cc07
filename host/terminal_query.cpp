// terminal_query.cpp — the request, the reply parser, and the choice of a
// picture type.
#include "terminal_query.h"

#include <cstring>
#include <optional>
#include <vector>

namespace terminal_query {

namespace {

constexpr char esc = '\x1b';

// The kitty query's image id; its reply names it.
constexpr std::string_view kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kitty_reply_id = "i=31";

// "63;1;4" as numbers: digits and ';' only, each field at most nine digits,
// an empty field 0 (as in any control sequence). Nothing on any other byte.
std::optional<std::vector<long>> numbers(std::string_view text)
{
    std::vector<long> values;
    long value = 0;
    int digits = 0;
    for (std::size_t i = 0;; ++i) {
        if (i == text.size() || text[i] == ';') {
            values.push_back(value);
            if (i == text.size()) return values;
            value = 0;
            digits = 0;
        } else if (text[i] >= '0' && text[i] <= '9') {
            if (++digits > 9) return std::nullopt;
            value = value * 10 + (text[i] - '0');
        } else {
            return std::nullopt;
        }
    }
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string request(bool ask_pixel_sizes)
{
    std::string bytes(kitty_query);
    if (ask_pixel_sizes) bytes += "\x1b[14t\x1b[16t";
    bytes += "\x1b[c";
    return bytes;
}

void ReplyParser::type(std::string_view bytes)
{
    const std::size_t room = max_typed - typed_.size();
    typed_.append(bytes.substr(0, room));
}

void ReplyParser::feed(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
        case State::text:
            if (c == esc) {
                sequence_.assign(1, c);
                state_ = State::escape;
            } else {
                type(std::string_view(&c, 1));
            }
            break;
        case State::escape:
            if (c == '[') {
                sequence_ += c;
                state_ = State::csi;
            } else if (c == '_') {
                sequence_ += c;
                state_ = State::apc;
            } else if (c == esc) {
                // ESC ESC: the first was the Escape key.
                type(sequence_);
            } else {
                // Alt+key, SS3 and the like: keys, not replies.
                sequence_ += c;
                type(sequence_);
                sequence_.clear();
                state_ = State::text;
            }
            break;
        case State::csi:
            if (byte >= 0x40 && byte <= 0x7E) {
                sequence_ += c;
                end_csi(c);
                state_ = State::text;
            } else if (byte >= 0x20 && byte <= 0x3F && sequence_.size() < max_sequence) {
                sequence_ += c;
            } else {
                // Not a well-formed sequence: what came so far was typed,
                // and this byte starts afresh.
                type(sequence_);
                sequence_.clear();
                state_ = State::text;
                feed(std::string_view(&c, 1));
            }
            break;
        case State::apc:
            if (c == esc) {
                state_ = State::apc_escape;
            } else if (c == '\x07') {  // BEL ends it too, in some terminals
                end_apc();
                state_ = State::text;
            } else if (sequence_.size() < max_sequence) {
                sequence_ += c;
            }  // else: too long to be the reply; drop the rest up to its end
            break;
        case State::apc_escape:
            if (c == '\\') {
                end_apc();
                state_ = State::text;
            } else {
                // An ESC that is not the end: the string was cut short.
                sequence_.clear();
                state_ = State::escape;
                sequence_.assign(1, esc);
                feed(std::string_view(&c, 1));
            }
            break;
        }
    }
}

void ReplyParser::end_csi(char final_byte)
{
    // sequence_ is ESC [ params final.
    const std::string_view params = std::string_view(sequence_).substr(2, sequence_.size() - 3);
    if (final_byte == 'c' && !params.empty() && params[0] == '?') {
        const auto values = numbers(params.substr(1));
        if (values) {
            replies_.device_attributes = true;
            // The first number is the terminal's class, the rest its
            // attributes.
            for (std::size_t i = 1; i < values->size(); ++i)
                if ((*values)[i] == 4) replies_.sixel = true;
        }
    } else if (final_byte == 't' && !params.empty() && params[0] >= '0' && params[0] <= '9') {
        const auto values = numbers(params);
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
        type(sequence_);
    }
    sequence_.clear();
}

void ReplyParser::end_apc()
{
    // sequence_ is ESC _ then the string's contents: G keys ; message.
    const std::string_view body = std::string_view(sequence_).substr(2);
    sequence_.clear();
    if (body.empty() || body[0] != 'G') return;
    const std::size_t semicolon = body.find(';');
    const std::string_view keys = body.substr(1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
    // The reply names the query's id among its keys.
    bool ours = false;
    for (std::size_t start = 0; start <= keys.size();) {
        std::size_t comma = keys.find(',', start);
        if (comma == std::string_view::npos) comma = keys.size();
        if (keys.substr(start, comma - start) == kitty_reply_id) ours = true;
        start = comma + 1;
    }
    if (!ours) return;
    replies_.kitty_answered = true;
    replies_.kitty = semicolon != std::string_view::npos && body.substr(semicolon + 1) == "OK";
}

void ReplyParser::finish()
{
    if (state_ == State::escape || state_ == State::csi) type(sequence_);
    sequence_.clear();
    state_ = State::text;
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
    if (multiplexer) return Picture::symbols;
    if (is(environment.term, "xterm-kitty") || (environment.kitty_window_id && *environment.kitty_window_id))
        return Picture::kitty;
    if (is(environment.term_program, "iTerm.app")) return Picture::iterm;
    if (begins(environment.term, "foot") || begins(environment.term, "mlterm")) return Picture::sixel;
    return Picture::symbols;
}

}  // namespace terminal_query
