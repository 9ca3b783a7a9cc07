// user_locale.cpp — the user's character set (platform/file_io.h), asked of
// the C library.
#include "platform/file_io.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace host {

bool locale_is_utf8()
{
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    if (!std::setlocale(LC_CTYPE, "")) return false;
    const char *codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

}  // namespace host
