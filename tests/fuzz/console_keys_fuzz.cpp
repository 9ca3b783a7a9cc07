// The console's key decoder over any bytes. The input is read as the
// terminal would deliver it: key after key, each as long as the decoder
// asks for more. Checks that every key is in range, that the decoder always
// makes progress once no more bytes can come, never asks for more than its
// longest sequence, and that a reader handing over the bytes one at a time
// gets the same keys as one with all of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/console.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

bool same(const console::DecodedKey &a, const console::DecodedKey &b)
{
    if (a.used != b.used || a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (a.keys[i] != b.keys[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::size_t at = 0;
    while (at < size) {
        const unsigned char *rest = data + at;
        const std::size_t left = size - at;
        const console::DecodedKey whole = console::decode_key(rest, left, false);
        check(whole.used >= 1 && whole.used <= left && whole.used <= console::longest_key_sequence);
        if (whole.count == 0) {
            // A terminal's reply, dropped: never a single byte.
            check(whole.used >= 2);
        } else if (whole.count == 1) {
            check(whole.keys[0] >= 0 && whole.keys[0] <= 0xFF);
            check(whole.used == 1);
        } else {
            check(whole.count == 2);
            check(whole.keys[0] == console::key_extended);
            const int code = whole.keys[1];
            check((code >= 0x100 && code <= 0x1FF) || code == console::key_delete || code == console::key_paste_begin ||
                  code == console::key_paste_end);
        }
        // A reader that hands over the bytes one at a time, for as long as
        // the decoder asks for more, gets the same answer as one with all of
        // them, never before the key's last byte, and has read at most two
        // bytes beyond it (a string cut short by the next sequence); by the
        // longest sequence the decoder has decided.
        std::size_t n = 1;
        console::DecodedKey partial = console::decode_key(rest, n, true);
        while (partial.used == 0 && n < left && n < console::longest_key_sequence)
            partial = console::decode_key(rest, ++n, true);
        check(partial.used != 0 || n == left);
        if (partial.used == 0) partial = console::decode_key(rest, n, false);  // no more bytes came
        check(same(partial, whole));
        check(n >= whole.used && n <= whole.used + 2);
        at += whole.used;
    }
    return 0;
}
