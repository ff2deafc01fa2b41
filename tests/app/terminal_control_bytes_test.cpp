// The game in a real terminal with hostile text in its files: escape
// sequences, control bytes and printf conversions in the logo, a zone map and
// the character's name are shown as code page 437 glyphs, and not one of them
// reaches the terminal as a control.
#include <sys/wait.h>

#include "support/harness.h"
#include "support/pty_session.h"
#include "support/world_files.h"

namespace {

// Clear the screen, set the window title, ring, back up, shift out, a C1
// control sequence introducer, and conversions that would read or write memory.
const std::string hostileText = "\x1b[2J\x1b]0;EVIL\x07\x08\x0e\x9b%s%n%x";
const std::string hostileName = "\x1b]2;X\x07\x1b[2J\x0e\x9b%n%s";  // 16 bytes

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class TerminalControlBytesTest : public GameTest {
 protected:
  TerminalControlBytesTest() {
    scratch.write("kelvaran.lgo", hostileText + "\nan ordinary line\n");
    ZoneFile zone;
    zone.rows[2] = hostileText + std::string(78 - hostileText.size(), '.');
    writeZone(scratch, 1, zone);
    scratch.write("SAVE/VELLMOR.DAT", testCharacterFile({{1, hostileName}, {19, "1"}}));
  }
};

TEST_F(TerminalControlBytesTest, TheyAreShownAsGlyphsAndNeverSentAsControls) {
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  const TerminalScreen& screen = game.screen();
  const std::string shownText = cp437Text(hostileText);
  const std::string shownName = cp437Text(hostileName);
  ASSERT_EQ(shownText, "←[2J←]0;EVIL•◘♫¢%s%n%x");

  EXPECT_TRUE(game.waitUntilSettled([&](const TerminalScreen& shown) {
    return shown.rowText(1, 1, static_cast<int>(hostileText.size())) == shownText &&
           shown.contains("Press any key to continue");
  })) << screen.dump();
  EXPECT_EQ(screen.cell(1, 1).foreground, xtermColour(9));
  EXPECT_EQ(screen.rowText(2, 1, 16), "an ordinary line");

  game.send("x");
  EXPECT_TRUE(game.waitUntilSettled([&](const TerminalScreen& shown) {
    return mapShown(shown) &&
           shown.rowText(3, 1, static_cast<int>(hostileText.size())) == shownText &&
           shown.rowText(10, 37, 16) == shownName;
  })) << screen.dump();

  game.send("c");
  EXPECT_TRUE(game.waitUntilSettled([&](const TerminalScreen& shown) {
    return shown.rowText(4, 4, 29) == "│Name : " + shownName + "    │";
  })) << screen.dump();
  game.send("x");
  ASSERT_TRUE(game.waitUntil(mapShown)) << screen.dump();
  game.send("q");
  ASSERT_TRUE(game.waitForExit()) << screen.dump();
  EXPECT_TRUE(WIFEXITED(game.waitStatus()) && WEXITSTATUS(game.waitStatus()) == 0)
      << game.waitStatus();
  EXPECT_EQ(scratch.read("SAVE/VELLMOR.DAT").substr(0, hostileName.size() + 2),
            hostileName + "\r\n");

  // The one title is the game's own; every clear is the one curses sends.
  EXPECT_EQ(screen.titles(), std::vector<std::string>{"Brindlewick Annals"});
  const std::string& output = game.output();
  EXPECT_EQ(occurrences(output, "\x1b[2J"), occurrences(output, "\x1b[H\x1b[2J"));
  for (const std::string& forbidden :
       {std::string("\x1b]0;EVIL"), std::string("\x1b]2;X"), std::string("\x0e"),
        std::string("\x07\x08"), std::string("\x9b%")})
    EXPECT_EQ(output.find(forbidden), std::string::npos)
        << "the terminal received the bytes of the files";
  EXPECT_TRUE(screen.oddities().empty()) << screen.oddities().front();
}

}  // namespace
