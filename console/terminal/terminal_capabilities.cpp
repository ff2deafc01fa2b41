/*
 * Reads a terminal's terminfo entries into TerminalCapabilities as plain texts and flags.
 * capabilityText and currentCapabilities work on whichever terminal is current, so one must be set
 * up before either is called; capabilitiesOf makes another type current just for the reading, then
 * puts the earlier one back.
 */
#include "console/terminal/terminal_capabilities.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "console/terminal/curses_wide.h"
// After curses: term.h's capability names are macros, so they stay here.
#include <term.h>

namespace {

// Above zero, because tigetflag answers -1 for a name that is no flag and 0 for a flag the
// terminal lacks.
bool flagCapability(const char* name) { return tigetflag(name) > 0; }

}  // namespace

std::string capabilityText(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text;
  for (const char* c = value; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      if (const char* close = std::strchr(c, '>')) {
        // The loop's own step then passes the '>', so "\033[K$<5>" comes out as "\033[K"; a "$<"
        // that is never closed is copied as it stands.
        c = close;
        continue;
      }
    }
    text.push_back(*c);
  }
  return text;
}

TerminalCapabilities currentCapabilities(bool lineFeedReturns) {
  TerminalCapabilities caps;
  caps.cursorAddress = capabilityText("cup");
  caps.column = capabilityText("hpa");
  caps.row = capabilityText("vpa");
  caps.right = capabilityText("cuf");
  caps.left = capabilityText("cub");
  caps.down = capabilityText("cud");
  caps.up = capabilityText("cuu");
  caps.right1 = capabilityText("cuf1");
  caps.left1 = capabilityText("cub1");
  caps.down1 = capabilityText("cud1");
  caps.up1 = capabilityText("cuu1");
  caps.carriageReturn = capabilityText("cr");
  caps.reset = capabilityText("sgr0");
  caps.bold = capabilityText("bold");
  caps.reverse = capabilityText("rev");
  caps.foreground = capabilityText("setaf");
  caps.background = capabilityText("setab");
  caps.lineArtOn = capabilityText("smacs");
  caps.lineArtOff = capabilityText("rmacs");
  caps.eraseLine = capabilityText("el");
  caps.clearScreen = capabilityText("clear");
  caps.wrapOff = capabilityText("rmam");
  caps.wrapOn = capabilityText("smam");
  caps.erasesInPenColour = flagCapability("bce");
  caps.autoMargins = flagCapability("am");
  caps.wrapsLate = flagCapability("xenl");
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
