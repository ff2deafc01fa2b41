#include "console/terminal/terminal_capabilities.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "console/terminal/curses_wide.h"
// After curses: term.h's capability names are macros, so they stay here.
#include <term.h>

namespace {

// A string capability without the padding marks ("$<5>") that only the
// curses output routine understands; empty when the terminal lacks it.
std::string withoutPadding(const char* value) {
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text;
  for (const char* c = value; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      if (const char* close = std::strchr(c, '>')) {
        c = close;
        continue;
      }
    }
    text.push_back(*c);
  }
  return text;
}

}  // namespace

std::string capabilityText(const char* name) { return withoutPadding(tigetstr(name)); }

// Through term.h's own names for the fields of the terminal's description:
// asking tigetstr by name searches the whole list of names for each one.
TerminalCapabilities currentCapabilities(bool lineFeedReturns) {
  TerminalCapabilities caps;
  caps.cursorAddress = withoutPadding(cursor_address);
  caps.column = withoutPadding(column_address);
  caps.row = withoutPadding(row_address);
  caps.right = withoutPadding(parm_right_cursor);
  caps.left = withoutPadding(parm_left_cursor);
  caps.down = withoutPadding(parm_down_cursor);
  caps.up = withoutPadding(parm_up_cursor);
  caps.right1 = withoutPadding(cursor_right);
  caps.left1 = withoutPadding(cursor_left);
  caps.down1 = withoutPadding(cursor_down);
  caps.up1 = withoutPadding(cursor_up);
  caps.carriageReturn = withoutPadding(carriage_return);
  caps.reset = withoutPadding(exit_attribute_mode);
  caps.bold = withoutPadding(enter_bold_mode);
  caps.reverse = withoutPadding(enter_reverse_mode);
  caps.foreground = withoutPadding(set_a_foreground);
  caps.background = withoutPadding(set_a_background);
  caps.lineArtOn = withoutPadding(enter_alt_charset_mode);
  caps.lineArtOff = withoutPadding(exit_alt_charset_mode);
  caps.eraseLine = withoutPadding(clr_eol);
  caps.eraseChars = withoutPadding(erase_chars);
  caps.home = withoutPadding(cursor_home);
  caps.eraseBelow = withoutPadding(clr_eos);
  caps.clearScreen = withoutPadding(clear_screen);
  caps.wrapOff = withoutPadding(exit_am_mode);
  caps.wrapOn = withoutPadding(enter_am_mode);
  caps.erasesInPenColour = back_color_erase > 0;
  caps.autoMargins = auto_right_margin > 0;
  caps.wrapsLate = eat_newline_glitch > 0;
  caps.lineFeedReturns = lineFeedReturns;
  return caps;
}

bool capabilitiesOf(const char* terminalType, TerminalCapabilities& capabilities) {
  TERMINAL* const previous = cur_term;
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (quiet < 0) return false;
  int status = 0;
  const bool known = setupterm(terminalType, quiet, &status) == OK;
  if (known) {
    // Read before del_curterm frees the description; the texts are copies, so they outlive it. No
    // tty is involved, hence false.
    capabilities = currentCapabilities(false);
    del_curterm(cur_term);
  }
  set_curterm(previous);
  close(quiet);
  return known;
}
