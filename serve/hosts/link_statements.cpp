// Statements on the link's connection: parameters always apart from the
// SQL, and results read only after their status is checked.
#include <libpq-fe.h>

#include <charconv>
#include <vector>

#include "serve/hosts/hosts.h"
#include "serve/storage/storage.h"

// Runs SQL through libpq and turns the answers into plain values. linkRun sends one statement and
// gives the pg_result to a LinkResult, which frees it; linkDo wraps that for callers that need
// just success or an error text. The value readers depend on ok(), so a failed result reads as no
// rows, empty text or zero, and a caller that must tell failure from emptiness has to ask ok()
// itself.
void LinkResult::Clear::operator()(pg_result* result) const { PQclear(result); }

bool LinkResult::ok() const {
  if (!result_) return false;
  const auto status = PQresultStatus(result_.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int LinkResult::rows() const { return ok() ? PQntuples(result_.get()) : 0; }

std::string LinkResult::text(int row, int column) const {
  // Without a usable result rows() is 0, so row 0 already stops here, before PQnfields. An SQL
  // NULL also reads as empty text.
  if (row >= rows() || column >= PQnfields(result_.get())) return {};
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::string LinkResult::bytes(int row, int column) const {
  if (row >= rows() || column >= PQnfields(result_.get())) return {};
  // linkRun asks for results in text format, so a bytea arrives escaped and has to be decoded.
  return byteaValue(PQgetvalue(result_.get(), row, column));
}

int LinkResult::changed() const {
  const char* count = ok() ? PQcmdTuples(result_.get()) : "";
  int parsed = 0;
  std::from_chars(count, count + std::char_traits<char>::length(count), parsed);
  return parsed;
}

std::int64_t LinkResult::number(int row, int column) const {
  const std::string value = text(row, column);
  std::int64_t parsed = 0;
  // Empty, non-numeric or overflowing text leaves parsed at 0.
  std::from_chars(value.data(), value.data() + value.size(), parsed);
  return parsed;
}

std::string LinkResult::error() const {
  if (!result_) return "no answer from the database";
  return PQresultErrorMessage(result_.get());
}

LinkResult linkRun(pg_conn* connection, const char* sql, std::initializer_list<LinkParam> params) {
  if (!connection) return LinkResult();
  std::vector<std::string> values;  // each one ends in a NUL, as libpq wants
  std::vector<const char*> pointers;
  std::vector<int> lengths;
  std::vector<int> formats;
  values.reserve(params.size());
  for (const auto& param : params) {
    values.emplace_back(param.value);
    lengths.push_back(static_cast<int>(param.value.size()));
    // Format 1 sends the raw bytes by their length, so NULs inside survive; for text libpq ignores
    // the length and stops at the first NUL.
    formats.push_back(param.bytes ? 1 : 0);
  }
  // Taken once values is complete, as a string that moved could leave its c_str() dangling.
  for (const auto& value : values) pointers.push_back(value.c_str());
  return LinkResult(PQexecParams(connection, sql, static_cast<int>(params.size()), nullptr,
                                 pointers.data(), lengths.data(), formats.data(), 0));
}

bool linkDo(pg_conn* connection, const char* sql, std::initializer_list<LinkParam> params,
            std::string& error) {
  const LinkResult result = linkRun(connection, sql, params);
  if (!result.ok()) error = result.error();
  return result.ok();
}
