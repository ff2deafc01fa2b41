// Screens hand over by naming the next one; the screen loop at the top of the
// program runs it. Screen::None means "no hand-over: go on where you are".
#pragma once

#include "game/game_state.h"

enum class Screen {
  None,
  Zone,
  Town,
  Setup,
  ShopMenu,
  Help,
  CharacterInfo,
  Equipment,
  Inventory,
  MapLoading,
  NetworkCharacter,
  NetworkSlot,
  Potion,
  MessageLog,
  Quit,
};

// Where a finished screen hands back to: the town while inside one.
inline Screen mapScreen() { return game.inTown == 1 ? Screen::Town : Screen::Zone; }
