// The server's JSON answers, read with Boost.JSON; anything else in their
// place is no answer.
#include <boost/json.hpp>

#include "client/connect.h"

namespace json = boost::json;

namespace {

const json::object* objectOf(const json::value& value) { return value.if_object(); }

// A missing key and a value of another type both give an empty string, so callers cannot tell them
// from a real "".
std::string textField(const json::object& object, std::string_view key) {
  const auto* found = object.if_contains(key);
  return found && found->is_string() ? std::string(found->as_string()) : std::string();
}

// Only a number the parser stored as a signed 64-bit integer counts: 7 reads as 7, while 7.0 is
// held as a double and reads as 0, like a missing key.
std::int64_t numberField(const json::object& object, std::string_view key) {
  const auto* found = object.if_contains(key);
  return found && found->is_int64() ? found->as_int64() : 0;
}

// The error_code overload reports malformed text without throwing, so bad input becomes nullopt.
std::optional<json::value> parsed(std::string_view text) {
  boost::system::error_code error;
  json::value value = json::parse(text, error);
  if (error) return std::nullopt;
  return value;
}

}  // namespace

SignInAnswer readSignIn(const Answer& answer) {
  SignInAnswer result;
  // `object` points into `value`, which must therefore stay alive until the last field is read.
  const auto value = parsed(answer.body);
  const auto* object = value ? objectOf(*value) : nullptr;
  if (!object) {
    result.reason = "the server answered " + std::to_string(answer.status) + " without a reason";
    return result;
  }
  result.fromServer = true;
  // Both the HTTP status and the body must agree: a 200 whose "status" is not "ok" is still a
  // refusal.
  result.ok = answer.status == 200 && textField(*object, "status") == "ok";
  result.reason = printable(textField(*object, "reason"));
  result.graceSeconds = static_cast<int>(numberField(*object, "grace"));
  return result;
}

std::optional<std::vector<LobbyGame>> readLobby(std::string_view text) {
  const auto value = parsed(text);
  const auto* object = value ? objectOf(*value) : nullptr;
  const auto* games = object ? object->if_contains("games") : nullptr;
  // An empty "games" array gives an empty list, not nullopt; checkServer depends on this to accept
  // a server with no games running.
  if (!games || !games->is_array()) return std::nullopt;
  std::vector<LobbyGame> rows;
  for (const auto& each : games->as_array()) {
    const auto* game = objectOf(each);
    if (!game) continue;
    // The values follow the order of LobbyGame's members, so reordering that struct means
    // reordering them here.
    rows.push_back({printable(textField(*game, "player")), printable(textField(*game, "character")),
                    static_cast<int>(numberField(*game, "level")),
                    printable(textField(*game, "zone")), numberField(*game, "idle"),
                    static_cast<int>(numberField(*game, "watchers"))});
  }
  return rows;
}

GameNote readGameNote(std::string_view text) {
  GameNote note;
  const auto value = parsed(text);
  const auto* object = value ? objectOf(*value) : nullptr;
  if (!object) return note;
  const std::string type = textField(*object, "type");
  if (type == "ended") {
    note.kind = GameNote::ended;
    const auto* status = object->if_contains("status");
    // -1 stands for no usable status, and endedLine then leaves the status out.
    note.status = status && status->is_int64() ? static_cast<int>(status->as_int64()) : -1;
    // Not passed through printable, as endedLine only compares it and does not show it.
    note.fate = textField(*object, "fate");
    note.epitaph = printable(textField(*object, "epitaph"));
    const auto* lost = object->if_contains("saveLost");
    note.saveLost = lost && lost->is_bool() && lost->as_bool();
  } else if (type == "error") {
    note.kind = GameNote::error;
  }
  note.text = printable(textField(*object, "text"));
  return note;
}
