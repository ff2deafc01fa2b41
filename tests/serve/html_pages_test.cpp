/*
 * Checks the text the server writes for browsers and logs, and the text it reads from requests.
 * The page tests render whole pages and search them, so a slip in any of the templates used shows
 * up. The others compare what a single parsing or formatting function returns, for good input and
 * for malformed input.
 */
#include <gtest/gtest.h>

#include "serve/core/core.h"
#include "serve/pages/pages.h"

namespace {

TEST(HtmlPages, EveryShownNameIsEscaped) {
  const std::string hostile = "<script>alert('x')</script>&\"";
  const std::string escaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;";
  EXPECT_EQ(escapeHtml(hostile), escaped);
  ScoreRow score;
  // The same hostile string goes into each text field, so one field printed raw is enough to fail.
  score.player = score.character = score.race = score.characterClass = score.zone = hostile;
  score.hasCharacter = true;
  const std::vector<std::string> pages = {
      signInPage(hostile, hostile, hostile),
      playPage(hostile),
      watchPage(hostile),
      lobbyPage({{hostile, 5, 1, hostile, 3, hostile}}),
      lobbyPage({{hostile, 5, 1, hostile, 3, hostile, hostile}}, std::nullopt, true),
      recordingsPage(hostile, {{7, 100, 160, 0}}),
      replayPage(hostile, 7),
      scoresPage({&score}, 0, true),
      messagePage(hostile, hostile),
  };
  // Pages have script tags of their own, so the search is for the injected tag with its content.
  // The second search catches a single quote left raw even where the angle brackets were escaped.
  for (const auto& page : pages) {
    EXPECT_EQ(page.find("<script>alert"), std::string::npos) << page;
    EXPECT_EQ(page.find("'x'"), std::string::npos) << page;
  }
}

TEST(HtmlPages, TerminalPagesLoadTheSharedScriptsThenTheirOwn) {
  struct Case {
    std::string page;
    std::string terminal;
    std::string script;
  };
  const Case cases[] = {
      {playPage("bob"), " data-ws=\"/ws/play\" data-player=\"bob\">", "play.js"},
      {watchPage("bob"), " data-ws=\"/ws/watch/bob\" data-player=\"bob\">", "watch.js"},
      {replayPage("bob", 12), " data-src=\"/recordings/bob/12.ttyrec\" data-player=\"bob\">",
       "replay.js"},
  };
  for (const auto& [page, terminal, script] : cases) {
    EXPECT_NE(page.find(terminal), std::string::npos) << page;
    EXPECT_NE(page.find("<p id=\"status\" role=\"status\"></p>"), std::string::npos);
    const auto xterm = page.find("src=\"" + staticPath("xterm.js") + "\"");
    const auto shared = page.find("src=\"" + staticPath("term.js") + "\"");
    const auto own = page.find("src=\"" + staticPath(script) + "\"");
    // A missing script gives npos, the largest value, so the comparisons fail by themselves for
    // the first two. Only the last needs its own check.
    EXPECT_TRUE(xterm < shared && shared < own && own != std::string::npos) << page;
  }
  EXPECT_EQ(signInPage(std::nullopt, "", "").find("<script"), std::string::npos);
}

TEST(HtmlPages, NamesFromTheGamesFilesShowTheirCodePageGlyphs) {
  EXPECT_EQ(cp437Text("Ardan"), "Ardan");
  EXPECT_EQ(cp437Text("\x02\xdb"), "\xe2\x98\xbb\xe2\x96\x88");  // ☻█
  EXPECT_EQ(idleText(59), "59 s");
  // Smaller units are dropped: 185 seconds show as 3 min.
  EXPECT_EQ(idleText(3 * 60 + 5), "3 min");
  EXPECT_EQ(idleText(2 * 3600 + 5 * 60), "2 h 5 min");
}

TEST(FormFields, FieldsCookiesAndOriginsAreReadExactly) {
  // The body is split at & and = before decoding. Decoding first would turn %26 into a separator
  // and cut the password down to "a".
  EXPECT_EQ(formField("name=bob&password=a%26b%3Dc+d&login=1", "password"), "a&b=c d");
  EXPECT_EQ(formField("name=bob&login=", "login"), "");
  EXPECT_EQ(formField("name=bob", "register"), std::nullopt);
  // A field's whole name must match, so xname does not answer for name.
  EXPECT_EQ(formField("xname=bob&name=eve", "name"), "eve");
  // Incomplete or invalid escapes stay as they were written.
  EXPECT_EQ(urlDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(cookieValue("a=1; quenmarl_session=abc ; b=2", "quenmarl_session"), "abc");
  EXPECT_EQ(cookieValue("xquenmarl_session=abc", "quenmarl_session"), std::nullopt);
  EXPECT_EQ(originHost("http://127.0.0.1:8080"), "127.0.0.1:8080");
  EXPECT_EQ(originHost("https://example.org/path"), "example.org");
  EXPECT_EQ(originHost("null"), "");
  EXPECT_EQ(forwardedAddress("203.0.113.9"), "203.0.113.9");
  EXPECT_EQ(forwardedAddress("1.2.3.4, 203.0.113.9"), "203.0.113.9") << "the proxy's own entry";
  EXPECT_EQ(forwardedAddress(" 2001:db8::7 "), "2001:db8::7");
  // The last case has a good address first, yet a bad last entry must not fall back to it.
  for (const char* notAnAddress : {"", "unknown", "203.0.113.9\x1b[2J", "1.2.3.4, evil"})
    EXPECT_EQ(forwardedAddress(notAnAddress), "") << notAnAddress;
}

TEST(FormFields, OnlyTheLoopbackAddressesAProxyUsesAreTrustedToForward) {
  for (const char* trusted : {"127.0.0.1", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(trustedProxyPeer(trusted)) << trusted;
  for (const char* other : {"127.0.0.2", "10.0.0.1", "::ffff:10.0.0.1", "203.0.113.9", "unknown"})
    EXPECT_FALSE(trustedProxyPeer(other)) << other;
}

TEST(EventLog, ValuesCannotBreakALineOrAJsonString) {
  EXPECT_EQ(quotedText("a\"b\\c\nd\x1b\xc3\xa4", false), "\"a\\\"b\\\\c\\x0ad\\x1b\\xc3\\xa4\"");
  EXPECT_EQ(quotedText("a\"\n\xc3\xa4", true), "\"a\\\"\\u000a\xc3\xa4\"");
}

}  // namespace
