// Terminal key events as the console's key bytes: function and cursor keys
// become a 0 or 224 prefix and a code, typed characters their code page 437
// byte. Pure, so it can be checked without a terminal.
#pragma once

#include <array>
#include <cstdint>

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

// An escape sequence the terminal description does not know arrives as Esc
// followed at once by '[' or 'O'; true when `character` is its last byte.
bool endsEscapeSequence(char32_t introducer, char32_t character);
