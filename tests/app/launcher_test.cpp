// The game as players start it: the installed binary from any folder, its
// command-line options, and one game per player folder.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include "console/console.h"
#include "support/harness.h"
#include "support/pty_session.h"

namespace fs = std::filesystem;

namespace {

// Ended without a byte that would change the terminal, its modes as before.
void expectTerminalUntouched(const PtySession& program) {
  // Terminal control sequences begin with the escape byte, so its absence shows that no colour,
  // cursor or screen switch was sent.
  EXPECT_EQ(program.output().find('\x1b'), std::string::npos) << program.output();
  // The local flags hold echo and line editing, the input flags the carriage-return and
  // flow-control handling; output and control flags are not compared.
  EXPECT_EQ(program.modes().c_lflag, program.modesBefore().c_lflag);
  EXPECT_EQ(program.modes().c_iflag, program.modesBefore().c_iflag);
}

// Gives 0 when the file cannot be examined, so a missing file compares unequal to an existing one
// instead of stopping the test.
ino_t inodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

struct OptionRun {
  std::vector<std::string> arguments;
  int exitCode;
  // Text to find somewhere in the output, not the whole of it. The pointer owns nothing, so the
  // string behind it must outlive the run.
  const char* shown;
};

class LauncherTest : public GameTest {};

TEST_F(LauncherTest, HelpVersionAndBadOptionsAnswerWithoutTouchingTheTerminal) {
  // Drops the first character of `gameVersion`. The line ends in \r\n because the terminal turns
  // each newline written into that pair.
  const std::string versionLine = "quenmarl " + std::string(gameVersion).substr(1) + "\r\n";
  // Exit code 0 is for a question answered, 2 for a command line that makes no sense, and 1 for a
  // well-formed option whose folder cannot be used.
  const std::vector<OptionRun> runs = {
      {{"--version"}, 0, versionLine.c_str()},
      {{"--help"}, 0, "usage: quenmarl [--home DIR] [--data DIR]"},
      {{"--bogus"}, 2, "quenmarl: unknown option --bogus\r\nusage: quenmarl"},
      {{"--home"}, 2, "quenmarl: --home needs a folder"},
      {{"--data", (scratch.path() / "none").string()}, 1, "none: No such file or directory"},
      {{"--home", "/dev/null"}, 1, "quenmarl: /dev/null: not a folder\r\n"},
  };
  for (const OptionRun& run : runs) {
    SCOPED_TRACE(run.arguments.front());
    PtyOptions options;
    options.arguments = run.arguments;
    PtySession program(QUENMARL_BINARY, scratch.path(), options);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), run.exitCode);
    EXPECT_NE(program.output().find(run.shown), std::string::npos) << program.output();
    expectTerminalUntouched(program);
  }
  // The scratch folder was the working folder of every run, so neither an answer nor an error may
  // leave a file behind.
  EXPECT_TRUE(entryNames(scratch.path()).empty());
}

// The build tree's binary in a fake prefix (bin/ and share/quenmarl/), or the
// binary unpacked from the Debian package when QUENMARL_PACKAGED_BINARY names it.
class InstalledGameTest : public GameTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "package") {
      const char* packaged = std::getenv("QUENMARL_PACKAGED_BINARY");
      // A variable that is set but empty counts as unset, and the package case is then skipped,
      // not failed.
      if (packaged == nullptr || *packaged == '\0')
        GTEST_SKIP() << "QUENMARL_PACKAGED_BINARY is not set (scripts/run-tests sets it)";
      binary_ = packaged;
      return;
    }
    const fs::path prefix = scratch.path() / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share");
    // The binary is copied beside its own share folder because the test starts it without --data.
    fs::copy_file(QUENMARL_BINARY, prefix / "bin" / "quenmarl");
    fs::copy(QUENMARL_DATA_DIR, prefix / "share" / "quenmarl", fs::copy_options::recursive);
    fs::remove(prefix / "share" / "quenmarl" / "README.md");
    binary_ = prefix / "bin" / "quenmarl";
  }

  fs::path binary_;
};

TEST_P(InstalledGameTest, StartedFromTheRootItPlaysAndSavesInThePlayerFolder) {
  const fs::path folder = scratch.path() / "xdg" / "quenmarl";
  scratch.write("xdg/quenmarl/SAVE/VELLMOR.DAT", testCharacterFile());
  // A file written in place keeps its inode, while one renamed over it brings another. The
  // comparison after the quit therefore shows a new save even if the character's text is
  // unchanged.
  const ino_t before = inodeOf(folder / "SAVE" / "VELLMOR.DAT");
  // The game's working folder is the root, so a file dropped there by mistake would show up as a
  // new entry.
  const std::vector<std::string> rootBefore = entryNames("/");

  PtyOptions options;
  options.environment = {"XDG_DATA_HOME=" + (scratch.path() / "xdg").string()};
  PtySession game(binary_.string(), "/", options);
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  game.send("q");
  ASSERT_TRUE(game.waitForExit()) << game.screen().dump();
  EXPECT_EQ(game.exitCode(), 0);

  EXPECT_NE(inodeOf(folder / "SAVE" / "VELLMOR.DAT"), before) << "saved again by rename";
  // Data files appear in the player folder as links, not copies; one at the top and one in a
  // subfolder stand for the rest.
  EXPECT_TRUE(fs::is_symlink(folder / "kelvaran.lgo"));
  EXPECT_TRUE(fs::is_symlink(folder / "zone" / "amberl.zon"));
  EXPECT_EQ(entryNames("/"), rootBefore);
}

INSTANTIATE_TEST_SUITE_P(Binaries, InstalledGameTest, ::testing::Values("build", "package"),
                         [](const auto& binary) { return std::string(binary.param); });

// A second game on a folder where one plays, by --home or as the build tree's
// working folder.
class OneGamePerFolderTest : public GameTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Both cases play in the same home folder with the same character. True names it by --home and
  // takes the data from elsewhere; false passes no options and puts the data into the folder
  // itself.
  void SetUp() override {
    scratch.write("home/SAVE/VELLMOR.DAT", testCharacterFile());
    if (GetParam()) {
      options_.arguments = {"--home", (scratch.path() / "home").string(), "--data",
                            QUENMARL_DATA_DIR};
    } else {
      fs::copy(QUENMARL_DATA_DIR, scratch.path() / "home", fs::copy_options::recursive);
    }
  }
  // Each call starts another process with the same folder and options, so calling it twice makes
  // two games compete for one folder.
  std::unique_ptr<PtySession> start() {
    return std::make_unique<PtySession>(QUENMARL_BINARY, scratch.path() / "home", options_);
  }

  PtyOptions options_;
};

TEST_P(OneGamePerFolderTest, ASecondGameIsRefusedWithTheFirstOnesProcessId) {
  const auto first = start();
  // The first game must be past its logo before the second starts; otherwise the two would race
  // and either might be the one refused.
  ASSERT_TRUE(passLogo(*first)) << first->screen().dump();
  const std::string saved = scratch.read("home/SAVE/VELLMOR.DAT");

  // A save in the making is the first game's, not a leftover.
  scratch.write("home/SAVE/VELLMOR.DAT.tmp.0badf00d", "half");
  const auto second = start();
  ASSERT_TRUE(second->waitForExit());
  EXPECT_EQ(second->exitCode(), 1);
  EXPECT_NE(
      second->output().find("another game is playing in " + (scratch.path() / "home").string() +
                            " (process " + std::to_string(first->pid()) + ")"),
      std::string::npos)
      << second->output();
  // The refusal has to come before the terminal is set up for playing, so that the message stays
  // readable in the shell.
  expectTerminalUntouched(*second);
  EXPECT_EQ(scratch.read("home/SAVE/VELLMOR.DAT"), saved);
  EXPECT_EQ(scratch.read("home/SAVE/VELLMOR.DAT.tmp.0badf00d"), "half");

  // The first game must still take keys and quit normally, unharmed by the refused start.
  first->send("q");
  ASSERT_TRUE(first->waitForExit());
  EXPECT_EQ(first->exitCode(), 0);
}

TEST_P(OneGamePerFolderTest, AKilledGamesLockAndHalfSaveDoNotOutliveTheNextStart) {
  const auto first = start();
  ASSERT_TRUE(passLogo(*first)) << first->screen().dump();
  // SIGKILL cannot be caught, so the game gets no chance to release its folder or tidy up.
  first->signal(SIGKILL);
  ASSERT_TRUE(first->waitForExit());
  // Same file name as in the test above, but written once its game is dead: there the half save
  // must survive, here the next start must remove it.
  scratch.write("home/SAVE/VELLMOR.DAT.tmp.0badf00d", "what a killed save left");

  const auto next = start();
  ASSERT_TRUE(passLogo(*next)) << next->screen().dump() << next->output();
  EXPECT_FALSE(fs::exists(scratch.path() / "home/SAVE/VELLMOR.DAT.tmp.0badf00d"));
  next->send("q");
  ASSERT_TRUE(next->waitForExit());
  EXPECT_EQ(next->exitCode(), 0);
}

// Names the cases for the test report: false becomes WorkingFolder and true PlayerFolder.
INSTANTIATE_TEST_SUITE_P(Folders, OneGamePerFolderTest, ::testing::Bool(), [](const auto& folder) {
  return std::string(folder.param ? "PlayerFolder" : "WorkingFolder");
});

}  // namespace
