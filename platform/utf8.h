// utf8.h — the one reading of UTF-8: which bytes make a character. Strict,
// as Unicode defines well-formed UTF-8: no overlong form, no surrogate
// (U+D800 to U+DFFF), nothing beyond U+10FFFF. Inline, so that the display
// modules, which link nothing of the host, read it too.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

struct Utf8Character {
    // Its bytes (1 for ASCII), or 0 when the bytes there make no character.
    std::size_t length = 0;
    char32_t code = 0;
    // With length 0: the bytes are all the start of a well-formed character
    // whose rest is beyond them (a reader of bytes as they come waits for it;
    // at the end of a text they make no character).
    bool cut_short = false;
};

// The character that `bytes` starts with.
inline Utf8Character read_utf8(std::string_view bytes)
{
    if (bytes.empty()) return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {1, lead, false};
    std::size_t length = 0;
    char32_t code = 0;
    // The second byte's range, narrower after some leads: the others'
    // continuation bytes are 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return {};  // a continuation byte, an overlong lead (C0, C1), or F5 and up
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return {0, 0, true};
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {};
        code = code << 6 | (next & 0x3F);
    }
    return {length, code, false};
}

}  // namespace host
