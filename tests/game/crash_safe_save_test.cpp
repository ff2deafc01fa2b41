#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "support/harness.h"

class CrashSafeSaveTest : public GameTest {};

// A process killed at any moment of a save leaves the complete old file or
// the complete new one, never a mix or a truncation.
TEST_F(CrashSafeSaveTest, AKillDuringSavingLeavesTheOldOrTheNewFile) {
  makeDefaultCharacter("Old");
  std::string error;
  ASSERT_TRUE(writeCharacterFile(error)) << error;
  const std::string oldText = characterText();
  makeDefaultCharacter("NewerAndLongerName");
  game.gold = 123456789;
  const std::string newText = characterText();

  std::mt19937 random(12345);
  int sawNew = 0;
  for (int round = 0; round < 150; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        makeDefaultCharacter(i % 2 ? "Old" : "NewerAndLongerName");
        if (i % 2 == 0) game.gold = 123456789;
        std::string ignored;
        writeCharacterFile(ignored);
      }
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::string text = scratch.read("SAVE/VELLMOR.DAT");
    ASSERT_TRUE(text == oldText || text == newText) << "round " << round << ": " << text;
    sawNew += text == newText;
  }
  EXPECT_GT(sawNew, 0);
}
