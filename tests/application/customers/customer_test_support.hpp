#pragma once
// Shared helpers of the customer tests: a company with customers made through
// the commands, a valid customer input to vary, and direct reads of the rows
// behind the answers.

#include <gtest/gtest.h>

#include <string>

#include "application/companies/company_test_support.hpp"

namespace tallowen::testing::customers {

using companies::create_company;
using companies::count_rows;
using companies::Json;
using companies::keys_of;
using companies::not_found_error;
using companies::OJson;
using companies::sql_run;
using companies::sql_value;
using companies::validation_error;

// A customer input that every rule accepts.
inline Json customer_input(const std::string& company_id, const std::string& first = "Ann",
                           const std::string& last = "Lee") {
  return {{"companyId", company_id}, {"customerType", "individual"}, {"firstName", first},
          {"lastName", last},        {"displayName", ""},            {"displayNameCustom", false},
          {"consentStatus", "unknown"}, {"currencyCode", "MYR"},    {"paymentTermsDays", 30}};
}

// The same as an update of `customer_id`.
inline Json update_input(const std::string& company_id, const std::string& customer_id, Json fields) {
  fields["companyId"] = company_id;
  fields["customerId"] = customer_id;
  return fields;
}

// Creates a customer through the command and answers its record (null with a
// test failure when the command fails).
inline OJson create_customer(CommandHarness& h, const Json& input) {
  auto r = h.call("customer_create", {{"input", input}});
  return must_succeed(r);
}

inline std::string create_customer_id(CommandHarness& h, const std::string& company_id,
                                      const std::string& first = "Ann", const std::string& last = "Lee") {
  auto record = create_customer(h, customer_input(company_id, first, last));
  return record.is_null() ? std::string() : record["id"].get<std::string>();
}

// Defines a contact variable through the command and answers its id.
inline std::string create_variable(CommandHarness& h, const std::string& company_id, const std::string& key,
                                   const std::string& type = "text", Json options = Json::array()) {
  auto r = h.call("contact_variable_save", {{"input",
                                             {{"companyId", company_id},
                                              {"label", key},
                                              {"variableKey", key},
                                              {"variableType", type},
                                              {"options", std::move(options)}}}});
  return must_succeed(r).at("id").get<std::string>();
}

inline std::int64_t audit_rows(CommandHarness& h, const std::string& entity_id, const std::string& action) {
  return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id = ? AND action = ?", entity_id,
                                 action);
}

// "field: message" of a failed answer, or the answer's text.
inline std::string failure_of(const Reply& r) {
  if (!r.failed()) return r.text;
  return r.json.value("field", std::string()) + ": " + r.json["message"].get<std::string>();
}

}  // namespace tallowen::testing::customers
