// Placeholders until the real screens land; each is replaced by its own file.
#include "screens/screens.h"

Screen showHelpScreen() { return mapScreen(); }
Screen showSetupScreen() { return Screen::Zone; }
void pickNetworkId() {}
Screen showCharacterInfo() { return mapScreen(); }
Screen pickNetworkSlot() { return Screen::NetworkCharacter; }
Screen showNetworkCharacter() { return mapScreen(); }
