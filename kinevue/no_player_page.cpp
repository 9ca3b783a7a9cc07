// The player page's template where kinevue is built without emscripten:
// there is none, and --html is refused (html_page.h).
#include "html_page.h"

namespace kinevue {

const std::string_view player_page_template;

}  // namespace kinevue
