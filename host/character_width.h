// character_width.h — the columns a character takes on the user's
// terminal, as this system's C library reckons them (wcwidth) in the
// user's locale: what a terminal on this system that asks the same library
// (tmux, say) makes of it. Only for a locale whose character set is UTF-8:
// without one the programs take the terminal for one that shows no UTF-8.
// Inline, so that the terminal display module, which links nothing of the
// host, reckons as the console does.
#pragma once

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <wchar.h>

namespace host {

// The character type of the user's locale (LC_ALL, LC_CTYPE, LANG) when its
// character set is UTF-8; (locale_t)0 when it is not.
inline locale_t utf8_character_locale()
{
    static const locale_t locale = [] {
        const locale_t users = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (users == static_cast<locale_t>(0)) return users;
        const char *codeset = nl_langinfo_l(CODESET, users);
        if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return users;
        freelocale(users);
        return static_cast<locale_t>(0);
    }();
    return locale;
}

// The columns `code` takes: 0 for a mark that combines with the character
// before it, -1 for one the library has no width for. Only with a UTF-8
// locale (utf8_character_locale()).
inline int character_width(char32_t code)
{
    const locale_t before = uselocale(utf8_character_locale());
    const int columns = wcwidth(static_cast<wchar_t>(code));
    uselocale(before);
    return columns;
}

}  // namespace host
