// key_reader.cpp — a terminal's keys and its cursor report, read as the
// bytes come.
#include "platform/key_reader.h"

#include <string>

#include "platform/escape_sequences.h"

namespace console {

namespace {

// Whether bytes [0, size) are a paste's begin mark, or its start.
bool paste_mark_so_far(const unsigned char *bytes, std::size_t size)
{
    static constexpr std::string_view mark = "\x1b[200~";
    return size <= mark.size() && std::string_view(reinterpret_cast<const char *>(bytes), size) == mark.substr(0, size);
}

// The column (0 the first) of a cursor report's parameters: a row and a
// column, each of at most four digits and not 0.
std::optional<int> reported_column(std::string_view params)
{
    const auto numbers = csi_numbers(params, 4);
    if (!numbers || numbers->size() != 2 || (*numbers)[0] == 0 || (*numbers)[1] == 0) return std::nullopt;
    return static_cast<int>((*numbers)[1]) - 1;
}

}  // namespace

DecodedKey read_key(TerminalInput &input, host::Clock &clock, std::optional<host::ClockTime> first_deadline,
                    bool pastes_marked)
{
    for (;;) {
        const int first = input.next_byte(first_deadline);
        if (first < 0) return {};
        unsigned char bytes[longest_key_sequence] = {static_cast<unsigned char>(first)};
        std::size_t size = 1;
        DecodedKey decoded = decode_key(bytes, size, true);
        while (decoded.used == 0) {
            // The decoder decides by its longest sequence; never read past it.
            int next = -1;
            if (size < longest_key_sequence) {
                const host::ClockTime since = clock.now();
                next = input.next_byte(since + key_sequence_wait);
                if (next < 0 && pastes_marked && paste_mark_so_far(bytes, size)) {
                    // A paste's begin mark that a slow link split: only the
                    // mark's own next byte is waited for longer. Any other
                    // byte is the next key, and these bytes are taken as
                    // they stood when the usual wait ran out.
                    const int late = input.next_byte(since + paste_mark_wait);
                    bytes[size] = static_cast<unsigned char>(late);
                    if (late >= 0 && paste_mark_so_far(bytes, size + 1)) {
                        next = late;
                    } else if (late >= 0) {
                        input.put_back(std::string_view(reinterpret_cast<const char *>(bytes + size), 1));
                    }
                }
            }
            if (next < 0) {
                decoded = decode_key(bytes, size, false);
            } else {
                bytes[size++] = static_cast<unsigned char>(next);
                decoded = decode_key(bytes, size, true);
            }
        }
        input.put_back(std::string_view(reinterpret_cast<const char *>(bytes + decoded.used), size - decoded.used));
        if (decoded.count > 0) return decoded;
    }
}

std::optional<int> read_cursor_column(TerminalInput &input, host::ClockTime deadline)
{
    using Kind = EscapeSequence::Kind;
    std::string read;        // the bytes read so far
    std::size_t looked = 0;  // those before this are no report
    std::optional<int> column;
    for (int byte; !column && (byte = input.next_byte(deadline)) >= 0;) {
        read.push_back(static_cast<char>(byte));
        while (looked < read.size()) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(read.data()) + looked;
            const EscapeSequence sequence = read_escape_sequence(bytes, read.size() - looked, true);
            if (sequence.kind == Kind::incomplete) break;
            if (sequence.kind == Kind::csi && bytes[sequence.size - 1] == 'R') {
                column = reported_column(std::string_view(read).substr(looked + 2, sequence.size - 3));
                if (column) {
                    read.erase(looked, sequence.size);
                    break;
                }
            }
            looked += sequence.size;
        }
    }
    input.put_back(read);
    return column;
}

}  // namespace console
