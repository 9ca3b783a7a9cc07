#include "platform/terminal_text.h"

#include <ostream>

namespace host {

std::string shown_on_terminal(std::string_view text)
{
    std::string shown;
    const auto escape = [&](unsigned char c) {
        const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                               static_cast<char>('0' + (c & 7))};
        shown.append(digits, sizeof digits);
    };
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            shown.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The length of the well-formed UTF-8 character that starts here, or
        // 0 when the byte starts none.
        std::size_t length = 0;
        if (c >= 0xC2 && c <= 0xDF && continuation(i + 1)) length = 2;
        else if (c == 0xE0 && continuation(i + 1, 0xA0) && continuation(i + 2)) length = 3;
        else if (c >= 0xE1 && c <= 0xEF && c != 0xED && continuation(i + 1) && continuation(i + 2)) length = 3;
        else if (c == 0xED && continuation(i + 1, 0x80, 0x9F) && continuation(i + 2)) length = 3;
        else if (c == 0xF0 && continuation(i + 1, 0x90) && continuation(i + 2) && continuation(i + 3)) length = 4;
        else if (c >= 0xF1 && c <= 0xF3 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3))
            length = 4;
        else if (c == 0xF4 && continuation(i + 1, 0x80, 0x8F) && continuation(i + 2) && continuation(i + 3))
            length = 4;
        if (length == 0) {
            // A byte of no character: C1 controls are escaped, the rest
            // (Latin-1 letters, say) is printable in some encoding.
            if (c <= 0x9F) {
                escape(c);
            } else {
                shown.push_back(static_cast<char>(c));
            }
            ++i;
        } else if (c == 0xC2 && byte(i + 1) <= 0x9F) {  // U+0080 to U+009F
            escape(c);
            escape(byte(i + 1));
            i += 2;
        } else {
            shown.append(text, i, length);
            i += length;
        }
    }
    return shown;
}

namespace {

// The slot of a stream's own words that says it leads to a terminal.
int terminal_slot()
{
    static const int slot = std::ios_base::xalloc();
    return slot;
}

}  // namespace

void mark_terminal(std::ostream &stream, bool terminal) { stream.iword(terminal_slot()) = terminal ? 1 : 0; }

std::ostream &operator<<(std::ostream &out, const Shown &name)
{
    if (out.iword(terminal_slot()) != 0) return out << shown_on_terminal(name.text);
    return out << name.text;
}

}  // namespace host
