// The keys the game reads, as the console delivers them. A typed key is one
// byte; a function or cursor key is a prefix byte and a second code (the PC
// keyboard's scan code), which readKey gives as 256 + that code. Key scripts,
// the backend's decoding and the screens all spell keys through this table.
#pragma once

#include <cstdint>

using KeyCode = int;

// The byte before the second code: 0 for F1-F10, 224 for the grey keys.
constexpr std::uint8_t functionKeyPrefix = 0;
constexpr std::uint8_t greyKeyPrefix = 224;

constexpr bool isKeyPrefix(std::uint8_t byte) {
  return byte == functionKeyPrefix || byte == greyKeyPrefix;
}

struct ExtendedKey {
  std::uint8_t prefix;
  std::uint8_t code;
};

namespace extended {

// F1-F12.
constexpr ExtendedKey function(int number) {
  return number <= 10 ? ExtendedKey{functionKeyPrefix, static_cast<std::uint8_t>(58 + number)}
                      : ExtendedKey{greyKeyPrefix, static_cast<std::uint8_t>(122 + number)};
}
constexpr ExtendedKey home{greyKeyPrefix, 71};
constexpr ExtendedKey up{greyKeyPrefix, 72};
constexpr ExtendedKey pageUp{greyKeyPrefix, 73};
constexpr ExtendedKey left{greyKeyPrefix, 75};
constexpr ExtendedKey right{greyKeyPrefix, 77};
constexpr ExtendedKey end{greyKeyPrefix, 79};
constexpr ExtendedKey down{greyKeyPrefix, 80};
constexpr ExtendedKey pageDown{greyKeyPrefix, 81};
constexpr ExtendedKey insert{greyKeyPrefix, 82};
constexpr ExtendedKey del{greyKeyPrefix, 83};

}  // namespace extended

// What readKey gives for an extended key.
constexpr KeyCode keyCodeOf(ExtendedKey key) { return 256 + key.code; }

constexpr KeyCode keyF1 = keyCodeOf(extended::function(1));
constexpr KeyCode keyF2 = keyCodeOf(extended::function(2));
constexpr KeyCode keyF3 = keyCodeOf(extended::function(3));
constexpr KeyCode keyF4 = keyCodeOf(extended::function(4));
constexpr KeyCode keyUp = keyCodeOf(extended::up);
constexpr KeyCode keyLeft = keyCodeOf(extended::left);
constexpr KeyCode keyRight = keyCodeOf(extended::right);
constexpr KeyCode keyDown = keyCodeOf(extended::down);
constexpr KeyCode keyPageUp = keyCodeOf(extended::pageUp);
constexpr KeyCode keyPageDown = keyCodeOf(extended::pageDown);

// Typed keys without a glyph.
constexpr KeyCode keyBackspace = 8;
constexpr KeyCode keyEnter = 13;
constexpr KeyCode keyCtrlP = 16;
constexpr KeyCode keyEscape = 27;
constexpr KeyCode keyRubout = 127;  // what many terminals send for Backspace
