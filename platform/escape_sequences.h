// escape_sequences.h — the bytes a terminal sends, one sequence at a time:
// the one reading of the escape-sequence grammar, for the key decoder
// (decode_key() of console.h) and for the reader of a terminal's replies to
// the displays' questions (host/terminal_query.h). What a sequence means is
// theirs: a key, a reply, or typed bytes.
//
// At the start of the bytes, one of:
//   - a byte other than ESC;
//   - ESC alone: nothing follows it (and nothing more may come), or another
//     ESC does, which starts the next sequence;
//   - ESC [ parameters final: a control sequence (CSI). Its parameter and
//     intermediate bytes are 0x20-0x3F, its final byte 0x40-0x7E. Any
//     other byte (a control byte, ESC, DEL, a byte above 0x7F) cuts it
//     short before that byte, as does the end of the bytes; beyond
//     longest_key_sequence bytes (console.h) it is cut there;
//   - ESC O x: a key of the keypad's own sequences (SS3), or ESC O cut short;
//   - ESC _ ... ESC \ (or BEL): a string (APC), such as the kitty graphics
//     reply. An ESC that is not its end cuts it short before that ESC, and
//     so does the end of the bytes; beyond longest_key_sequence bytes it is
//     cut there. ESC _ with nothing of a string after it is ESC x;
//   - ESC x, any other byte x: a key with Alt.
// `more_may_come` is true while more bytes may still arrive (a reader
// waiting for the rest of a sequence): a sequence that the bytes end before
// its end is then `incomplete`, and nothing is taken. Once it is false, a
// sequence cut short by the end of the bytes is taken as it stands.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace console {

struct EscapeSequence {
    enum class Kind {
        incomplete,  // more bytes may make it: none are taken
        byte,        // a byte other than ESC
        escape,      // ESC alone
        csi,         // ESC [ parameters final
        csi_cut,     // ESC [ parameters, cut short, or cut at the longest
        ss3,         // ESC O x, or ESC O cut short (size 2)
        alt,         // ESC x
        string,      // ESC _ ... ESC \ or BEL, or cut short (end_mark 0)
    };
    Kind kind = Kind::incomplete;
    std::size_t size = 0;  // the bytes it takes
    // A string's end mark: 2 for ESC \, 1 for BEL, 0 when it was cut short.
    // Its contents are bytes 2 to size - end_mark.
    std::size_t end_mark = 0;
};

EscapeSequence read_escape_sequence(const unsigned char *bytes, std::size_t size, bool more_may_come);

// A control sequence's parameters as numbers, "63;1;4": digits and ';'
// only, each field of at most `most_digits` digits, an empty field 0 (as in
// any control sequence). Nothing on any other byte, or a longer field.
std::optional<std::vector<long>> csi_numbers(std::string_view params, int most_digits = 9);

}  // namespace console
