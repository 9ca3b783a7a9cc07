#include "keys.h"

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/line_editor.h"

namespace {

// page.js queues each key pressed as its bytes; one key at a time is taken.
EM_JS(int, take_key_bytes, (std::uint8_t *bytes, int capacity), { return page.takeKey(bytes, capacity); });
EM_ASYNC_JS(void, wait_for_key_bytes, (int timeout_ms), { await page.waitForKey(timeout_ms); });

// Bytes of keys taken from the page and not yet decoded, and the code of
// an extended key still to be handed out (-1: none); a key is at most two
// codes. Plain containers: a deque was a fifth of the WebAssembly of the
// viewer's player page.
std::vector<std::uint8_t> bytes_left;
int code_left = -1;

bool take_typed_bytes()
{
    std::uint8_t bytes[16];
    const int size = take_key_bytes(bytes, sizeof bytes);
    bytes_left.insert(bytes_left.end(), bytes, bytes + size);
    return size > 0;
}

// The first key of the bytes left, or -1 when they made none (a string
// such as a terminal's reply, which the decoder drops). A key's bytes
// arrive together, so what is there is all there will be of it: a lone ESC
// is the Escape key at once.
int decode_next()
{
    unsigned char bytes[console::longest_key_sequence];
    std::size_t size = 0;
    while (size < sizeof bytes && size < bytes_left.size()) {
        bytes[size] = bytes_left[size];
        ++size;
    }
    const console::DecodedKey key = console::decode_key(bytes, size, false);
    bytes_left.erase(bytes_left.begin(), bytes_left.begin() + static_cast<std::ptrdiff_t>(key.used));
    if (key.count == 0) return -1;
    if (key.count > 1) code_left = key.keys[1];
    return key.keys[0];
}

int next_left()
{
    const int key = code_left;
    code_left = -1;
    return key;
}

}  // namespace

namespace web {

int wait_key()
{
    if (code_left != -1) return next_left();
    for (;;) {
        while (bytes_left.empty() && !take_typed_bytes()) wait_for_key_bytes(-1);
        if (const int key = decode_next(); key != -1) return key;
    }
}

void wait_for_key(int timeout_ms)
{
    if (code_left == -1 && bytes_left.empty()) wait_for_key_bytes(timeout_ms);
}

std::string read_paste()
{
    console::PastedText paste;
    for (;;) {
        while (bytes_left.empty() && !take_typed_bytes()) wait_for_key_bytes(-1);
        const char byte = static_cast<char>(bytes_left.front());
        bytes_left.erase(bytes_left.begin());
        if (paste.take(byte)) return paste.text();
    }
}

int poll_key()
{
    if (code_left != -1) return next_left();
    for (;;) {
        if (bytes_left.empty() && !take_typed_bytes()) return -1;
        if (const int key = decode_next(); key != -1) return key;
    }
}

}  // namespace web
