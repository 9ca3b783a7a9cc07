// user_locale.h — what the user's locale says of the characters a terminal shows.
#pragma once

namespace host {

// Whether the locale's character set, as the user set it (LC_ALL,
// LC_CTYPE, LANG), is UTF-8. The program's own locale is left as it was.
bool locale_is_utf8();

}  // namespace host
