// One libpq connection. Statements go with their parameters apart from the
// text (PQexecParams), so no value ever becomes SQL.
#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <charconv>
#include <cstdlib>

#include "serve/storage/storage.h"

namespace {

// Before the URL's own settings, which may change them: a server that does
// not answer fails the connection or the call within seconds, never hangs it.
constexpr std::array<std::pair<const char*, const char*>, 6> connectionDefaults = {{
    {"connect_timeout", "3"},
    {"keepalives_idle", "5"},
    {"keepalives_interval", "2"},
    {"keepalives_count", "2"},
    {"tcp_user_timeout", "5000"},
    {"options", "-c statement_timeout=5000"},
}};

std::string errorOf(const PGconn* conn) {
  std::string message = conn ? PQerrorMessage(conn) : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? "the database did not answer" : message;
}

PgResult checked(PgResult result, const PGconn* conn) {
  const ExecStatusType status = PQresultStatus(result.raw());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw StorageError(errorOf(conn));
  return result;
}

}  // namespace

PgResult::~PgResult() { PQclear(result_); }
int PgResult::rows() const { return PQntuples(result_); }
int PgResult::changed() const { return std::atoi(PQcmdTuples(result_)); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(result_, row, column); }
std::string PgResult::text(int row, int column) const {
  return std::string(PQgetvalue(result_, row, column),
                     static_cast<std::size_t>(PQgetlength(result_, row, column)));
}
std::string PgResult::bytes(int row, int column) const {
  return byteaValue(PQgetvalue(result_, row, column));
}
std::int64_t PgResult::number(int row, int column) const {
  const std::string value = text(row, column);
  std::int64_t parsed = 0;
  std::from_chars(value.data(), value.data() + value.size(), parsed);
  return parsed;
}

std::string byteaValue(const char* escaped) {
  std::size_t length = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(escaped), &length);
  if (!raw) throw StorageError("out of memory reading bytes from the database");
  std::string bytes(reinterpret_cast<const char*>(raw), length);
  PQfreemem(raw);
  return bytes;
}

PgConnection::~PgConnection() { PQfinish(conn_); }

bool PgConnection::connect(const std::string& url, std::string& error) {
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (const auto& [key, value] : connectionDefaults) {
    keys.push_back(key);
    values.push_back(value);
  }
  keys.insert(keys.end(), {"dbname", nullptr});
  values.insert(values.end(), {url.c_str(), nullptr});
  PQfinish(conn_);
  conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
  if (healthy()) return true;
  error = errorOf(conn_);
  return false;
}

// An idle connection whose server restarted still says CONNECTION_OK until
// it is used: the server's farewell and the socket's end wait unread. Read
// what came meanwhile (libpq's socket never blocks), so the pool makes the
// connection again before a call rather than failing that call.
bool PgConnection::healthy() const {
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return false;
  pollfd pending{PQsocket(conn_), POLLIN, 0};
  for (int reads = 0; reads < 4 && poll(&pending, 1, 0) > 0; ++reads)
    if (!PQconsumeInput(conn_)) return false;
  return PQstatus(conn_) == CONNECTION_OK;
}

// Text goes NUL-ended; bytes go in binary form, with their length, so no
// byte of a save is read as an escape or an end.
PgResult PgConnection::exec(const char* sql, std::initializer_list<PgParam> parameters) {
  std::vector<std::string> texts;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const auto& parameter : parameters) {
    texts.emplace_back(parameter.value);
    lengths.push_back(static_cast<int>(parameter.value.size()));
    formats.push_back(parameter.binary ? 1 : 0);
  }
  std::vector<const char*> values;
  for (const auto& text : texts) values.push_back(text.c_str());
  return checked(PgResult(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr,
                                       values.data(), lengths.data(), formats.data(), 0)),
                 conn_);
}

void PgConnection::execScript(const char* sql) { checked(PgResult(PQexec(conn_, sql)), conn_); }
