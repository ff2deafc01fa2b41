// The client's readings of its command line, the server's answers and the
// keys it sends.
#include <gtest/gtest.h>

#include "client/connect.h"

namespace {

// Builds the argument list main would get, program name first. The words are taken by value, so
// the char pointers in argv point into this function's own writable copies and hold until the call
// returns. The message is dropped: these tests look only at the result and the options.
OptionsResult parse(std::vector<std::string> words, ConnectOptions& options) {
  std::vector<char*> argv{const_cast<char*>("quenmarl-connect")};
  for (auto& word : words) argv.push_back(word.data());
  std::string message;
  return parseConnectOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

TEST(ConnectOptions, UrlsGiveHostPortAuthorityAndBase) {
  struct Case {
    const char* url;
    bool tls;
    const char* host;
    const char* port;
    const char* authority;
    const char* base;
  };
  // The authority is not simply host plus port. Without a port in an https URL the port becomes
  // 443 but stays out of the authority, and an IPv6 host loses its brackets while the authority
  // keeps them. The base gains a closing slash, as "/h/eu1" becomes "/h/eu1/".
  const Case cases[] = {
      {"http://127.0.0.1:8080/", false, "127.0.0.1", "8080", "127.0.0.1:8080", "/"},
      {"https://play.example.org", true, "play.example.org", "443", "play.example.org", "/"},
      {"http://[::1]:9000/h/eu1", false, "::1", "9000", "[::1]:9000", "/h/eu1/"},
  };
  for (const auto& each : cases) {
    ConnectOptions options;
    ASSERT_EQ(parse({each.url}, options), OptionsResult::run) << each.url;
    EXPECT_EQ(options.url.tls, each.tls) << each.url;
    EXPECT_EQ(options.url.host, each.host) << each.url;
    EXPECT_EQ(options.url.port, each.port) << each.url;
    EXPECT_EQ(options.url.authority, each.authority) << each.url;
    EXPECT_EQ(options.url.base, each.base) << each.url;
  }
  ConnectOptions options;
  EXPECT_EQ(parse({"--name", "ardan", "--ca", "/tmp/ca.pem", "http://h/"}, options),
            OptionsResult::run);
  EXPECT_EQ(options.name, "ardan");
  EXPECT_EQ(options.ca, "/tmp/ca.pem");
  EXPECT_EQ(options.url.origin(), "http://h");
}

TEST(ConnectOptions, WrongCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"ftp://h/"},
      {"http://user@h/"},
      {"http://h/?a=1"},
      {"http://h/", "http://i/"},
      {"--name"},
      {"--name", "a", "--watch", "b", "http://h/"},
      {"--insecure", "https://h/"},
  };
  for (const auto& words : wrong) {
    // Fresh options for each line, so nothing read from one can decide the next.
    ConnectOptions options;
    EXPECT_EQ(parse(words, options), OptionsResult::invalid) << testing::PrintToString(words);
  }
  ConnectOptions options;
  EXPECT_EQ(parse({"--version"}, options), OptionsResult::answered);
}

TEST(ServerAnswers, SignInAndLobbyAndNotesAreReadOrRefused) {
  const auto ok = readSignIn({200, R"({"status":"ok","name":"a","grace":60})", {}});
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.graceSeconds, 60);
  const auto refused =
      readSignIn({409, R"({"status":"refused","reason":"That name is taken."})", {}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.reason, "That name is taken.");
  EXPECT_TRUE(refused.fromServer);
  EXPECT_FALSE(readSignIn({200, "<html>", {}}).ok) << "no JSON is no success";
  EXPECT_FALSE(readSignIn({502, "<html>", {}}).fromServer) << "a proxy's page is not the server's";
  EXPECT_EQ(readSignIn({409, R"({"reason":"a\u001b[2Jb"})", {}}).reason, "a[2Jb");

  const auto lobby = readLobby(
      R"({"type":"lobby","games":[{"player":"ardan","character":"Ar","level":3,"zone":"The Saltmar","idle":12,"watchers":2}]})");
  // Both checks are asserts because the lines below dereference the result and index its first
  // entry.
  ASSERT_TRUE(lobby);
  ASSERT_EQ(lobby->size(), 1u);
  EXPECT_EQ((*lobby)[0].player, "ardan");
  EXPECT_EQ((*lobby)[0].level, 3);
  EXPECT_EQ((*lobby)[0].zone, "The Saltmar");
  EXPECT_EQ((*lobby)[0].idleSeconds, 12);
  EXPECT_EQ((*lobby)[0].watchers, 2);
  for (const char* notLobby : {"", "[]", R"({"games":3})", "<html>"})
    EXPECT_FALSE(readLobby(notLobby)) << notLobby;

  EXPECT_EQ(readGameNote(R"({"type":"ended","status":0})").kind, GameNote::ended);
  EXPECT_EQ(readGameNote(R"({"type":"ended","status":0})").status, 0);
  EXPECT_EQ(readGameNote(R"({"type":"error","text":"Full."})").text, "Full.");
  EXPECT_EQ(readGameNote("not json").kind, GameNote::none);
}

TEST(TerminalText, ControlBytesNeverReachTheTerminal) {
  EXPECT_EQ(printable("a\x1b[31mb\x07\x7f\n"), "a[31mb");
  // The bytes C2 9B are U+009B, a one-character form of Esc [, which a test for bytes below 0x20
  // alone would miss. The literal is split because a hex escape takes in every hex digit after it,
  // here the 2.
  EXPECT_EQ(printable("x\xc2\x9b"
                      "2Jy \xc3\xa4"),
            "x2Jy \xc3\xa4")
      << "C1 controls go, other UTF-8 stays";
}

TEST(TerminalText, KeysGoAsWholeUtf8Characters) {
  struct Case {
    std::string pending;
    std::string ready;
    std::string left;
  };
  // What is left over is only a character that may still be completed. A final C3 waits, but C3
  // followed by "(" can no longer become a character, so it is dropped and the "(" goes out.
  const Case cases[] = {
      {"\x1b[A", "\x1b[A", ""},  // an arrow, Esc and all, at once
      {"a\xc3", "a", "\xc3"},    // a character cut in two waits
      {"\xa4"
       "b",
       "b", ""},  // a lone continuation byte is dropped
      {"\xff"
       "c\xe2\x82\xac",
       "c\xe2\x82\xac", ""},  // no UTF-8 is dropped; the euro sign goes
      {"\xc3(", "(", ""},     // a lead byte without its rest
  };
  for (const auto& each : cases) {
    // takeKeys removes what it has dealt with from its argument, so it works on a copy.
    std::string pending = each.pending;
    EXPECT_EQ(takeKeys(pending), each.ready);
    EXPECT_EQ(pending, each.left);
  }
  // The first call has to leave the C3 in place, or the A4 added next would be a lone continuation
  // byte and be dropped.
  std::string rest = "\xc3";
  takeKeys(rest);
  rest += "\xa4";
  EXPECT_EQ(takeKeys(rest), "\xc3\xa4") << "the rest of a cut character completes it";
}

}  // namespace
