// Terminal key events as the console's key bytes: function and cursor keys
// become a 0 or 224 prefix and a code, typed characters their code page 437
// byte; what follows an Esc is read whole. Pure, so it can be checked without
// a terminal or a clock.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// What a wide curses read gives: a key code (KEY_UP, KEY_F(1), ...) or a
// typed character.
struct KeyEvent {
  bool isKeyCode = false;
  std::uint32_t value = 0;
};

struct KeyBytes {
  std::array<std::uint8_t, 2> bytes{};
  int count = 0;  // 0 when the key gives the game nothing
};

KeyBytes decodeKey(KeyEvent event);

// What the bytes after an Esc make, as far as they have been read.
enum class EscapeOutcome { needMore, key, dropped };
struct EscapeDecoding {
  EscapeOutcome outcome = EscapeOutcome::needMore;
  KeyBytes key;  // with EscapeOutcome::key
};

// `following` is what came after an Esc; `timedOut` says nothing more came
// within the Esc delay. An Esc alone is Esc; Esc and any byte but '[' or 'O'
// is an Alt combination, dropped; Esc '[' or 'O' starts a sequence that is
// read to its final byte and dropped whole unless it is a known key.
EscapeDecoding decodeEscape(std::u32string_view following, bool timedOut);
