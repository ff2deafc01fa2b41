/*
 * Filters the title, then wraps it in the first form that terminfo or, failing that, the TERM name
 * supports; the bytes are only returned, not sent.
 */
#include "console/terminal/window_title.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/terminal/curses_wide.h"
#include "console/terminal/terminal_capabilities.h"

namespace {

// Matched as prefixes, so "xterm-256color" counts as xterm.
constexpr std::string_view titledTerminals[] = {"xterm", "rxvt", "tmux", "screen"};

// tigetstr answers null for a capability the terminal lacks and -1 for a name that is not a string
// capability.
bool present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

bool hasTitleByName() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  for (std::string_view prefix : titledTerminals)
    if (std::string_view(term).starts_with(prefix)) return true;
  return false;
}

}  // namespace

std::string windowTitleSequence(const char* title) {
  std::string text;
  // Dropping control bytes keeps an ESC or BEL in the title from ending the sequence early;
  // `title` must not be null.
  for (const char* c = title; *c != '\0'; ++c)
    if (*c >= ' ' && *c <= '~') text.push_back(*c);

  const char* toStatusLine = tigetstr("tsl");
  const char* fromStatusLine = tigetstr("fsl");
  // A status line addressed by column is a real status line, not the title.
  if (tigetflag("hs") > 0 && present(toStatusLine) && present(fromStatusLine) &&
      std::strchr(toStatusLine, '%') == nullptr)
    return capabilityText("tsl") + text + capabilityText("fsl");
  // tigetflag gives -1 for a name that is not a boolean capability, hence the test for above zero.
  if (tigetflag("XT") > 0 || hasTitleByName()) return "\033]0;" + text + "\007";
  return {};
}
