// key_decoder.cpp — the bytes a terminal sends for a key, as the keys of the
// console (platform/console.h): the same decoding on every host.
#include "platform/console.h"
#include "platform/escape_sequences.h"

namespace console {

namespace {

// The code of the CSI sequence with these parameter bytes and final byte.
int csi_code(const unsigned char *params, std::size_t count, unsigned char final)
{
    if (final != '~' || count == 0 || count > 3) return 0x100 + final;
    int number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (params[i] < '0' || params[i] > '9') return 0x100 + final;
        number = number * 10 + (params[i] - '0');
    }
    switch (number) {
    case 1:
    case 7: return key_home;
    case 4:
    case 8: return key_end;
    case 3: return key_delete;
    case 200: return key_paste_begin;
    case 201: return key_paste_end;
    default: return 0x100 + final;
    }
}

DecodedKey extended(std::size_t used, int code) { return {used, 2, {key_extended, code}}; }

// `used` bytes of a terminal's reply: no key.
DecodedKey dropped(std::size_t used) { return {used, 0, {}}; }

// Whether the parameters are numbers only: digits and ';', as `fields`
// fields (any number when 0).
bool numbers_only(const unsigned char *params, std::size_t count, std::size_t fields = 0)
{
    std::size_t seen = 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (params[i] == ';') ++seen;
        else if (params[i] < '0' || params[i] > '9') return false;
    }
    return fields == 0 || seen == fields;
}

// Whether ESC [ params final is one of the replies the displays and the
// line editor ask for: the device attributes, the pixel size of the text
// area or of a cell, or where the cursor is.
bool is_reply(const unsigned char *params, std::size_t count, unsigned char final)
{
    if (final == 'c') return count > 0 && params[0] == '?' && numbers_only(params + 1, count - 1);
    if (final == 'R') return numbers_only(params, count, 2);
    if (final == 't') return count > 1 && (params[0] == '4' || params[0] == '6') && params[1] == ';' &&
                             numbers_only(params, count, 3);
    return false;
}

}  // namespace

DecodedKey decode_key(const unsigned char *bytes, std::size_t size, bool more_may_come)
{
    using Kind = EscapeSequence::Kind;
    const EscapeSequence sequence = read_escape_sequence(bytes, size, more_may_come);
    const std::size_t used = sequence.size;
    switch (sequence.kind) {
    case Kind::incomplete: return {};
    case Kind::byte: return {1, 1, {bytes[0]}};
    case Kind::escape: return {1, 1, {key_escape}};
    case Kind::csi:
        if (is_reply(bytes + 2, used - 3, bytes[used - 1])) return dropped(used);
        return extended(used, csi_code(bytes + 2, used - 3, bytes[used - 1]));
    case Kind::csi_cut:
        // Cut at the longest, its code is its last byte's.
        return extended(used, 0x100 + (used == longest_key_sequence ? bytes[used - 1] : '['));
    case Kind::ss3: return extended(used, 0x100 + (used == 3 ? bytes[2] : 'O'));
    case Kind::alt: return extended(2, 0x100 + bytes[1]);
    case Kind::string: return dropped(used);
    }
    return {};
}

}  // namespace console
