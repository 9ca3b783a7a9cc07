#include "console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cassert>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "character_width.h"
#include "fd_io.h"
#include "platform/key_reader.h"
#include "platform/line_editor.h"
#include "platform/line_reader.h"
#include "terminal.h"

namespace console {

namespace {

constexpr int input_fd = 0;
// How long the terminal may take to tell where its cursor is. One that did
// not tell in that time is not asked again: the next lines do not wait.
constexpr std::chrono::milliseconds cursor_report_wait{1000};
bool cursor_reported = true;

// Keys still to be delivered from an escape sequence already read: those
// after its first. A sequence is decoded only once they are all taken. A
// plain array, so that nothing is set up or allocated before main.
struct PendingKeys {
    int keys[std::size(DecodedKey{}.keys)] = {};
    int next = 0;
    int count = 0;

    bool empty() const { return next == count; }
    int take() { return keys[next++]; }
    void hold_after_first(const DecodedKey &decoded)
    {
        assert(empty() && "a sequence is decoded only once the keys before are taken");
        next = count = 0;
        for (int i = 1; i < decoded.count; ++i) keys[count++] = decoded.keys[i];
    }
};
PendingKeys pending_keys;

bool stdin_is_terminal() { return isatty(input_fd) == 1; }

// One byte of a line typed at the terminal (its own line editing on), or -1
// at its end of input (Ctrl-D on an empty line).
int read_terminal_line_byte()
{
    unsigned char c;
    return host::read_within(input_fd, &c, 1, std::nullopt) == 1 ? c : -1;
}

// A terminal's bytes: those read before and not yet taken first, from the
// front, then what fd gives (none when fd is -1).
class TerminalBytes final : public TerminalInput {
public:
    TerminalBytes(int fd, std::string &unread) : fd_(fd), unread_(unread) {}

    int next_byte(std::optional<host::ClockTime> deadline) override
    {
        if (unread_.empty()) {
            unsigned char c;
            return fd_ >= 0 && host::read_within(fd_, &c, 1, deadline) == 1 ? c : -1;
        }
        const int c = static_cast<unsigned char>(unread_.front());
        unread_.erase(0, 1);
        return c;
    }
    void put_back(std::string_view bytes) override { unread_.insert(0, bytes); }

private:
    int fd_;
    std::string &unread_;
};

// Bytes read from standard input (a terminal) beyond the last key.
std::string stdin_unread;

// The next key of terminal fd (its bytes read before in `unread`), its
// first byte waited for until `first_deadline` (nothing: for ever); -1 when
// none came (or the input ended). Keys after the first of a sequence wait
// in pending_keys.
int read_key_from(int fd, std::string &unread, std::optional<host::ClockTime> first_deadline,
                  bool pastes_marked = false)
{
    TerminalBytes bytes(fd, unread);
    const DecodedKey decoded = read_key(bytes, host::clock(), first_deadline, pastes_marked);
    if (decoded.count == 0) return -1;
    pending_keys.hold_after_first(decoded);
    return decoded.keys[0];
}

// Where a line typed at the terminal on stdin is echoed: stdout when it is
// that terminal, else the terminal itself (stdout is a file or a pipe).
int echo_fd()
{
    if (host::same_terminal(input_fd, STDOUT_FILENO)) return STDOUT_FILENO;
    const int access = fcntl(input_fd, F_GETFL) & O_ACCMODE;
    if (access == O_RDWR || access == O_WRONLY) return input_fd;
    // Opened once, for the rest of the process.
    static const int terminal = [] {
        const char *name = ttyname(input_fd);
        return name ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
    }();
    return terminal;
}

// The text of a bracketed paste, whose ESC [ 200 ~ has been read: the bytes
// up to ESC [ 201 ~, or to the end of the input.
std::string read_paste(TerminalBytes bytes)
{
    PastedText paste;
    for (int c; (c = bytes.next_byte(std::nullopt)) >= 0;)
        if (paste.take(static_cast<char>(c))) break;
    return paste.text();
}

// The keys of a line typed at the terminal on stdin, its pastes, its echo,
// and the screen it is shown on. The line is drawn again when the
// terminal's size changes and when the program comes back from a stop, as
// soon as that happens.
class TerminalLineKeys final : public LineKeys {
public:
    explicit TerminalLineKeys(int echo) : echo_(echo) {}
    int next_key() override
    {
        for (;;) {
            if (!pending_keys.empty()) return pending_keys.take();
            const unsigned events = terminal::take_events();
            if (events & terminal::redraw) return given_back;
            if (events & terminal::resized) return resized;
            if (stdin_unread.empty() && !terminal::wait_for_key(input_fd, -1)) return key_end_of_input;
            // A key waited for, or an event, or a signal: what came is read.
            const int key = read_key_from(input_fd, stdin_unread, host::clock().now(), true);
            if (key >= 0) return key;
        }
    }
    std::string pasted_text() override { return read_paste({input_fd, stdin_unread}); }
    void echo(const std::string &bytes) override { host::write_all(echo_, bytes.data(), bytes.size()); }
    LineScreen screen() override
    {
        LineScreen screen;
        winsize size{};
        if (ioctl(echo_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return screen;
        screen.columns = size.ws_col;
        screen.rows = size.ws_row;
        if (!cursor_reported) return screen;
        // Where the cursor is, asked of the terminal; keys typed meanwhile
        // are kept.
        static constexpr char ask[] = "\x1b[6n";
        host::write_all(echo_, ask, sizeof ask - 1);
        TerminalBytes bytes(input_fd, stdin_unread);
        const std::optional<int> column = read_cursor_column(bytes, host::clock().now() + cursor_report_wait);
        cursor_reported = column.has_value();
        screen.cursor_column = column.value_or(-1);
        return screen;
    }
    CharacterWidth widths() override
    {
        return host::utf8_character_locale() != static_cast<locale_t>(0) ? host::character_width : nullptr;
    }

private:
    int echo_;
};

// A line of a terminal that edits it itself (not the one the terminal
// module keeps), with its line end; refused once it grows beyond
// longest_line bytes. Nothing after the line end is read.
Typed cooked_line(std::string &bytes)
{
    std::string line;
    int c;
    while ((c = read_terminal_line_byte()) >= 0 && c != '\n') {
        if (line.size() == longest_line) return Typed::too_long;
        line.push_back(static_cast<char>(c));
    }
    if (c < 0 && line.empty()) return Typed::end_of_input;
    bytes += line + '\n';
    return Typed::read;
}

// The next line typed at the terminal on stdin, with its line end, edited
// as line_editor.h says and echoed there. The prompt in stdout goes out once
// the keys are raw. Nothing after the line end is read; a line that grows
// beyond longest_line bytes is refused at once.
Typed typed_line(std::string &bytes)
{
    const int echo = echo_fd();
    if (echo < 0 || !terminal::begin_line_keys(input_fd, echo)) {
        std::fflush(stdout);
        return cooked_line(bytes);
    }
    TerminalLineKeys keys(echo);
    std::string line;
    const Typed typed = type_line(keys, line);
    terminal::end_raw_keys();
    if (typed == Typed::too_long) host::write_all(echo, "\r\n", 2);
    if (typed == Typed::read) bytes += line + '\n';
    return typed;
}

// Standard input that is not a terminal: its bytes as they come, for the
// keys, the words and the lines. Its end is the end for good.
Typed piped_bytes(std::string &bytes)
{
    static bool ended = false;
    char chunk[4096];
    const ssize_t n = ended ? 0 : host::read_within(input_fd, chunk, sizeof chunk, std::nullopt);
    if (n <= 0) {
        ended = true;
        return Typed::end_of_input;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
    return Typed::read;
}

// The words and lines of standard input: typed at the terminal, or piped.
InputText &typed_input()
{
    static InputText input(typed_line);
    return input;
}
InputText &piped_input()
{
    static InputText input(piped_bytes);
    return input;
}

int read_terminal_key()
{
    // Echo goes off before the prompt waiting in stdout goes out, so a key
    // typed the moment the prompt shows is never echoed as type-ahead.
    const bool raw = terminal::begin_raw_keys(input_fd);
    std::fflush(stdout);
    if (!raw) return key_end_of_input;
    const int key = read_key_from(input_fd, stdin_unread, std::nullopt);
    terminal::end_raw_keys();
    return key;
}

}  // namespace

void clear_text_screen()
{
    if (isatty(STDOUT_FILENO) != 1) return;
    std::fflush(stdout);
    static const char clear[] = "\x1b[H\x1b[2J";
    host::write_all(STDOUT_FILENO, clear, sizeof clear - 1);
}

int read_key()
{
    if (!pending_keys.empty()) return pending_keys.take();
    if (stdin_is_terminal()) return read_terminal_key();
    // A program driving this one through pipes answers what it has seen:
    // the question goes out before its answer is waited for.
    std::fflush(stdout);
    return piped_input().take_byte();
}

int poll_key()
{
    if (!pending_keys.empty()) return read_key();
    if (!stdin_is_terminal()) return -1;
    return read_key_from(input_fd, stdin_unread, host::clock().now());
}

Typed read_word(std::string &word)
{
    if (stdin_is_terminal()) return typed_input().read_word(word);
    std::fflush(stdout);
    return piped_input().read_word(word);
}

Typed read_line(std::string &line)
{
    if (stdin_is_terminal()) return typed_input().read_line(line);
    std::fflush(stdout);
    return piped_input().read_line(line);
}

int poll_key_from(int fd, std::string &early)
{
    if (!pending_keys.empty()) return read_key();
    return read_key_from(fd, early, host::clock().now());
}

}  // namespace console
