/*
 * Checks the rules for account names and passwords, then the hashing and the session tokens built
 * on them. The rule functions return a text that is empty when the input is allowed, so the tables
 * compare only emptiness, not wording. The credential tests call startCredentials before they hash
 * a password or make a token.
 */
#include <gtest/gtest.h>

#include "serve/accounts/accounts.h"

namespace {

TEST(AccountRules, NamesAreOneToNineteenLowercaseLettersAndDigits) {
  struct Case {
    std::string name;
    bool allowed;
  };
  // The name with a NUL is built with its length; from the bare literal it would end at the NUL
  // and become the allowed name a.
  const Case cases[] = {
      {"a", true},
      {"ardan1", true},
      {std::string(19, 'z'), true},
      {"", false},
      {std::string(20, 'a'), false},
      {"Ardan", false},
      {"a b", false},
      {"a-b", false},
      {"\xc3\xa4rdan", false},
      {"<b>", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, allowed] : cases) EXPECT_EQ(nameProblem(name).empty(), allowed) << name;
}

TEST(AccountRules, PasswordsAreEightToOneHundredTwentyEightCharactersOfValidText) {
  struct Case {
    std::string password;
    bool allowed;
  };
  const std::string umlaut = "\xc3\xa4";  // one character, two bytes
  std::string longest;
  for (int i = 0; i < 128; ++i) longest += umlaut;
  // The limits count characters, not bytes: seven x and an umlaut make 8 characters in 9 bytes and
  // pass, while 129 umlauts fail.
  const Case cases[] = {
      {"12345678", true},
      {std::string(128, 'x'), true},
      {longest, true},  // 256 bytes, 128 characters
      {longest + umlaut, false},
      {"1234567", false},
      {std::string(7, 'x') + umlaut, true},
      {std::string(129, 'x'), false},
      {std::string(8, 'x') + "\xc3", false},          // cut sequence
      {std::string(8, 'x') + "\xc0\xaf", false},      // overlong '/'
      {std::string(8, 'x') + "\xed\xa0\x80", false},  // a surrogate
      {std::string(8, 'x') + std::string(1, '\0'), false},
  };
  for (const auto& [password, allowed] : cases)
    EXPECT_EQ(passwordProblem(password).empty(), allowed) << password.size() << " bytes";
}

TEST(Credentials, HashesAreSaltedAndOnlyTheRightPasswordMatches) {
  ASSERT_TRUE(startCredentials());
  const auto first = hashPassword("correct horse");
  const auto second = hashPassword("correct horse");
  ASSERT_TRUE(first && second);
  // The salt differs per call, so equal hashes cannot be used to find equal passwords;
  // passwordMatches has to do the comparing.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->find("correct"), std::string::npos);
  EXPECT_EQ(first->rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(passwordMatches(*first, "correct horse"));
  EXPECT_FALSE(passwordMatches(*first, "correct horsf"));
  EXPECT_FALSE(passwordMatches("not a hash", "correct horse"));
}

TEST(Credentials, TokensAreLongRandomAndKeptOnlyAsDigests) {
  ASSERT_TRUE(startCredentials());
  const std::string token = newSessionToken();
  EXPECT_EQ(token.size(), 64u);  // 256 bits in hex
  EXPECT_NE(token, newSessionToken());
  // The digest has no random part, so a token presented later leads to the same stored digest.
  EXPECT_EQ(tokenDigest(token), tokenDigest(token));
  EXPECT_NE(tokenDigest(token), token);
  EXPECT_NE(tokenDigest(token), tokenDigest(newSessionToken()));
}

}  // namespace
