// key_decoder.cpp — the bytes a terminal sends for a key, as the keys of the
// console (platform/console.h): the same decoding on every host.
#include "platform/console.h"

namespace console {

namespace {

bool is_final_byte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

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

// Whether ESC [ params final is one of the replies the displays ask for:
// the device attributes, or the pixel size of the text area or of a cell.
bool is_reply(const unsigned char *params, std::size_t count, unsigned char final)
{
    if (final == 'c') return count > 0 && params[0] == '?' && numbers_only(params + 1, count - 1);
    if (final == 't') return count > 1 && (params[0] == '4' || params[0] == '6') && params[1] == ';' &&
                             numbers_only(params, count, 3);
    return false;
}

// ESC _ and what follows, up to ESC \ or BEL: a string that a terminal
// sends (the kitty graphics reply), never a key.
DecodedKey application_string(const unsigned char *bytes, std::size_t size, bool more_may_come)
{
    constexpr DecodedKey need_more{};
    if (size == 2) return more_may_come ? need_more : extended(2, 0x100 + '_');  // Alt+_
    // Nothing beyond the longest sequence is looked at.
    const std::size_t end = size < longest_key_sequence ? size : longest_key_sequence;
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
            if (is_reply(bytes + 2, i - 2, bytes[i])) return dropped(i + 1);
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

}  // namespace console
