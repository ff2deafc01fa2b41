// The encounter: the FIGHT! banner, then the fight screen against one freshly
// generated opponent until it dies, the player flees or the player dies.
#include <algorithm>
#include <string_view>

#include "combat/combat.h"
#include "console/console.h"
#include "items/items.h"

const std::array<const char*, 9> monsterAdjectives = {"a small",  "a large",  "a monstrous",
                                                      "a savage", "a deadly", "a voracious",
                                                      "an angry", "a rabid",  "a chaos"};
const std::array<const char*, 9> monsterNouns = {
    "ozu", "wolf", "spider", "bunny", "cactaur", "vulture", "metal slime", "bear", "dragon"};

namespace {

// Every fight is against the same creature: "a savage" "bunny".
constexpr int opponentAdjective = 3;
constexpr int opponentNoun = 3;

// The banner, one line per row from row 6 down: "Bn" is n blocks, "Sn" n blanks.
constexpr int bannerWidth = 64;
constexpr int bannerColumn = 8;
constexpr int bannerTopRow = 6;
constexpr std::array<std::string_view, 12> bannerRuns = {
    "B10 S3 B2 S7 B6 S6 B2 S8 B2 S2 B12 S2 B2",
    "B10 S3 B2 S5 B10 S4 B2 S8 B2 S2 B12 S2 B2",
    "B3 S10 B2 S4 B3 S6 B3 S3 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S3 B3 S13 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S3 B2 S14 B2 S8 B2 S7 B2 S7 B2",
    "B9 S4 B2 S2 B3 S14 B12 S7 B2 S7 B2",
    "B9 S4 B2 S2 B3 S6 B6 S2 B12 S7 B2 S7 B2",
    "B3 S10 B2 S3 B2 S10 B2 S2 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S3 B3 S8 B3 S2 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S4 B3 S6 B3 S3 B2 S8 B2 S7 B2 S9",
    "B3 S10 B2 S5 B10 S4 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S7 B6 S6 B2 S8 B2 S7 B2 S7 B2",
};

using BannerLine = std::array<char, bannerWidth>;

// Spells out one line of runs; a line that does not fill exactly 64 cells
// fails to compile.
constexpr BannerLine expandRuns(std::string_view runs) {
  BannerLine line{};
  std::size_t filled = 0;
  std::size_t at = 0;
  while (at < runs.size()) {
    if (runs[at] == ' ') {
      ++at;
      continue;
    }
    const char kind = runs[at++];
    if (kind != 'B' && kind != 'S') throw "a run is B or S";
    std::size_t count = 0;
    while (at < runs.size() && runs[at] >= '0' && runs[at] <= '9')
      count = count * 10 + static_cast<std::size_t>(runs[at++] - '0');
    if (filled + count > line.size()) throw "banner line too long";
    for (std::size_t i = 0; i < count; ++i) line[filled++] = kind == 'B' ? '\xDB' : ' ';
  }
  if (filled != line.size()) throw "banner line too short";
  return line;
}

constexpr std::array<BannerLine, bannerRuns.size()> bannerLines = [] {
  std::array<BannerLine, bannerRuns.size()> lines{};
  for (std::size_t row = 0; row < lines.size(); ++row) lines[row] = expandRuns(bannerRuns[row]);
  return lines;
}();

// Colours of the health-bar marks by place: 1-2, 3-4, 5-7, 8 on.
int healthMarkColor(int place) {
  if (place <= 2) return 4;
  if (place <= 4) return 12;
  if (place <= 7) return 14;
  return 10;
}

// The bar has room for ten marks, the number a full-health opponent shows.
constexpr int healthBarRoom = 10;

void drawOpponentHealthBar() {
  const double x = static_cast<double>(game.monsterHpPercent) * 0.102;
  for (int place = 1; place < x && place <= healthBarRoom; ++place) {
    setColor(healthMarkColor(place));
    printText("+");
  }
}

// An attack; true when it killed the opponent and the fight is won.
bool attackOpponent() {
  game.fleeFailed = 0;
  runCombatRound(opponentAdjective, opponentNoun);
  if (game.monsterDead != 1) return false;
  game.gold = saturatingAdd(game.gold, game.monsterGold);
  game.experience = saturatingAdd(game.experience, game.monsterXp);
  rollItemDrop();
  checkLevelUp();
  game.monsterDead = 0;
  return true;
}

// A flight attempt; true when the player got away. A failed one gives the
// opponent a free attack.
bool tryToFlee() {
  game.monsterDead = 0;
  if (randomNumber() % 10 < 5) {
    gotoXY(30, 11);
    printLogged("You flee from battle!");
    pause(1);
    return true;
  }
  gotoXY(22, 11);
  printLogged("You try to flee from battle, but fail!");
  pause(1);
  game.fleeFailed = 1;
  runCombatRound(opponentAdjective, opponentNoun);
  return false;
}

// An opponent of 0 maximum hit points (the player's maximum is 0 or 1) has no
// share to show: 0, where a division would give NaN or an infinity.
float opponentHealthPercent() {
  if (game.monsterMaxHp <= 0) return 0;
  return static_cast<float>(static_cast<double>(game.monsterHp) / game.monsterMaxHp * 100.0);
}

}  // namespace

void startEncounter() {
  clearScreen();
  setColor(12);
  for (std::size_t row = 0; row < bannerLines.size(); ++row) {
    gotoXY(bannerColumn, bannerTopRow + static_cast<int>(row));
    printPlain(std::string_view(bannerLines[row].data(), bannerLines[row].size()));
  }
  waitKey();
  clearScreen();
  runFightScreen();
}

void generateMonster() {
  // The level draws are remainders by the level, which must stay above 0.
  const int levelBound = std::max(1, game.level);
  game.monsterHp = game.monsterMaxHp = static_cast<std::int32_t>(game.maxHp * 0.5);
  game.monsterMp = 25 * game.level;
  game.monsterLevel = randomNumber() % levelBound + 1;
  game.monsterAc = randomNumber() % levelBound + 1;
  game.monsterDamage = 0;
  game.monsterGold = randomNumber() % 10 + 5;
  game.monsterXp = randomNumber() % 50;
}

void drawFightScreen() {
  game.monsterHpPercent = opponentHealthPercent();
  drawMenuFrame(" Fight Screen:", game.zone.name);
  setColor(15);
  gotoXY(1, 3);
  printText("Name: %s %s", monsterAdjectives[opponentAdjective], monsterNouns[opponentNoun]);
  if (detailMode == 1) {
    gotoXY(1, 4);
    printText("HP:%-3d MP:%-3d Lvl:%-3d", game.monsterHp, game.monsterMp, game.monsterLevel);
    gotoXY(1, 5);
    printText("AC:%-3d Dmg:%-2d Gold:%-3d XP:%-3d", game.monsterAc, game.monsterDamage,
              game.monsterGold, game.monsterXp);
    gotoXY(1, 6);
    printText("Mob: %1.2f MAXHP: %-3d", static_cast<double>(game.monsterHpPercent),
              game.monsterMaxHp);
  }
  gotoXY(1, 7);
  printText("Mob: [");
  drawOpponentHealthBar();
  setColor(15);
  gotoXY(17, 7);
  printText("]");
  if (detailMode == 1) {
    gotoXY(44, 16);
    printText("Dmg: %d  AC: %d", game.lastHitDamage, itemDef(game.armorItem).ac);
  }
  gotoXY(44, 17);
  printText(
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xBF");
  gotoXY(44, 18);
  printText("\xB3 (A)ttack  \xB3 %-20s\xB3", game.name.c_str());
  gotoXY(44, 19);
  printText("\xB3 (S)kill   \xB3");
  setColor(12);
  printText(" HP:%-6d", game.hp);
  setColor(15);
  printText("           \xB3");
  gotoXY(44, 20);
  printText("\xB3 (M)agic   \xB3");
  setColor(9);
  printText(" MP:%-6d", game.mp);
  setColor(15);
  printText("           \xB3");
  gotoXY(44, 21);
  printText("\xB3 (I)tem    \xB3                     \xB3");
  gotoXY(44, 22);
  printText("\xB3 (F)lee    \xB3                     \xB3");
  gotoXY(44, 23);
  printText(
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xD9");
}

void runFightScreen() {
  generateMonster();
  game.lastHitDamage = 0;
  for (;;) {
    drawFightScreen();
    const int key = readKeyUpper();
    if (key == 'A' && attackOpponent()) break;
    if (key == 'F' && tryToFlee()) break;
  }
  clearScreen();
}
