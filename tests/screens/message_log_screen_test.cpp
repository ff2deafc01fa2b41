/*
 * Follows messages from being logged to being paged through on screen. The first tests check what
 * the log stores: its length limit, the stripped leading blanks, and that a message flashed by an
 * action is stored as it was shown. The others fill the log, open the screen with scripted keys
 * and read back the rows. The scrolling test records every screen drawn, because a single run
 * passes through many pages.
 */
#include "combat/combat.h"
#include "items/items.h"
#include "screen_test_support.h"
#include "screens/screens.h"
#include "support/harness.h"

class MessageLogTest : public GameTest {
 protected:
  void logNumbered(int count) {
    for (int i = 1; i <= count; ++i) logMessage(formatText("message %d", i));
  }
};

TEST_F(MessageLogTest, KeepsTheLastHundredWithoutTheirLeadingBlanks) {
  for (int i = 1; i <= 105; ++i) logMessage(formatText("  message %d", i));
  // A message of blanks alone is not stored. If it were, it would be the last entry and would push
  // out message 6, the oldest of the hundred left from 105.
  logMessage("   ");
  ASSERT_EQ(game.messageLog.size(), messageLogLength);
  EXPECT_EQ(game.messageLog.front(), "message 6");
  EXPECT_EQ(game.messageLog.back(), "message 105");
}

// The message as the player saw it, read from the screen row it was shown on.
TEST_F(MessageLogTest, FlashedMessagesAreLoggedAsShown) {
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so each action sets up its own
    // state through the global game.
    void (*action)();
    int row;
  } cases[] = {
      {"no health potion", [] { drinkHealthPotion(); }, 8},
      {"a mana potion",
       [] {
         game.manaPotions = 1;
         drinkManaPotion();
       },
       8},
      {"no gold",
       [] {
         game.gold = 0;
         game.shopKind = shopArmor;
         game.shopChoice = 3;
         buyChosenItem();
       },
       8},
      {"nothing to sell",
       [] {
         game.shopKind = shopWeapon;
         game.weaponItem = 0;
         sellEquippedItem();
       },
       9},
  };
  for (const Case& c : cases) {
    // The actions change potions, gold and equipment, so each case starts from a new character and
    // an empty log, which also makes the expected count exactly one.
    makeDefaultCharacter();
    game.messageLog.clear();
    setColor(15);
    clearScreen();
    keys({"x"});
    run(c.action);
    ASSERT_EQ(game.messageLog.size(), 1u) << c.name;
    // The log drops the two leading blanks that the screen shows, so they are put back before
    // comparing.
    EXPECT_EQ("  " + game.messageLog.back(), trimmedRow(c.row)) << c.name;
  }
}

TEST_F(MessageLogTest, ShowsTheMessagesNewestLastUnderTheMenuFrame) {
  game.zone.name = "Gloamfen";
  logMessage("first");
  logMessage("second");
  logMessage("third");
  ASSERT_EQ(run([] { showMessageLog(); }).outcome, Outcome::ScriptUsedUp);
  EXPECT_EQ(rowText(0, 1, 20), " Quenmarl Ashreach! ");
  EXPECT_EQ(trimmedRow(1), "  Message Log:");
  expectAttr(1, 1, 13, 31);
  EXPECT_EQ(rowText(24, 1, 22), "Current Zone: Gloamfen");
  const std::string lines[] = {"  first", "  second", "  third"};
  for (int row = 2; row <= 23; ++row) {
    const bool listed = row >= 3 && row <= 5;
    EXPECT_EQ(trimmedRow(row), listed ? lines[row - 3] : "") << "row " << row;
    // The expected text starts at column 0 but the colour check at column 1, hence one cell less.
    if (listed) expectAttr(1, row, lines[row - 3].size() - 1, 15);
  }
}

TEST_F(MessageLogTest, AnEmptyLogSaysSo) {
  run([] { showMessageLog(); });
  EXPECT_EQ(trimmedRow(3), "  No messages yet.");
  EXPECT_EQ(trimmedRow(4), "");
}

TEST_F(MessageLogTest, EscOrQClearsAndHandsBackToTheMapScreen) {
  logMessage("first");
  for (const char* key : {"\x1b", "q", "Q"}) {
    for (auto [inTown, next] : {std::pair{0, Screen::Zone}, {1, Screen::Town}}) {
      game.inTown = inTown;
      // Two keys are queued for each visit: the first must not leave the screen, the second must.
      // An even count of keys read shows that both were used.
      keys({"x", key});
      Screen handedTo = Screen::None;
      ASSERT_EQ(run([&] { handedTo = showMessageLog(); }).outcome, Outcome::Returned);
      EXPECT_EQ(handedTo, next);
      EXPECT_EQ(backend.keysRead() % 2, 0u);  // "x" only redrew
      for (int row = 0; row < screenHeight; ++row) EXPECT_EQ(trimmedRow(row), "") << "row " << row;
    }
  }
}

// Each case: the key, then the first message on the page it leaves.
TEST_F(MessageLogTest, ArrowsAndPageKeysScrollWithinTheLog) {
  // A page holds 20 messages, in rows 3 to 22, so with 57 the last page starts at 38, which is
  // also where the screen opens.
  logNumbered(57);
  // Arrows move by one and page keys by 20, held between 1 and 38. From 38, two pages up give 18
  // and then 1, not -2; two pages down give 21 and then 38, not 41.
  const std::pair<std::string, int> steps[] = {
      {keyUpPress, 37},
      {keyDownPress, 38},
      {keyDownPress, 38},
      {extendedKey(73), 18},
      {extendedKey(73), 1},
      {keyUpPress, 1},
      {extendedKey(81), 21},
      {extendedKey(81), 38},
      {"x", 38},
      {extendedKey(73, false), 18},
      {keyLeftPress, 18},
  };
  ScreenRecorder seen(backend);
  for (const auto& step : steps) keys({step.first});
  run([] { showMessageLog(); });
  // One screen is drawn before the first key and one after each key, even when the key changes
  // nothing, so screen i + 1 belongs to step i.
  ASSERT_EQ(seen.size(), std::size(steps) + 1);
  auto expectPage = [&](std::size_t index, int first) {
    std::string heading = formatText("  Message Log: %d-%d of 57", first, first + 19);
    // One cell past the heading is read and must be blank, so leftovers of a longer heading would
    // be noticed.
    EXPECT_EQ(seen.row(index, 1, 0, static_cast<int>(heading.size()) + 1), heading + " ")
        << "key " << index;
    EXPECT_EQ(seen.row(index, 3, 0, 12), formatText("  message %-2d", first)) << "key " << index;
    EXPECT_EQ(seen.row(index, 22, 0, 12), formatText("  message %-2d", first + 19))
        << "key " << index;
  };
  expectPage(0, 38);
  for (std::size_t i = 0; i < std::size(steps); ++i) expectPage(i + 1, steps[i].second);
}
