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
            if (is_final_byte(bytes[i])) return extended(i + 1, csi_code(bytes + 2, i - 2, bytes[i]));
        }
        return extended(longest_key_sequence, 0x100 + bytes[longest_key_sequence - 1]);
    }
    if (first == 'O') {
        if (size == 2) return more_may_come ? need_more : extended(2, 0x100 + 'O');
        return extended(3, 0x100 + bytes[2]);
    }
    return extended(2, 0x100 + first);
}

}  // namespace console
