#include "console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "terminal.h"
#include "terminal_query.h"

namespace console {

namespace {

constexpr int input_fd = 0;
// How long the rest of an escape sequence may take to arrive after its ESC.
// A lone ESC followed by nothing for this long is the Escape key.
constexpr int escape_wait_ms = 50;

// One input stream for words and, when stdin is not a terminal, keys.
struct InputBuffer {
    char bytes[4096];
    std::size_t pos = 0;
    std::size_t len = 0;
    bool ended = false;

    // The next byte without taking it, or -1 at end of input.
    int peek()
    {
        while (pos == len && !ended) {
            const ssize_t n = read(input_fd, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended = true;
                break;
            }
            pos = 0;
            len = static_cast<std::size_t>(n);
        }
        return pos < len ? static_cast<unsigned char>(bytes[pos]) : -1;
    }
    int take()
    {
        const int c = peek();
        if (c >= 0) ++pos;
        return c;
    }
};

InputBuffer input;

// Keys still to be delivered from an escape sequence already read.
std::deque<int> pending_keys;

bool stdin_is_terminal() { return isatty(input_fd) == 1; }

// One byte of a line typed at the terminal (its own line editing on), or -1
// at its end of input (Ctrl-D on an empty line).
int read_terminal_line_byte()
{
    for (;;) {
        unsigned char c;
        const ssize_t n = read(input_fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? c : -1;
    }
}

// One byte from terminal fd within timeout_ms (-1: wait for ever), or -1.
int read_terminal_byte(int fd, int timeout_ms)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) return -1;
        unsigned char c;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? c : -1;
    }
}

// A terminal's bytes: those read before and not yet taken first, from the
// front, then what fd gives (none when fd is -1).
struct TerminalBytes {
    int fd;
    std::string &unread;

    // One byte within timeout_ms (-1: wait for ever), or -1.
    int next(int timeout_ms)
    {
        if (unread.empty()) return fd < 0 ? -1 : read_terminal_byte(fd, timeout_ms);
        const int c = static_cast<unsigned char>(unread.front());
        unread.erase(0, 1);
        return c;
    }
    void put_back(const unsigned char *bytes, std::size_t count)
    {
        unread.insert(0, reinterpret_cast<const char *>(bytes), count);
    }
};

// Bytes read from standard input (a terminal) beyond the last key.
std::string stdin_unread;

// The next key, its first byte waited for first_wait_ms (-1: for ever); -1
// when none came (or the input ended). The rest of an escape sequence is
// read a byte at a time, as long as the decoder needs more and each byte
// comes within escape_wait_ms; bytes read beyond the key are kept for the
// next. A terminal's reply is passed over and the key after it is waited
// for as the first was.
int read_key_from(TerminalBytes source, int first_wait_ms)
{
    for (;;) {
        const int first = source.next(first_wait_ms);
        if (first < 0) return -1;
        unsigned char bytes[longest_key_sequence] = {static_cast<unsigned char>(first)};
        std::size_t size = 1;
        DecodedKey decoded = decode_key(bytes, size, true);
        while (decoded.used == 0) {
            // The decoder decides by its longest sequence; never read past it.
            const int next = size < longest_key_sequence ? source.next(escape_wait_ms) : -1;
            if (next < 0) {
                decoded = decode_key(bytes, size, false);
            } else {
                bytes[size++] = static_cast<unsigned char>(next);
                decoded = decode_key(bytes, size, true);
            }
        }
        source.put_back(bytes + decoded.used, size - decoded.used);
        if (decoded.count == 0) continue;
        for (int i = 1; i < decoded.count; ++i) pending_keys.push_back(decoded.keys[i]);
        return decoded.keys[0];
    }
}

int read_terminal_key()
{
    // Echo goes off before the prompt waiting in stdout goes out, so a key
    // typed the moment the prompt shows is never echoed as type-ahead.
    const bool raw = terminal::begin_raw_keys(input_fd);
    std::fflush(stdout);
    if (!raw) return key_end_of_input;
    const int key = read_key_from({input_fd, stdin_unread}, -1);
    terminal::end_raw_keys();
    return key;
}

}  // namespace

void clear_text_screen()
{
    if (isatty(STDOUT_FILENO) != 1) return;
    std::fflush(stdout);
    static const char clear[] = "\x1b[H\x1b[2J";
    [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, clear, sizeof clear - 1);
}

int read_key()
{
    if (!pending_keys.empty()) {
        const int key = pending_keys.front();
        pending_keys.pop_front();
        return key;
    }
    if (stdin_is_terminal()) return read_terminal_key();
    return input.take();
}

int poll_key()
{
    if (!pending_keys.empty()) return read_key();
    if (!stdin_is_terminal()) return -1;
    return read_key_from({input_fd, stdin_unread}, 0);
}

Typed read_word(std::string &word)
{
    std::fflush(stdout);
    word.clear();
    while (input.peek() >= 0 && std::isspace(input.peek())) input.take();
    while (input.peek() >= 0 && !std::isspace(input.peek())) {
        if (word.size() == longest_line) return Typed::too_long;
        word.push_back(static_cast<char>(input.take()));
    }
    return word.empty() ? Typed::end_of_input : Typed::read;
}

Typed read_line(std::string &line)
{
    std::fflush(stdout);
    line.clear();
    const bool terminal = stdin_is_terminal();
    for (;;) {
        const int c = input.pos < input.len || !terminal ? input.take() : read_terminal_line_byte();
        if (c < 0) return line.empty() ? Typed::end_of_input : Typed::read;
        if (c == '\n') return Typed::read;
        if (line.size() == longest_line) return Typed::too_long;
        line.push_back(static_cast<char>(c));
    }
}

namespace {

bool is_final_byte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// The code of the CSI sequence with these parameter bytes and final byte.
int csi_code(const unsigned char *params, std::size_t count, unsigned char final)
{
    if (final == '~' && count == 1) {
        if (params[0] == '1' || params[0] == '7') return key_home;
        if (params[0] == '4' || params[0] == '8') return key_end;
    }
    return 0x100 + final;
}

DecodedKey extended(std::size_t used, int code) { return {used, 2, {key_extended, code}}; }

// `used` bytes of a terminal's reply: no key.
DecodedKey dropped(std::size_t used) { return {used, 0, {}}; }

// Whether the complete control sequence ESC [ ... final is one of the
// replies the displays ask for, as the reply parser reads them.
bool is_reply(const unsigned char *bytes, std::size_t size)
{
    const unsigned char final = bytes[size - 1];
    if (final != 'c' && final != 't') return false;
    terminal_query::ReplyParser parser;
    parser.feed(std::string_view(reinterpret_cast<const char *>(bytes), size));
    parser.finish();
    return parser.typed().empty();
}

// ESC _ and what follows, up to ESC \ or BEL: a string that a terminal
// sends (the kitty graphics reply), never a key.
DecodedKey application_string(const unsigned char *bytes, std::size_t size, bool more_may_come)
{
    constexpr DecodedKey need_more{};
    if (size == 2) return more_may_come ? need_more : extended(2, 0x100 + '_');  // Alt+_
    // Nothing beyond the longest sequence is looked at.
    const std::size_t end = std::min(size, longest_key_sequence);
    for (std::size_t i = 2; i < longest_key_sequence; ++i) {
        if (i == size) return more_may_come ? need_more : dropped(size);
        if (bytes[i] == 0x07) return dropped(i + 1);
        if (bytes[i] != key_escape) continue;
        if (i + 1 == size && more_may_come && size < longest_key_sequence) return need_more;
        if (i + 1 < end && bytes[i + 1] == '\\') return dropped(i + 2);
        // Any other ESC starts the next sequence; before it, nothing of a
        // string means the ESC _ was Alt+_.
        return i == 2 ? extended(2, 0x100 + '_') : dropped(i);
    }
    return dropped(longest_key_sequence);
}

}  // namespace

DecodedKey decode_key(const unsigned char *bytes, std::size_t size, bool more_may_come)
{
    constexpr DecodedKey need_more{};
    if (size == 0) return need_more;
    if (bytes[0] != key_escape) return {1, 1, {bytes[0]}};
    if (size == 1) return more_may_come ? need_more : DecodedKey{1, 1, {key_escape}};
    const unsigned char first = bytes[1];
    if (first == '[') {
        for (std::size_t i = 2; i < longest_key_sequence; ++i) {
            if (i == size) return more_may_come ? need_more : extended(size, 0x100 + '[');
            if (!is_final_byte(bytes[i])) continue;
            if (is_reply(bytes, i + 1)) return dropped(i + 1);
            return extended(i + 1, csi_code(bytes + 2, i - 2, bytes[i]));
        }
        return extended(longest_key_sequence, 0x100 + bytes[longest_key_sequence - 1]);
    }
    if (first == '_') return application_string(bytes, size, more_may_come);
    if (first == 'O') {
        if (size == 2) return more_may_come ? need_more : extended(2, 0x100 + 'O');
        return extended(3, 0x100 + bytes[2]);
    }
    return extended(2, 0x100 + first);
}

int poll_key_from(int fd, std::string &early)
{
    if (!pending_keys.empty()) return read_key();
    return read_key_from({fd, early}, 0);
}

}  // namespace console
