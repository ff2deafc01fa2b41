// The keys the zone and the town screen share: the walking keys and the
// panels both open. Keys of one map screen alone are in its own file.
#include "world/world.h"

namespace {

std::optional<StepDirection> stepDirectionOfKey(KeyCode key) {
  switch (key) {
    case 'W':
    case 'w':
    case keyUp: return StepDirection::north;
    case 'S':
    case 's':
    case keyDown: return StepDirection::south;
    case 'A':
    case 'a':
    case keyLeft: return StepDirection::west;
    case 'D':
    case 'd':
    case keyRight: return StepDirection::east;
    default: return std::nullopt;
  }
}

Screen panelOfKey(KeyCode key) {
  switch (key) {
    case 'C':
    case 'c': return Screen::CharacterInfo;
    case 'E':
    case 'e': return Screen::Equipment;
    case 'I':
    case 'i': return Screen::Inventory;
    case 'U':
    case 'u': return Screen::Potion;
    default: return Screen::None;
  }
}

}  // namespace

std::optional<Screen> handleMapKey(KeyCode key, void (*step)(StepDirection)) {
  if (const std::optional<StepDirection> direction = stepDirectionOfKey(key)) {
    step(*direction);
    return afterStep();
  }
  if (const Screen panel = panelOfKey(key); panel != Screen::None) return panel;
  return std::nullopt;
}
