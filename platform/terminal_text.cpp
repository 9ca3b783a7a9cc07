#include "platform/terminal_text.h"

#include <ostream>

#include "platform/utf8.h"

namespace host {

std::string shown_on_terminal(std::string_view text)
{
    std::string shown;
    const auto escape = [&](unsigned char c) {
        const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                               static_cast<char>('0' + (c & 7))};
        shown.append(digits, sizeof digits);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        const Utf8Character character = read_utf8(text.substr(i));
        if (character.length == 0) {
            // A byte of no character: C1 controls are escaped, the rest
            // (Latin-1 letters, say) is printable in some encoding.
            if (c <= 0x9F) {
                escape(c);
            } else {
                shown.push_back(static_cast<char>(c));
            }
            ++i;
        } else if (character.code >= 0x80 && character.code <= 0x9F) {  // U+0080 to U+009F
            escape(c);
            escape(static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            shown.append(text, i, character.length);
            i += character.length;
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
