#pragma once
// Reading query rows into records. A record is a plain struct that lists its
// fields once:
//
//   struct CompanySummaryRecord {
//     std::string id;
//     bool is_active = false;
//     static constexpr auto fields = std::make_tuple(
//         db::field("id", &CompanySummaryRecord::id),
//         db::field("is_active", &CompanySummaryRecord::is_active));
//   };
//
// Each field is read by its exact column name. Five field types exist: text
// (NULL reads as ""), optional text, integer (NULL reads as 0), optional
// integer and boolean (non-zero is true, NULL false). A missing column, a
// value of another storage class or text that is not UTF-8 fails the read
// with the database error; no partial record is produced.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "domain/text/unicode.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::db {

template <class Record, class Member>
struct FieldDef {
  std::string_view name;
  Member Record::*member;
};

template <class Record, class Member>
constexpr FieldDef<Record, Member> field(std::string_view name, Member Record::*member) {
  return {name, member};
}

using text::valid_utf8;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Reads column `index` (named `name`, for the error) into one of the five
// field types.
template <class T>
Result<T> read_value(const Statement& row, int index, std::string_view name) {
  auto mismatch = [&] { return fail(AppError::database("mismatched types for column " + std::string(name))); };
  if (index < 0) return fail(AppError::database("column not found: " + std::string(name)));
  const int type = row.column_type(index);
  if constexpr (is_optional<T>::value) {
    if (type == SQLITE_NULL) return T{};
    auto inner = read_value<typename T::value_type>(row, index, name);
    if (!inner) return fail(inner.error());
    return T{std::move(*inner)};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (type == SQLITE_NULL) return std::string();
    if (type != SQLITE_TEXT) return mismatch();
    auto text = row.column_text(index);
    if (!valid_utf8(text)) return mismatch();
    return std::string(text);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (type == SQLITE_NULL) return false;
    if (type != SQLITE_INTEGER) return mismatch();
    return row.column_int(index) != 0;
  } else {
    static_assert(std::is_same_v<T, std::int64_t>, "record fields are text, integer or boolean");
    if (type == SQLITE_NULL) return std::int64_t{0};
    if (type != SQLITE_INTEGER) return mismatch();
    return row.column_int(index);
  }
}

template <class Record>
Result<Record> read_record(const Statement& row) {
  Record record{};
  std::optional<AppError> error;
  std::apply(
      [&](const auto&... defs) {
        auto one = [&](const auto& def) {
          if (error) return;
          using Member = std::remove_cvref_t<decltype(record.*(def.member))>;
          auto value = read_value<Member>(row, row.column_index(def.name), def.name);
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

// Runs a statement with its parameters bound in order.
template <class... Args>
Result<Statement> run_query(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(stmt.error());
  if (auto s = stmt->bind_all(args...); !s) return fail(s.error());
  return stmt;
}

// Every row, in the query's order.
template <class Record, class... Args>
Result<std::vector<Record>> query_all(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = run_query(conn, sql, args...);
  if (!stmt) return fail(stmt.error());
  std::vector<Record> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto record = read_record<Record>(*stmt);
    if (!record) return fail(record.error());
    out.push_back(std::move(*record));
  }
  return out;
}

// The first row, when there is one.
template <class Record, class... Args>
Result<std::optional<Record>> query_optional(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = run_query(conn, sql, args...);
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<Record>();
  auto record = read_record<Record>(*stmt);
  if (!record) return fail(record.error());
  return std::optional<Record>(std::move(*record));
}

// The first column of the first row, when there is a row.
template <class T, class... Args>
Result<std::optional<T>> query_value(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = run_query(conn, sql, args...);
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<T>();
  auto value = read_value<T>(*stmt, 0, stmt->column_name(0));
  if (!value) return fail(value.error());
  return std::optional<T>(std::move(*value));
}

// Runs a statement that returns no rows; answers the number of rows changed.
template <class... Args>
Result<std::int64_t> execute(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = run_query(conn, sql, args...);
  if (!stmt) return fail(stmt.error());
  if (auto s = stmt->run(); !s) return fail(s.error());
  return conn.changes();
}

}  // namespace tallowen::db
