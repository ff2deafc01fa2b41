// A long run of random keys through the whole game, on shipped, broken and
// extreme data files, restarting whenever a game ends or its keys run out.
// At every key read the item places and slots hold valid indexes, the level
// is at least 1 and the call depth stays bounded; under the sanitizers every
// screen passed is also checked for memory faults and overflow. The number of
// keys comes from QUENMARL_SOAK_KEYS.
#include "support/soak.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string_view>

#include "support/world_files.h"
#include "world/world.h"

namespace {

std::size_t soakKeys() {
  const char* text = std::getenv("QUENMARL_SOAK_KEYS");
  if (text == nullptr || *text == '\0') return 100000;
  return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

struct KeyGroup {
  int weight;                // out of the sum of all weights
  std::string_view presses;  // presses separated by '|'
};

// Walking and the screens' letters come often; Esc and Q (which quit the zone
// and the pickers) rarely, so that games last long enough to go everywhere.
constexpr KeyGroup keyGroups[] = {
    {3300, "w|a|s|d"},
    {1000, "\xe0H|\xe0P|\xe0K|\xe0M"},
    {150, std::string_view("\0;", 2)},  // F1 setup
    {250, std::string_view("\0<", 2)},  // F2 fight
    {200, std::string_view("\0=", 2)},  // F3 shops
    {200, std::string_view("\0>", 2)},  // F4 item drop
    {800, "c|e|i|u|l|n|z|?"},
    {2000, "a|w|b|s|h|m|l|u|d|e|x|f|k|r|t|o|g|p|j"},
    {800, "0|1|2|3|4|5|6|7|8|9"},
    {400, "y|n"},
    {300, "\r"},
    {10, "\x1b"},
    {10, "q"},
    {200, ""},  // any byte
};

std::vector<std::string> splitPresses(std::string_view presses) {
  std::vector<std::string> split;
  for (std::size_t at = 0; at <= presses.size();) {
    std::size_t bar = std::min(presses.find('|', at), presses.size());
    split.emplace_back(presses.substr(at, bar - at));
    at = bar + 1;
  }
  return split;
}

class SoakKeys {
 public:
  explicit SoakKeys(std::uint32_t seed) : random_(seed) {
    std::vector<int> weights;
    for (const KeyGroup& group : keyGroups) {
      weights.push_back(group.weight);
      groups_.push_back(group.presses.empty() ? std::vector<std::string>{}
                                              : splitPresses(group.presses));
    }
    pickGroup_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
  }

  std::string next() {
    const std::vector<std::string>& group = groups_[pickGroup_(random_)];
    if (group.empty()) return std::string(1, static_cast<char>(random_() % 256));
    std::string press = group[random_() % group.size()];
    // Letters come in either case: the map takes both, the other screens upper-case.
    if (press.size() == 1 && press[0] >= 'a' && press[0] <= 'z' && random_() % 4 == 0)
      press[0] = static_cast<char>(press[0] - 'a' + 'A');
    return press;
  }

 private:
  std::mt19937 random_;
  std::discrete_distribution<std::size_t> pickGroup_;
  std::vector<std::vector<std::string>> groups_;
};

// A character file: Bob at the start of zone 1, with some lines replaced.
std::string characterFile(const std::vector<std::pair<int, std::string>>& lines) {
  std::vector<std::string> file = {"Bob", "3",  "5",  "50", "50", "25", "25", "0", "0", "1",
                                   "16",  "16", "16", "16", "16", "0",  "0",  "1", "1", "2",
                                   "6",   "50", "0",  "0",  "40", "13", "1",  "1"};
  file.resize(42, "0");
  for (const auto& [line, text] : lines) file[static_cast<std::size_t>(line - 1)] = text;
  std::string text;
  for (const std::string& line : file) text += line + "\r\n";
  return text;
}

// Zone 1 with a town entrance beside the start and shops beside the town's
// entry cell, so short walks reach the town and its shops.
ZoneFile zoneWithTown() {
  ZoneFile zone;
  zone.neighbours = {2, 3, 4, 5};
  zone.rows[11][39] = 'T';
  zone.rows[13][37] = 'T';
  return zone;
}

TownFile townWithShops() {
  TownFile town;
  town.rows[15][17] = 'A';
  town.rows[15][15] = 'W';
  town.rows[14][16] = 'A';
  return town;
}

struct Variant {
  const char* name;
  // Writes the variant's files over the shipped data; `lastSave` is the
  // character file the latest quit left, empty before the first.
  void (*prepare)(const ScratchDir& scratch, const std::string& lastSave);
};

const Variant variants[] = {
    {"shipped data, a new character", [](const ScratchDir&, const std::string&) {}},
    {"a zone file with a too-long line",
     [](const ScratchDir& scratch, const std::string&) {
       ZoneFile zone = zoneWithTown();
       zone.rows[5] = std::string(100, '#');
       writeZone(scratch, 1, zone);
       writeTown(scratch, 1, townWithShops());
       scratch.write("SAVE/VELLMOR.DAT", characterFile({{22, "1500"}}));
     }},
    {"a missing town file",
     [](const ScratchDir& scratch, const std::string&) {
       writeZone(scratch, 1, zoneWithTown());
       std::filesystem::remove(scratch.path() / "zone" / townFileName(1));
       scratch.write("SAVE/VELLMOR.DAT", characterFile({}));
     }},
    {"a character file with out-of-range values",
     [](const ScratchDir& scratch, const std::string&) {
       scratch.write("SAVE/VELLMOR.DAT", characterFile({{2, "99"},
                                                        {3, "-3"},
                                                        {4, "-20"},
                                                        {10, "0"},
                                                        {18, "50"},
                                                        {19, "-4"},
                                                        {20, "7"},
                                                        {21, "3"},
                                                        {22, "-100"},
                                                        {23, "-2"},
                                                        {25, "200"},
                                                        {26, "-7"},
                                                        {27, "-1"},
                                                        {28, "99"},
                                                        {29, "12"},
                                                        {30, "-1"},
                                                        {31, "1000"},
                                                        {32, "11"},
                                                        {42, "2147483647"}}));
     }},
    {"a character file near the 32-bit limits",
     [](const ScratchDir& scratch, const std::string&) {
       writeZone(scratch, 1, zoneWithTown());
       writeTown(scratch, 1, townWithShops());
       scratch.write("SAVE/VELLMOR.DAT", characterFile({{4, "2147483647"},
                                                        {5, "2147483647"},
                                                        {6, "2147483647"},
                                                        {7, "2147483647"},
                                                        {9, "2147483000"},
                                                        {10, "2147483"},
                                                        {22, "2147483600"},
                                                        {23, "2147483647"},
                                                        {24, "2147483647"}}));
     }},
    {"the character the latest quit saved",
     [](const ScratchDir& scratch, const std::string& lastSave) {
       if (!lastSave.empty()) scratch.write("SAVE/VELLMOR.DAT", lastSave);
     }},
    {"neighbours that name no file and no logo",
     [](const ScratchDir& scratch, const std::string&) {
       ZoneFile zone = zoneWithTown();
       zone.neighbours = {0, -2, 15, 2147483647};
       writeZone(scratch, 1, zone);
       std::filesystem::remove(scratch.path() / "kelvaran.lgo");
       scratch.write("SAVE/VELLMOR.DAT", characterFile({{25, "2"}, {26, "2"}}));
     }},
};

class Soak : public GameTest {
 protected:
  // The scratch folder holding only the shipped data, and a fresh game.
  void startAfresh() {
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
      std::filesystem::remove_all(entry.path());
    scratch.copyShippedData();
    resetGameState();
    resetConsole();
  }
};

TEST_F(Soak, RandomKeysThroughTheWholeGame) {
  const std::size_t total = soakKeys();
  constexpr std::size_t keysPerGame = 5000;  // a game that never ends restarts all the same
  SoakKeys keys(20240601);
  std::map<Outcome, int> ends;
  std::set<Screen> screens;
  std::size_t used = 0;
  std::size_t deepest = 0;
  std::string lastSave;
  int games = 0;
  while (used < total) {
    const Variant& variant = variants[static_cast<std::size_t>(games) % std::size(variants)];
    startAfresh();
    variant.prepare(scratch, lastSave);
    HeadlessBackend gameBackend;
    for (std::size_t i = 0; i < std::min(keysPerGame, total - used); ++i)
      gameBackend.addPresses({keys.next()});

    CheckedGame run = runCheckedGame(gameBackend, 1000 + static_cast<std::uint32_t>(games), false);

    ASSERT_NE(run.end, Outcome::Fault)
        << "game " << games << " (" << variant.name << "): " << run.fault << "\n"
        << screenDump();
    ASSERT_EQ(run.exitCode, 0) << "game " << games;
    if (run.end == Outcome::Returned) {
      lastSave = scratch.read("SAVE/VELLMOR.DAT");
      ASSERT_EQ(lastSave, characterText()) << "game " << games << ": the quit saved something else";
    }
    used += std::max<std::size_t>(gameBackend.keysRead(), 1);
    deepest = std::max(deepest, gameBackend.deepestKeyRead());
    ++ends[run.end];
    screens.insert(run.screens.begin(), run.screens.end());
    ++games;
  }
  std::printf(
      "soak: %zu keys in %d games (%d quit, %d ended, %d ran out of keys), %zu screens reached, "
      "deepest key read %zu bytes\n",
      used, games, ends[Outcome::Returned], ends[Outcome::Ended], ends[Outcome::ScriptUsedUp],
      screens.size(), deepest);
  if (total >= 50000) {
    for (Screen screen :
         {Screen::Zone, Screen::Town, Screen::Setup, Screen::ShopMenu, Screen::Help,
          Screen::CharacterInfo, Screen::Equipment, Screen::Inventory, Screen::MapLoading,
          Screen::NetworkCharacter, Screen::NetworkSlot, Screen::Potion})
      EXPECT_TRUE(screens.count(screen))
          << "screen " << static_cast<int>(screen) << " never reached";
  }
}

// Open fault: the character file's posX and posY are not bounded, and the
// zone screen's drawing overflows at the 32-bit limits (world/zone_screen.cpp,
// gotoPosition, drawNameTag, drawPlayerAndPet). Enable once mended; the same
// inputs are fuzz/regressions/game/open-position-*.
TEST_F(Soak, PositionsAtThe32BitLimitsAreDrawnAndWalked) {
  const std::pair<const char*, const char*> positions[] = {
      {"2147483647", "13"}, {"-2147483648", "13"}, {"40", "2147483647"}, {"40", "-2147483648"}};
  for (const auto& [x, y] : positions) {
    startAfresh();
    scratch.write("SAVE/VELLMOR.DAT", characterFile({{25, x}, {26, y}}));
    HeadlessBackend gameBackend({"x", "d", "w", "s", "a", "q"});
    CheckedGame run = runCheckedGame(gameBackend, 1, false);
    EXPECT_EQ(run.end, Outcome::Returned)
        << x << ", " << y << ": " << outcomeName(run.end) << " " << run.fault;
  }
}

}  // namespace
