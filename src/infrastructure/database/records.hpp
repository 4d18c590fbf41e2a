#pragma once
// Reading query rows into records. A record lists its fields once
// (domain/record_fields.hpp); `db::field` names the column:
//
//   struct CompanySummaryRecord {
//     std::string id;
//     bool is_active = false;
//     static constexpr auto fields = std::make_tuple(
//         db::field("id", &CompanySummaryRecord::id),
//         db::field("is_active", &CompanySummaryRecord::is_active));
//   };
//
// The same list gives the record's JSON keys (the camelCase of each column),
// so a row record is also a result record. Each field is read by its exact
// column name (alias a column in the SQL where its name differs). The field
// types: text (NULL reads as ""), integer (NULL reads as 0), boolean (non-zero
// is true, NULL false), an enumeration (one of its texts, see
// fields::EnumTexts), and any of these optional (NULL reads as no value). A
// missing column, a value of another storage class, text that is not UTF-8
// or an enumeration's column holding none of its texts fails the read with
// the database error; no partial record is produced.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "domain/record_fields.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::db {

using fields::field;
using text::valid_utf8;

// Reads column `index` (named `name`, for the error) into one of the field
// types.
template <class T>
Result<T> read_value(const Statement& row, int index, std::string_view name) {
  auto mismatch = [&] { return fail(AppError::database("mismatched types for column " + std::string(name))); };
  if (index < 0) return fail(AppError::database("column not found: " + std::string(name)));
  const int type = row.column_type(index);
  if constexpr (fields::is_optional_v<T>) {
    if (type == SQLITE_NULL) return T{};
    return T{TRY(read_value<typename T::value_type>(row, index, name))};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (type == SQLITE_NULL) return std::string();
    if (type != SQLITE_TEXT) return mismatch();
    auto text = row.column_text(index);
    if (!valid_utf8(text)) return mismatch();
    return std::string(text);
  } else if constexpr (fields::TextEnum<T>) {
    if (type != SQLITE_TEXT) return mismatch();
    if (const auto value = fields::enum_from_text<T>(row.column_text(index))) return *value;
    return fail(AppError::database("unexpected value for column " + std::string(name)));
  } else if constexpr (std::is_same_v<T, bool>) {
    if (type == SQLITE_NULL) return false;
    if (type != SQLITE_INTEGER) return mismatch();
    return row.column_int(index) != 0;
  } else {
    static_assert(std::is_same_v<T, std::int64_t>, "row fields are text, integer, boolean or an enumeration");
    if (type == SQLITE_NULL) return std::int64_t{0};
    if (type != SQLITE_INTEGER) return mismatch();
    return row.column_int(index);
  }
}

// Where each field of the record sits among the statement's columns (-1:
// no such column), in field order. Found once per statement: the columns
// of a statement are the same on every row.
template <class Record>
using ColumnPlaces = std::array<int, std::tuple_size_v<std::remove_cvref_t<decltype(Record::fields)>>>;

template <class Record>
ColumnPlaces<Record> column_places(const Statement& row) {
  ColumnPlaces<Record> places{};
  std::size_t i = 0;
  std::apply([&](const auto&... defs) { ((places[i++] = row.column_index(defs.name)), ...); }, Record::fields);
  return places;
}

// The record of the current row, its fields read from the given places.
template <class Record>
Result<Record> read_record(const Statement& row, const ColumnPlaces<Record>& places) {
  Record record{};
  std::optional<AppError> error;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... defs) {
        auto one = [&](const auto& def) {
          const int place = places[i++];
          if (error) return;
          using Member = std::remove_cvref_t<decltype(record.*(def.member))>;
          auto value = read_value<Member>(row, place, def.name);
          if (!value) {
            error = value.error();
            return;
          }
          record.*(def.member) = std::move(*value);
        };
        (one(defs), ...);
      },
      Record::fields);
  if (error) return fail(*error);
  return record;
}

template <class Record>
Result<Record> read_record(const Statement& row) {
  return read_record<Record>(row, column_places<Record>(row));
}

// Every remaining row of the stepped statement into records, the column
// places found on the first row.
template <class Record>
Result<std::vector<Record>> read_all_records(Statement& stmt) {
  std::vector<Record> out;
  if (!TRY(stmt.step())) return out;
  const auto places = column_places<Record>(stmt);
  do {
    out.push_back(TRY(read_record<Record>(stmt, places)));
  } while (TRY(stmt.step()));
  return out;
}

// Runs a statement with its parameters bound in order.
template <class... Args>
Result<Statement> run_query(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = TRY(conn.prepare(sql));
  TRY(stmt.bind_all(args...));
  return stmt;
}

// A value of a statement whose parameters depend on the input (a list's
// filters): the SQL is built from fixed pieces and its values collected in
// order beside it.
using Bound = std::variant<std::string, std::int64_t>;

// A statement built that way, with its values.
struct BoundStatement {
  std::string sql;
  std::vector<Bound> values;
};

// Prepares the statement and binds the values in order.
inline Result<Statement> run_bound(Connection& conn, std::string_view sql, const std::vector<Bound>& values) {
  auto stmt = TRY(conn.prepare(sql));
  int index = 0;
  for (const auto& value : values) TRY(std::visit([&](const auto& v) { return stmt.bind(++index, v); }, value));
  return stmt;
}

// Every row, in the query's order.
template <class Record, class... Args>
Result<std::vector<Record>> query_all(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = TRY(run_query(conn, sql, args...));
  return read_all_records<Record>(stmt);
}

// Every row of a statement with collected values, in the query's order.
template <class Record>
Result<std::vector<Record>> query_all_bound(Connection& conn, std::string_view sql, const std::vector<Bound>& values) {
  auto stmt = TRY(run_bound(conn, sql, values));
  return read_all_records<Record>(stmt);
}

// The first row, when there is one.
template <class Record, class... Args>
Result<std::optional<Record>> query_optional(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = TRY(run_query(conn, sql, args...));
  if (!TRY(stmt.step())) return std::optional<Record>();
  return std::optional<Record>(TRY(read_record<Record>(stmt)));
}

// The first column of the first row, when there is a row.
template <class T, class... Args>
Result<std::optional<T>> query_value(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = TRY(run_query(conn, sql, args...));
  if (!TRY(stmt.step())) return std::optional<T>();
  return std::optional<T>(TRY(read_value<T>(stmt, 0, stmt.column_name(0))));
}

// The first column of the first row of a statement with collected values
// (a list's count), when there is a row.
template <class T>
Result<std::optional<T>> query_value_bound(Connection& conn, std::string_view sql, const std::vector<Bound>& values) {
  auto stmt = TRY(run_bound(conn, sql, values));
  if (!TRY(stmt.step())) return std::optional<T>();
  return std::optional<T>(TRY(read_value<T>(stmt, 0, stmt.column_name(0))));
}

// Runs a statement that returns no rows; answers the number of rows changed.
template <class... Args>
Result<std::int64_t> execute(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = TRY(run_query(conn, sql, args...));
  TRY(stmt.run());
  return conn.changes();
}

}  // namespace tallowen::db
