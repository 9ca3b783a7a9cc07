// key_reader.h — keys read from a terminal's bytes as they come: how long
// the rest of a key's escape sequence is waited for, and the terminal's
// answer to where its cursor is. The reading is the host's (a descriptor,
// with deadlines); the waiting and the decoding (decode_key() of
// console.h) are the same for every terminal.
//
// USAGE
//   class Bytes final : public console::TerminalInput { ... };   // over a descriptor
//   const console::DecodedKey key = console::read_key(bytes, clock, std::nullopt, false);
//   write(terminal, "\x1b[6n");
//   const std::optional<int> column = console::read_cursor_column(bytes, clock.now() + 1s);
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"

namespace console {

// A terminal's bytes, as they come.
class TerminalInput {
public:
    // The next byte, waited for until `deadline` (nothing: as long as it
    // takes); -1 when none came by then, or the input ended.
    virtual int next_byte(std::optional<host::ClockTime> deadline) = 0;
    // Bytes read and not taken: they are the next to come, in this order.
    virtual void put_back(std::string_view bytes) = 0;

protected:
    ~TerminalInput() = default;
};

// How long each further byte of a key's escape sequence is waited for: a
// lone ESC that nothing follows within it is the Escape key.
constexpr std::chrono::milliseconds key_sequence_wait{50};
// How long each further byte of a paste's begin mark (ESC [ 2 0 0 ~) is
// waited for while a line is typed with pastes marked: a mark that a slow
// link splits is then still the mark, and the paste is not typed as keys.
constexpr std::chrono::milliseconds paste_mark_wait{1000};

// The next key: its first byte waited for until `first_deadline` (nothing:
// as long as it takes), then the rest of its sequence a byte at a time, as
// long as the decoder needs more and each byte comes within
// key_sequence_wait. While `pastes_marked` (a line is typed, pastes come
// marked), bytes that begin a paste's begin mark wait for its next byte up
// to paste_mark_wait; a later byte that does not go on with the mark is the
// next key's (so a lone ESC is still Escape, not Alt with the key after
// it). A terminal's reply is passed over and the key after it waited for as
// the first was. Bytes read beyond the key are put back. Count 0 when no
// key came.
DecodedKey read_key(TerminalInput &input, host::Clock &clock, std::optional<host::ClockTime> first_deadline,
                    bool pastes_marked);

// The terminal's report of where its cursor is, ESC [ row ; column R,
// which ESC [ 6 n asks for: the column (0 the first), waited for until
// `deadline`; nothing when it did not come. Every other byte read
// meanwhile (keys typed ahead) is put back, in order.
std::optional<int> read_cursor_column(TerminalInput &input, host::ClockTime deadline);

}  // namespace console
