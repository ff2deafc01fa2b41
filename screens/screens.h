// Information and option screens: help, setup, the character sheet and the
// network character view.
#pragma once

#include "game/game.h"

// help_screen.cpp
Screen showHelpScreen();
// setup_screen.cpp
Screen showSetupScreen();
void pickNetworkId();
// character_info.cpp
Screen showCharacterInfo();
// network_view.cpp
Screen pickNetworkSlot();
Screen showNetworkCharacter();
