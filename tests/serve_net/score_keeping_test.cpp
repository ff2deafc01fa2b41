// The score table beside real games: a death counted when the game ends, and
// the leaders' saves in the NET folder of a game that starts, where the
// game's own network view shows them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <map>

#include "game/game.h"
#include "server_fixture.h"

namespace fs = std::filesystem;

namespace {

// A player's page: the game's output kept on a screen.
class ScreenViewer : public Viewer {
 public:
  void send(std::shared_ptr<const std::string> message, bool text) override {
    if (!text) screen.feed(*message);
  }
  void finish(std::shared_ptr<const std::string>) override { finished = true; }
  bool shows(std::string_view text) const {
    for (int row = 0; row < screen.rows(); ++row)
      if (screen.rowText(row).find(text) != std::string::npos) return true;
    return false;
  }
  ScreenState screen{25, 80};
  bool finished = false;
};

std::string unpacked(const std::string& gzipped) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipped.data()));
  stream.avail_in = static_cast<uInt>(gzipped.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

class ScoreKeepingTest : public ServerFixture {
 protected:
  // Saves are made before the server starts, as if left by earlier games.
  void SetUp() override {}
  // The server with accounts made before, whose table is gathered at start.
  void start(const std::vector<std::string>& players) {
    ServerFixture::SetUp();
    for (const auto& player : players) cookies_[player] = registered(player);
    state.reset();
    ServerFixture::SetUp();
    ASSERT_TRUE(runUntil([&] { return state->scores.ready(); }));
  }
  // A level-100 character with `hp` hit points, neither armour nor weapon.
  std::string save(const std::string& player, const std::string& name, int hp, int experience) {
    resetGameState();
    game.name = name;
    game.hp = hp;
    game.maxHp = 2000;
    game.level = 100;
    game.experience = experience;
    game.armorItem = 0;
    game.weaponItem = 0;
    game.zoneId = 1;
    const std::string text = characterText();
    resetGameState();
    const fs::path folder = options.home / "players" / player / "SAVE";
    fs::create_directories(folder);
    std::ofstream(folder / "VELLMOR.DAT", std::ios::binary) << text;
    return text;
  }
  std::shared_ptr<ScreenViewer> play(const std::string& player) {
    std::string error;
    auto game = startedGame(player, "127.0.0.1", error);
    EXPECT_TRUE(game) << error;
    auto viewer = std::make_shared<ScreenViewer>();
    if (game) game->attachPlayer(viewer);
    return viewer;
  }
  std::string netFile(const std::string& player, const char* slot) const {
    std::ifstream in(options.home / "players" / player / "NET" / slot, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::map<std::string, std::string> cookies_;
};

TEST_F(ScoreKeepingTest, AGameThatStartsFindsTheLeadersInItsNetFolderAndZOneShowsTheFirst) {
  const std::string leader = save("ann", "Leader", 10, 5000);
  const std::string own = save("ben", "Follower", 10, 10);
  start({"ann", "ben"});
  fs::create_directories(options.home / "players" / "ben" / "NET");
  std::ofstream(options.home / "players" / "ben" / "NET" / "07.DAT") << "an old slot";
  auto ben = play("ben");
  ASSERT_TRUE(runUntil([&] { return netFile("ben", "02.DAT") == own; }));
  EXPECT_EQ(netFile("ben", "01.DAT"), leader) << "the save as it is";
  EXPECT_FALSE(fs::exists(options.home / "players" / "ben" / "NET" / "07.DAT"));

  const auto game = state->runningGame("ben");
  ASSERT_TRUE(runUntil([&] { return ben->shows("Press any key"); }));
  game->input(" ");
  ASSERT_TRUE(runUntil([&] { return ben->shows(" Pos: "); }));
  game->input("z");
  ASSERT_TRUE(runUntil([&] { return ben->shows("[ 1 2 3"); }));
  game->input("1");
  ASSERT_TRUE(runUntil([&] { return ben->shows("Network Character Info"); }));
  EXPECT_TRUE(ben->shows("Leader")) << farewellText(ben->screen);
}

TEST_F(ScoreKeepingTest, ADeathIsCountedWhenTheGameEndsAndTheLastSaveStays) {
  save("ann", "Mortal", 1, 300);
  start({"ann"});
  auto ann = play("ann");
  const auto game = state->runningGame("ann");
  ASSERT_TRUE(runUntil([&] { return ann->shows("Press any key"); }));
  game->input(" ");
  ASSERT_TRUE(runUntil([&] { return ann->shows(" Pos: "); }));
  game->input("\x1bOQ");  // F2: a fight
  // Past the banner, then attacks until the character dies.
  ASSERT_TRUE(runUntil(
      [&] {
        if (!ann->finished) game->input("xa");
        state->reapChildren();  // as the server does on SIGCHLD
        return ann->finished;
      },
      std::chrono::seconds(20)))
      << farewellText(ann->screen);
  ASSERT_TRUE(runUntil([&] {
    const ScoreRow* row = state->scores.find("ann");
    return row && row->deaths == 1;
  }));
  const ScoreRow* row = state->scores.find("ann");
  EXPECT_EQ(row->experience, 300);
  EXPECT_GT(row->lastPlayed, 0);

  // The next start finds the death in the recordings' index.
  state.reset();
  ServerFixture::SetUp();
  ASSERT_TRUE(runUntil([&] { return state->scores.ready(); }));
  EXPECT_EQ(state->scores.find("ann")->deaths, 1);
}

TEST_F(ScoreKeepingTest, VisitorsShareOnePageUntilTheTableChanges) {
  start({"ann"});
  const auto visit = [&](const char* target) { return ask(pageRequest("GET", target)); };
  const Reply first = visit("/scores");
  const Reply again = visit("/scores?page=1");
  EXPECT_EQ(first.body.get(), again.body.get()) << "the same page, not made again";
  EXPECT_EQ(headerOf(first, "ETag"), headerOf(again, "ETag"));
  EXPECT_EQ(first.body->find("ben"), std::string::npos);
  registered("ben");
  const Reply changed = visit("/scores");
  EXPECT_NE(changed.body->find("ben"), std::string::npos);
  EXPECT_NE(headerOf(changed, "ETag"), headerOf(first, "ETag"));

  // A client that takes gzip gets the same page packed, under its own tag.
  Request packed = pageRequest("GET", "/scores");
  packed.gzip = true;
  const Reply small = ask(packed);
  EXPECT_EQ(headerOf(small, "Content-Encoding"), "gzip");
  EXPECT_EQ(headerOf(small, "Vary"), "Accept-Encoding");
  EXPECT_NE(headerOf(small, "ETag"), headerOf(changed, "ETag"));
  EXPECT_EQ(unpacked(*small.body), *changed.body);

  const Reply lobby = visit("/lobby");
  EXPECT_EQ(visit("/lobby").body.get(), lobby.body.get());
  play("ann");
  EXPECT_NE(visit("/lobby").body->find("/watch/ann"), std::string::npos) << "a new game at once";
}

}  // namespace
