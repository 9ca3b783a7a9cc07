// escape_sequences.cpp — one sequence of a terminal's bytes.
#include "platform/escape_sequences.h"

namespace console {

namespace {

constexpr unsigned char esc = 0x1B;
constexpr unsigned char bel = 0x07;

using Kind = EscapeSequence::Kind;

EscapeSequence taken(Kind kind, std::size_t size, std::size_t end_mark = 0) { return {kind, size, end_mark}; }

// Scans from the byte after ESC [. The end of the bytes is tested before each read, so bytes[size]
// is never touched, and a sequence still open there is either left incomplete or cut, as
// more_may_come says.
EscapeSequence control_sequence(const unsigned char *bytes, std::size_t size, bool more_may_come)
{
    for (std::size_t i = 2; i < longest_key_sequence; ++i) {
        if (i == size) return more_may_come ? EscapeSequence{} : taken(Kind::csi_cut, size);
        if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return taken(Kind::csi, i + 1);
        // The byte that breaks the sequence is not counted: in ESC [ 1 ESC it stands at index 3,
        // so size is 3 and that ESC is left to start the next sequence.
        if (bytes[i] < 0x20 || bytes[i] > 0x3F) return taken(Kind::csi_cut, i);
    }
    return taken(Kind::csi_cut, longest_key_sequence);
}

EscapeSequence application_string(const unsigned char *bytes, std::size_t size, bool more_may_come)
{
    if (size == 2) return more_may_come ? EscapeSequence{} : taken(Kind::alt, 2);  // Alt+_
    // Nothing beyond the longest sequence is looked at.
    const std::size_t end = size < longest_key_sequence ? size : longest_key_sequence;
    for (std::size_t i = 2; i < longest_key_sequence; ++i) {
        if (i == size) return more_may_come ? EscapeSequence{} : taken(Kind::string, size);
        if (bytes[i] == bel) return taken(Kind::string, i + 1, 1);
        if (bytes[i] != esc) continue;
        // A last ESC may be the first half of ESC \, so it waits for its partner, but not once the
        // longest sequence is already there.
        if (i + 1 == size && more_may_come && size < longest_key_sequence) return {};
        if (i + 1 < end && bytes[i + 1] == '\\') return taken(Kind::string, i + 2, 2);
        // Any other ESC starts the next sequence; before it, nothing of a
        // string means the ESC _ was Alt+_.
        return i == 2 ? taken(Kind::alt, 2) : taken(Kind::string, i);
    }
    return taken(Kind::string, longest_key_sequence);
}

}  // namespace

std::optional<std::vector<long>> csi_numbers(std::string_view params, int most_digits)
{
    std::vector<long> values;
    long value = 0;
    int digits = 0;
    for (std::size_t i = 0;; ++i) {
        // The end of params closes a field as ';' does, so "4;" gives 4 and 0, and empty params
        // give a single 0.
        if (i == params.size() || params[i] == ';') {
            values.push_back(value);
            if (i == params.size()) return values;
            value = 0;
            digits = 0;
        } else if (params[i] >= '0' && params[i] <= '9') {
            // Leading zeros count as digits too. Checking before the multiplication keeps the
            // default nine digits at 999999999 or less, which fits a 32-bit long.
            if (++digits > most_digits) return std::nullopt;
            value = value * 10 + (params[i] - '0');
        } else {
            return std::nullopt;
        }
    }
}

EscapeSequence read_escape_sequence(const unsigned char *bytes, std::size_t size, bool more_may_come)
{
    if (size == 0) return {};
    if (bytes[0] != esc) return taken(Kind::byte, 1);
    if (size == 1) return more_may_come ? EscapeSequence{} : taken(Kind::escape, 1);
    switch (bytes[1]) {
    case esc: return taken(Kind::escape, 1);
    case '[': return control_sequence(bytes, size, more_may_come);
    case '_': return application_string(bytes, size, more_may_come);
    case 'O':
        if (size == 2) return more_may_come ? EscapeSequence{} : taken(Kind::ss3, 2);
        return taken(Kind::ss3, 3);
    default: return taken(Kind::alt, 2);
    }
}

}  // namespace console
