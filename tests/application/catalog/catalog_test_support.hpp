#pragma once
// Shared helpers of the catalogue tests: a company with lookups and items
// written through the commands, rows written straight into the database for
// states no command makes, and compact views of the answers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "application/companies/company_test_support.hpp"

namespace tallowen::testing::catalog {

using companies::conflict_error;
using companies::count_rows;
using companies::create_company;
using companies::company_input;
using companies::Json;
using companies::keys_of;
using companies::length_sentence;
using companies::not_found_error;
using companies::OJson;
using companies::plain_error;
using companies::control_sentence;
using companies::required_sentence;
using companies::sql_run;
using companies::sql_value;
using companies::validation_error;

inline OJson database_error() { return plain_error("database", "The local database could not complete the operation."); }

// The answer's value when the call succeeded; a test failure (and null)
// otherwise.
inline OJson ok(const Reply& r) {
  return must_succeed(r);
}

inline Reply save_unit(CommandHarness& h, const std::string& company, const std::string& name,
                       const std::string& symbol, std::optional<std::string> id = std::nullopt) {
  Json input = {{"companyId", company}, {"name", name}, {"symbol", symbol}};
  if (id) input["id"] = *id;
  return h.call("unit_save", {{"input", input}});
}

inline Reply save_category(CommandHarness& h, const std::string& company, const std::string& name,
                           std::optional<std::string> id = std::nullopt) {
  Json input = {{"companyId", company}, {"name", name}};
  if (id) input["id"] = *id;
  return h.call("category_save", {{"input", input}});
}

inline Json tax_input(const std::string& company, const std::string& name, std::int64_t rate = 600,
                      bool is_default = false) {
  return {{"companyId", company},         {"name", name},
          {"rateBasisPoints", rate},      {"calculationType", "exclusive"},
          {"taxCategory", "standard"},    {"isDefault", is_default}};
}

inline Reply save_tax(CommandHarness& h, const Json& input) { return h.call("tax_save", {{"input", input}}); }

// The id of the entry of that name in a lookups list (empty when absent).
inline std::string id_named(const OJson& list, const std::string& name) {
  for (const auto& e : list)
    if (e["name"] == name) return e["id"];
  return {};
}

// "name" of each entry of a lookups list, in order.
inline std::vector<std::string> names_of(const OJson& list) {
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e["name"]);
  return names;
}

// A minimal valid item_save input.
inline Json item_input(const std::string& company, const std::string& sku, const std::string& name = "Widget") {
  return {{"companyId", company},  {"itemType", "product"}, {"sku", sku},        {"name", name},
          {"sellingPriceMinor", 1000}, {"currencyCode", "MYR"}, {"isActive", true}};
}

inline Reply save_item(CommandHarness& h, const Json& input) { return h.call("item_save", {{"input", input}}); }

// Saves an item and answers its id (empty, with a test failure, when refused).
inline std::string add_item(CommandHarness& h, const Json& input) {
  auto r = save_item(h, input);
  return must_succeed(r).at("id");
}

// Checks a write's outcome given as "saved", "conflict" or "database".
inline void expect_outcome(const Reply& r, const std::string& outcome) {
  if (outcome == "saved") {
    EXPECT_TRUE(r.ok()) << r.text;
    return;
  }
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json, outcome == "conflict" ? conflict_error() : database_error());
}

// The audit rows of an entity as "action|summary", oldest first.
inline std::string audit_of(CommandHarness& h, const std::string& entity_id) {
  return sql_value<std::string>(h,
                                "SELECT coalesce(group_concat(entity_type || ':' || action || '|' || summary, ' / '), '') "
                                "FROM (SELECT * FROM audit_logs WHERE entity_id = ? ORDER BY id)",
                                entity_id);
}

}  // namespace tallowen::testing::catalog
