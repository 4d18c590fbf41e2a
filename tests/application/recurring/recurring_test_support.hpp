#pragma once
// Shared fixture of the recurring invoice tests: the document fixture's
// company, customer, taxes and item, a valid profile input to vary, and the
// profile commands called by name.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "application/sales_documents/document_test_support.hpp"

namespace tallowen::testing::recurring {

using documents::DocumentsTest;
using documents::line_input;
using namespace tallowen::testing::companies;

// "field: message" of a failed answer, "code" for errors without a field,
// "ok", or the plain text of a rejection.
inline std::string outcome_of(const Reply& r) {
  if (r.ok()) return "ok";
  if (!r.failed()) return r.text;
  if (r.json.contains("field")) return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
  return r.json["code"].get<std::string>();
}

class RecurringTest : public DocumentsTest {
 protected:
  // A monthly profile of the fixture's customer with one untaxed line.
  Json profile_input(const std::string& start_date = "2024-01-15") const {
    return {{"companyId", company},
            {"customerId", customer},
            {"name", "Monthly retainer"},
            {"frequency", "monthly"},
            {"intervalValue", 1},
            {"startDate", start_date},
            {"status", "active"},
            {"autoIssue", false},
            {"template",
             {{"currencyCode", "MYR"}, {"dueDays", 14}, {"lines", Json::array({line_input("Retainer", 1000, 50000)})}}}};
  }

  Reply save_profile(const Json& input) { return h.call("recurring_profile_save", {{"input", input}}); }

  // Saves and answers the stored profile (a failed save fails the test).
  OJson saved_profile(const Json& input) {
    auto r = save_profile(input);
    return must_succeed(r);
  }

  OJson list_profiles(bool archived = false, const std::string& company_id = {}) {
    auto r = h.call("recurring_profile_list",
                    {{"companyId", company_id.empty() ? company : company_id}, {"archived", archived}});
    return must_succeed(r);
  }

  Reply archive_action(const std::string& command, const std::string& id, std::int64_t revision) {
    return h.call(command, {{"input", {{"companyId", company}, {"id", id}, {"revision", revision}}}});
  }
};

}  // namespace tallowen::testing::recurring
