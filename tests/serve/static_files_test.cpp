/*
 * Loads a scratch folder of static files, looks them up by plain and by hashed name, and checks
 * which body is chosen for each mix of accepted encodings.
 */
#include <gtest/gtest.h>

#include "serve/pages/pages.h"
#include "support/harness.h"

namespace {

TEST(StaticFiles, ServedByPlainAndHashedNameInTheEncodingsTheBuildMade) {
  ScratchDir scratch;
  scratch.write("term.js", "plain");
  scratch.write("term.js.gz", "gzipped");
  scratch.write("term.js.br", "brotli");
  scratch.write("style.css", "body {}");
  scratch.write("secret.txt", "not listed");
  StaticFiles files;
  files.load(scratch.path());

  // Starts out true, so the check for false below proves that find() wrote the flag.
  bool hashed = true;
  const StaticFile* term = files.find("term.js", hashed);
  ASSERT_NE(term, nullptr);
  EXPECT_FALSE(hashed);
  EXPECT_EQ(term->hashedName, "term." + contentTag("plain") + ".js");
  EXPECT_EQ(staticPath("term.js"), "/static/" + term->hashedName) << "pages link the hashed name";
  EXPECT_EQ(files.find(term->hashedName, hashed), term);
  EXPECT_TRUE(hashed);

  struct Case {
    bool gzip, brotli;
    Encoding term, style;
  };
  // Brotli wins over gzip when both are accepted; style.css has neither packed form, so each row
  // gives it identity.
  constexpr Case cases[] = {
      {false, false, Encoding::identity, Encoding::identity},
      {true, false, Encoding::gzip, Encoding::identity},
      {true, true, Encoding::brotli, Encoding::identity},
      {false, true, Encoding::brotli, Encoding::identity},
  };
  const StaticFile* style = files.find("style.css", hashed);
  ASSERT_NE(style, nullptr);
  for (const auto& [gzip, brotli, forTerm, forStyle] : cases) {
    EXPECT_EQ(term->bestEncoding(gzip, brotli), forTerm);
    EXPECT_EQ(style->bestEncoding(gzip, brotli), forStyle) << "no packed form was made";
  }
  EXPECT_EQ(*term->bodies[static_cast<int>(Encoding::brotli)], "brotli");

  // secret.txt and term.js.gz are in the folder, yet neither is found by name; a tag of the right
  // length that does not match the content is refused too.
  for (const char* refused : {"secret.txt", "term.js.gz", "../term.js", "term.000000000000.js", ""})
    EXPECT_EQ(files.find(refused, hashed), nullptr) << refused;
  EXPECT_NE(contentTag("plain"), contentTag("plain!"));
  EXPECT_EQ(contentTag("plain").size(), 12u);
}

}  // namespace
