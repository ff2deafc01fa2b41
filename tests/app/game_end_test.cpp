// What a request to end the game from outside the screens keeps: nothing
// before the character exists or once it is dead, otherwise the character as
// a quit from the map would save it.
#include <csignal>
#include <filesystem>

#include "app/app.h"
#include "support/harness.h"

class GameEndTest : public GameTest {
 protected:
  GameEndTest() {
    prepareGameEnd();
    makeDefaultCharacter();
  }
  bool saved() const { return std::filesystem::exists(scratch.path() / "SAVE/VELLMOR.DAT"); }
};

TEST_F(GameEndTest, NothingIsSavedBeforeTheCharacterIsMadeOrOnceItIsDead) {
  EXPECT_EQ(leaveGame(SIGHUP), 128 + SIGHUP);
  EXPECT_FALSE(saved());
  EXPECT_EQ(consoleState().farewell, "The game ended before play began, so nothing was saved.");

  prepareGameEnd();
  noteCharacterMade();
  game.hp = 0;
  EXPECT_EQ(leaveGame(SIGTERM), 128 + SIGTERM);
  EXPECT_FALSE(saved());
}

TEST_F(GameEndTest, AGameLeftInATownIsSavedAtTheTownsEntrance) {
  noteCharacterMade();
  game.inTown = 1;
  game.townEntryX = 12;
  game.townEntryY = 6;
  game.posX = 42;
  game.posY = 20;
  EXPECT_EQ(leaveGame(SIGTERM), 128 + SIGTERM);
  EXPECT_NE(scratch.read("SAVE/VELLMOR.DAT").find("\r\n12\r\n6\r\n1\r\n1\r\n"), std::string::npos);
}

TEST_F(GameEndTest, AFailedSaveTellsWhyAndFailsALeaveThatWasNoSignal) {
  noteCharacterMade();
  scratch.write("SAVE", "a file where the folder should be");
  EXPECT_EQ(leaveGame(SIGHUP), 128 + SIGHUP);
  EXPECT_EQ(consoleState().farewell.rfind("The character was not saved: ", 0), 0u);
  prepareGameEnd();
  noteCharacterMade();
  EXPECT_EQ(leaveGame(0), 1);
  EXPECT_EQ(scratch.read("SAVE"), "a file where the folder should be");
}
