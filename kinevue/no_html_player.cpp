// The player page's template where kinevue is built without emscripten:
// there is none, and --html is refused (html_export.h).
#include "html_export.h"

namespace kinevue {

const std::string_view html_player_template;

}  // namespace kinevue
