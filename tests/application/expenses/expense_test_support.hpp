#pragma once
// Shared fixture of the expense, lookup and attachment tests: the document
// fixture's company (MYR) and customer, projects and expense rows written
// straight into the database where no command of these tests makes them, and
// the command calls with their inputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/sales_documents/document_test_support.hpp"

namespace tallowen::testing::expenses {

using namespace tallowen::testing::companies;
using documents::DocumentsTest;

inline OJson database_error() {
  return plain_error("database", "The local database could not complete the operation.");
}

// "field: message" of a failed answer, "code" for errors without a field,
// "ok" for a success, or the plain-text rejection.
inline std::string failure_of(const Reply& r) {
  if (!r.failed()) return r.ok() ? "ok" : r.text;
  if (r.json.contains("field")) return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
  return r.json["code"].get<std::string>();
}

class ExpensesTest : public DocumentsTest {
 protected:
  Reply save_lookup(const std::string& command, const std::string& name, std::optional<std::string> id = std::nullopt,
                    const std::string& company_id = {}) {
    Json input = {{"companyId", company_id.empty() ? company : company_id}, {"name", name}};
    if (id) input["id"] = *id;
    return h.call(command, {{"input", input}});
  }

  // A vendor or category made through its command (a refusal fails the test).
  std::string vendor(const std::string& name, const std::string& company_id = {}) {
    auto r = save_lookup("expense_vendor_save", name, std::nullopt, company_id);
    EXPECT_TRUE(r.ok()) << r.text;
    return r.ok() ? r.json["id"].get<std::string>() : std::string();
  }
  std::string category(const std::string& name, const std::string& company_id = {}) {
    auto r = save_lookup("expense_category_save", name, std::nullopt, company_id);
    EXPECT_TRUE(r.ok()) << r.text;
    return r.ok() ? r.json["id"].get<std::string>() : std::string();
  }

  Reply lookups(const std::string& company_id) { return h.call("expense_lookups", {{"companyId", company_id}}); }

  // A project row (no command of these tests makes one).
  std::string project(const std::string& id, std::optional<std::string> customer_id,
                      std::optional<std::string> currency, const std::string& status = "active",
                      const std::string& company_id = {}) {
    sql_run(h,
            "INSERT INTO projects (id, company_id, customer_id, name, status, currency_code, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, '2025-01-01 00:00:00', '2025-01-01 00:00:00')",
            id, company_id.empty() ? company : company_id, customer_id, "Project " + id, status, currency);
    return id;
  }

  // A live expense row written straight into the database.
  std::string expense_row(const std::string& id, const std::string& date = "2025-03-01",
                          const std::string& description = "Paper", std::int64_t amount = 1000,
                          std::int64_t tax = 0, const std::string& currency = "MYR",
                          std::optional<std::string> vendor_id = std::nullopt, const std::string& company_id = {}) {
    sql_run(h,
            "INSERT INTO expenses (id, company_id, vendor_id, expense_date, description, amount_minor, tax_minor, "
            "currency_code, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '2025-01-01 00:00:00', "
            "'2025-01-01 00:00:00')",
            id, company_id.empty() ? company : company_id, vendor_id, date, description, amount, tax, currency);
    return id;
  }
};

}  // namespace tallowen::testing::expenses
