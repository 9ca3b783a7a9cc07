// no_player_controls.cpp — the controls natively (player_controls.h): the
// window and the terminal have only their keys.
#include "player_controls.h"

kinevue::PlayerControls *kinevue::host_controls() { return nullptr; }
