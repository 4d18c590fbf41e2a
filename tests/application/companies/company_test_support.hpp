#pragma once
// Shared helpers of the company, preference and start-up tests: a company
// made through company_create, direct reads and writes of the database behind
// a command harness, and the exact error objects the page receives.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/database/records.hpp"
#include "support/command_harness.hpp"

namespace tallowen::testing::companies {

using OJson = nlohmann::ordered_json;
using Json = nlohmann::json;

inline const std::string required_sentence = "This field is required.";
inline const std::string control_sentence = "Remove control characters from this field.";
inline std::string length_sentence(int limit) { return "Use " + std::to_string(limit) + " characters or fewer."; }
inline const std::string iso_sentence = "Use a three-letter ISO currency code.";
inline const std::string rounding_sentence = "Default rounding adjustment is outside the supported range.";

// The keys of an answered object, in the order written.
inline std::vector<std::string> keys_of(const OJson& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

inline OJson validation_error(std::string_view field, std::string_view message) {
  OJson e = OJson::object();
  e["code"] = "validation";
  e["message"] = message;
  e["field"] = field;
  return e;
}

inline OJson plain_error(std::string_view code, std::string_view message) {
  OJson e = OJson::object();
  e["code"] = code;
  e["message"] = message;
  return e;
}

inline OJson not_found_error() { return plain_error("not_found", "The requested record was not found."); }
inline OJson conflict_error() {
  return plain_error("conflict", "That change conflicts with the current record state.");
}

// One value read straight from the database (use std::optional<T> for a
// column that may be NULL). A failing read fails the test and answers T{}.
template <class T, class... Args>
T sql_value(CommandHarness& h, std::string_view sql, const Args&... args) {
  auto conn = h.pool().acquire();
  if (!conn) {
    ADD_FAILURE() << conn.error().diagnostic();
    return T{};
  }
  auto value = db::query_value<T>(**conn, sql, args...);
  if (!value || !*value) {
    ADD_FAILURE() << (value ? "no row" : value.error().diagnostic()) << "\n" << sql;
    return T{};
  }
  return **value;
}

template <class... Args>
void sql_run(CommandHarness& h, std::string_view sql, const Args&... args) {
  auto conn = h.pool().acquire();
  ASSERT_TRUE(conn) << conn.error().diagnostic();
  auto changed = db::execute(**conn, sql, args...);
  ASSERT_TRUE(changed) << changed.error().diagnostic() << "\n" << sql;
}

// Today's date computed by SQLite's date('now', ...) with the given
// modifiers (none: the UTC date).
inline std::string sql_date(CommandHarness& h, std::string_view modifiers = {}) {
  const std::string extra = modifiers.empty() ? std::string() : ", " + std::string(modifiers);
  return sql_value<std::string>(h, "SELECT date('now'" + extra + ")");
}

inline Json company_input(std::string name = "Acme Trading", std::string currency = "MYR") {
  return {{"name", std::move(name)}, {"currencyCode", std::move(currency)}, {"locale", "en-MY"}};
}

// Creates a company through the command and answers its id (empty, with a
// test failure, when the command fails).
inline std::string create_company(CommandHarness& h, const Json& input = company_input()) {
  auto r = h.call("company_create", {{"input", input}});
  return must_succeed(r).at("activeCompanyId").get<std::string>();
}

inline std::int64_t count_rows(CommandHarness& h, std::string_view table) {
  return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM " + std::string(table));
}

}  // namespace tallowen::testing::companies
