// Placeholder until the map loading screen lands.
#include "world/world.h"

Screen mapLoadingScreen() { return Screen::Zone; }
