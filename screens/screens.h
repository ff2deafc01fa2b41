// Information and option screens: help, the message log, setup, the
// character sheet and the network character view.
#pragma once

#include "game/game.h"

// help_screen.cpp
Screen showHelpScreen();
// message_log_screen.cpp
Screen showMessageLog();
// setup_screen.cpp
Screen showSetupScreen();
void pickNetworkId();
// character_info.cpp
Screen showCharacterInfo();
// network_view.cpp
Screen pickNetworkSlot();
Screen showNetworkCharacter();
