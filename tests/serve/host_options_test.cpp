/*
 * Checks which public URLs are kept, completed or refused, and how the command line fills in a
 * host's name and URL. The table calls publicUrlOf directly. The second test goes through
 * parseServerOptions, where one bad value makes the whole parse invalid.
 */
#include <gtest/gtest.h>

#include <vector>

#include "serve/core/core.h"

namespace {

TEST(HostOptions, PublicUrlsAreHttpAddressesEndingInASlash) {
  struct Case {
    std::string given;
    std::optional<std::string> kept;
  };
  // A kept URL gains its closing slash if it lacks one. The last case holds only plain letters
  // after a good prefix, but is 25 + 200 = 225 characters long.
  const Case cases[] = {
      {"https://play.example.org/h/eu1/", "https://play.example.org/h/eu1/"},
      {"https://play.example.org/h/eu1", "https://play.example.org/h/eu1/"},
      {"http://127.0.0.1:8081", "http://127.0.0.1:8081/"},
      {"ftp://play.example.org/", std::nullopt},
      {"play.example.org/h/eu1/", std::nullopt},
      {"https:///h/eu1/", std::nullopt},
      {"https://play.example.org/h/eu1/?a=1", std::nullopt},
      {"https://play.example.org/#top", std::nullopt},
      {"https://play.example.org/\"><script>", std::nullopt},
      {"https://play.example.org/\r\nSet-Cookie: a=1", std::nullopt},
      {"https://play.example.org/a b/", std::nullopt},
      {"https://play.example.org/" + std::string(200, 'a'), std::nullopt},
  };
  for (const auto& [given, kept] : cases) EXPECT_EQ(publicUrlOf(given), kept) << given;
}

TEST(HostOptions, TheCommandLineSetsBothAndTheHostNameDefaultsToTheMachines) {
  auto parse = [](std::vector<std::string> words, ServerOptions& options) {
    // Slot 0 holds the program's name, as in main. It goes in before the pointers are gathered,
    // because inserting can move the strings they point to.
    words.insert(words.begin(), "quenmarl-serve");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    std::string message;
    return parseServerOptions(static_cast<int>(argv.size()), argv.data(), options, message);
  };
  ServerOptions given;
  ASSERT_EQ(parse({"--host-name", "eu1", "--public-url", "https://x.example/h/eu1"}, given),
            OptionsResult::run);
  EXPECT_EQ(given.hostName, "eu1");
  EXPECT_EQ(given.publicUrl, "https://x.example/h/eu1/");
  EXPECT_EQ(ownBaseUrl(given), "https://x.example/h/eu1/");

  ServerOptions defaults;
  ASSERT_EQ(parse({}, defaults), OptionsResult::run);
  EXPECT_EQ(defaults.hostName, machineHostName());
  // The default must pass the same check as a name given by hand.
  EXPECT_TRUE(validHostName(defaults.hostName));
  EXPECT_EQ(ownBaseUrl(defaults), "/");

  for (const char* bad : {"", "eu 1", "eu1/..", "<b>"}) {
    ServerOptions refused;
    EXPECT_EQ(parse({"--host-name", bad}, refused), OptionsResult::invalid) << bad;
  }
  ServerOptions refused;
  EXPECT_EQ(parse({"--public-url", "eu1"}, refused), OptionsResult::invalid);
}

}  // namespace
