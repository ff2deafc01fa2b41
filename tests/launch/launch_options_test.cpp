/*
 * Checks the launcher's helpers without starting the game: reading the command line, making text
 * printable, and finding the installed data folder. Command lines are held in a table, and the
 * options read are turned into one short string for comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "launch/launcher.h"

namespace fs = std::filesystem;

namespace {

// The options read, in a word each: "help", "version", "home=DIR", "data=DIR".
std::string described(const LaunchOptions& options) {
  // Each part brings a leading space, and the first one is cut off at the end.
  std::string text;
  if (options.help) text += " help";
  if (options.version) text += " version";
  if (options.home) text += " home=" + *options.home;
  if (options.data) text += " data=" + *options.data;
  return text.empty() ? text : text.substr(1);
}

// Exactly one of read and error is set, and a null read marks a command line that must be refused.
struct OptionCase {
  std::vector<const char*> arguments;
  const char* read;   // for a command line that is taken
  const char* error;  // part of the reason for one that is not
};

// Long options match whole, so --homely is not taken for --home. An empty folder after the equals
// sign counts as missing, and control bytes are escaped in the error.
TEST(LaunchOptions, ReadsTheCommandLine) {
  const std::vector<OptionCase> cases = {
      {{}, "", nullptr},
      {{"--help"}, "help", nullptr},
      {{"-h"}, "help", nullptr},
      {{"--version"}, "version", nullptr},
      {{"--home", "/h", "--data", "d"}, "home=/h data=d", nullptr},
      {{"--home=/h", "--data=/d"}, "home=/h data=/d", nullptr},
      {{"--bogus"}, nullptr, "unknown option --bogus"},
      {{"--homely"}, nullptr, "unknown option --homely"},
      {{"save"}, nullptr, "unexpected argument save"},
      {{"--home"}, nullptr, "--home needs a folder"},
      {{"--data="}, nullptr, "--data needs a folder"},
      {{"--\x1b[2J"}, nullptr, "unknown option --\\x1B[2J"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    LaunchOptions options;
    std::string error;
    const bool ok = parseLaunchOptions(c.arguments, options, error);
    EXPECT_EQ(ok, c.read != nullptr) << error;
    if (c.read != nullptr) {
      EXPECT_EQ(described(options), c.read);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// Works byte by byte: the two UTF-8 bytes of one accented letter become two escapes.
TEST(LaunchOptions, PrintableTextEscapesEveryByteOutsidePrintableAscii) {
  EXPECT_EQ(printableText("/home/p\x1b]0;x\x07\n\xC3\xA9"), "/home/p\\x1B]0;x\\x07\\x0A\\xC3\\xA9");
}

TEST(InstalledDataFolder, IsTheShareFolderBesideTheBinarysFolder) {
  // The process id keeps test programs running at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("installed-" + std::to_string(getpid()));
  fs::create_directories(root / "bin");
  // The folder is only reported once it exists.
  EXPECT_TRUE(installedDataFolder(root / "bin" / "quenmarl").empty());
  fs::create_directories(root / "share" / "quenmarl");
  EXPECT_EQ(installedDataFolder(root / "bin" / "quenmarl"), (root / "share" / "quenmarl").string());
  EXPECT_TRUE(installedDataFolder({}).empty());
  fs::remove_all(root);
}

}  // namespace
