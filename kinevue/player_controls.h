// player_controls.h — the controls beside the picture that the build's host
// gives the player, other than its keys (player.h): natively none
// (no_player_controls.cpp); on a page its buttons and slider below the
// canvas (page_player_controls.cpp, with web/page.js).
#pragma once

#include "player.h"

namespace kinevue {

// The host's controls, or nullptr where it has none.
PlayerControls *host_controls();

}  // namespace kinevue
