/*
 * Runs the limit options through parseServerOptions to check the stored numbers, the refused
 * values and the help text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "serve/core/core.h"

namespace {

// Builds an argument list like main's, with the program's name in slot 0. The pointers lead into
// `words`, so the list must be complete before they are gathered.
OptionsResult parse(std::vector<std::string> words, ServerOptions& options) {
  words.insert(words.begin(), "quenmarl-serve");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  std::string message;
  return parseServerOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

TEST(LimitOptions, EachLimitHasItsOptionAndTheLastOneGivenWins) {
  ServerOptions options;
  // The expected values all differ, so two options stored in each other's field would be noticed.
  // --hash-queue comes twice, 9 and then 10, and 10 must stay.
  ASSERT_EQ(parse({"--registrations-per-minute", "7", "--registrations-per-day", "70",
                   "--games-per-address", "2", "--hash-queue", "9",
                   "--login-failures-per-name-address", "4", "--login-failures-per-name", "40",
                   "--login-failures-per-address", "30", "--hash-queue", "10"},
                  options),
            OptionsResult::run);
  const ServerLimits& limits = options.limits;
  EXPECT_EQ(limits.registrationsPerMinute, 7);
  EXPECT_EQ(limits.registrationsPerDay, 70);
  EXPECT_EQ(limits.gamesPerAddress, 2);
  EXPECT_EQ(limits.hashQueue, 10);
  EXPECT_EQ(limits.loginFailuresPerNameAndAddress, 4);
  EXPECT_EQ(limits.loginFailuresPerName, 40);
  EXPECT_EQ(limits.loginFailuresPerAddress, 30);
}

TEST(LimitOptions, AValueOutsideOneToAMillionIsRefused) {
  // 0 and 1000001 lie just outside the range. "3x" and " 3" show that the whole word must be a
  // number.
  for (const char* value : {"0", "-1", "1000001", "3x", "", " 3"}) {
    ServerOptions options;
    EXPECT_EQ(parse({"--hash-queue", value}, options), OptionsResult::invalid) << value;
  }
}

TEST(LimitOptions, HelpNamesEveryLimitWithItsDefault) {
  const std::string help = limitUsage();
  for (const char* line : {"--registrations-per-minute N", "(default 3)", "--hash-queue N",
                           "(default 64)", "--login-failures-per-name N"})
    EXPECT_NE(help.find(line), std::string::npos) << line;
}

}  // namespace
