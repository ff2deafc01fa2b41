/*
 * Reads the lobby message back with a JSON parser to check its fields and escaping.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "serve/pages/pages.h"

namespace {

TEST(LobbyJson, EveryGameIsARowOfThePublicFields) {
  // The quote and brace would end the string and its object if written unescaped.
  const std::string hostile = "\"}<img src=x>\n";
  const auto parsed = boost::json::parse(
      lobbyJson({{"ardan", 75, 2, "Ardan", 3, "The Saltmar"}, {"bob", 0, 0, hostile, 0, hostile}}));
  const auto& message = parsed.as_object();
  EXPECT_EQ(message.at("type"), "lobby");
  const auto& games = message.at("games").as_array();
  ASSERT_EQ(games.size(), 2u);
  // Comparing whole objects ignores the order of the keys, but fails on a missing or an additional
  // field.
  const boost::json::object ardan{
      {"player", "ardan"},       {"character", "Ardan"}, {"level", 3},
      {"zone", "The Saltmar"},   {"idle", 75},           {"watchers", 2},
      {"watch", "/watch/ardan"}, {"terminal", false}};
  EXPECT_EQ(games[0].as_object(), ardan);
  EXPECT_EQ(games[1].at("character").as_string(), hostile) << "kept whole, as a string";
  EXPECT_EQ(games[1].at("level"), 0) << "not known yet";
  EXPECT_EQ(lobbyJson({}), R"({"type":"lobby","games":[]})");
}

}  // namespace
