/*
 * Gives the tests one company's worth of rows and the helpers that drive the document commands
 * against them. A test varies the JSON from draft, sends it through save or saved, reads the
 * record back with get, and uses resave_of to carry the stored ids and revision into the next
 * save. The helpers share the harness h and the company and customer ids that SetUp fills in, so
 * none of them gives a useful request before SetUp has run.
 */
#pragma once
// Shared fixture of the quote and invoice command tests: a company made
// through company_create, a saved customer with a billing address, two taxes
// and a catalogue item written straight into the database, and a valid draft
// input to vary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/companies/company_test_support.hpp"

namespace tallowen::testing::documents {

using namespace tallowen::testing::companies;

// Needs an answered document, since reading a missing key through a const JSON value is undefined.
inline std::string id_of(const OJson& document) { return document["id"].get<std::string>(); }

// The scale is fixed at 1000, so the default quantity 2000 means 2 units and 1500 would mean 1.5.
inline Json line_input(std::string description = "Consulting", std::int64_t quantity_scaled = 2000,
                       std::int64_t unit_price_minor = 15000) {
  return {{"description", std::move(description)},
          {"quantityScaled", quantity_scaled},
          {"quantityScale", 1000},
          {"unitPriceMinor", unit_price_minor},
          {"discountBasisPoints", 0}};
}

// GoogleTest builds a new fixture object for each test, so ids and counters start afresh.
class DocumentsTest : public ::testing::Test {
 protected:
  // The company must come first because the rows below bind its id. A failed assertion here
  // returns from SetUp, and GoogleTest then skips the test body.
  void SetUp() override {
    company = create_company(h, company_input("Acme Trading", "MYR"));
    ASSERT_FALSE(company.empty());
    sql_run(h,
            "UPDATE companies SET tax_number = 'C-123', email = 'billing@acme.test', "
            "business_address = '1 Main Road' WHERE id = ?",
            company);
    customer = add_customer("Bright Buyer");
    sql_run(h,
            "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, line_2, city, state, "
            "postal_code, country_code, is_primary, created_at, updated_at) VALUES ('addr-1', ?, 'billing', "
            "'2 Side Street', 'Unit 5', 'Kuala Lumpur', 'WP', '50000', 'MY', 1, '2025-01-01 00:00:00', "
            "'2025-01-01 00:00:00')",
            customer);
    // 600 basis points is 6% and 1000 is 10%. The inactive tax-off exists to be refused.
    sql_run(h,
            "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, is_active, created_at, "
            "updated_at) VALUES ('tax-sst', ?, 'SST', 600, 'exclusive', 1, 'now', 'now'), "
            "('tax-incl', ?, 'VAT incl', 1000, 'inclusive', 1, 'now', 'now'), "
            "('tax-off', ?, 'Old', 500, 'exclusive', 0, 'now', 'now')",
            company, company, company);
    add_item("item-1");
  }

  // An empty company_id means the fixture's company. SetUp takes customer-1, so a test's first
  // extra customer is customer-2.
  std::string add_customer(const std::string& name, const std::string& company_id = {}) {
    const std::string id = "customer-" + std::to_string(++customers_made);
    sql_run(h,
            "INSERT INTO customers (id, company_id, customer_type, display_name, first_name, email, phone, "
            "tax_number, currency_code, created_at, updated_at) VALUES (?, ?, 'company', ?, ?, 'buyer@example.test', "
            "'+60123456789', 'T-9', 'MYR', '2025-01-01 00:00:00', '2025-01-01 00:00:00')",
            id, company_id.empty() ? company : company_id, name, name);
    return id;
  }

  // The stored price of 1000 differs from the 2000 that draft puts on its item line, so a test can
  // tell which one was used.
  void add_item(const std::string& id, const std::string& company_id = {}, bool tracked = false,
                std::string item_type = "product") {
    sql_run(h,
            "INSERT INTO items (id, company_id, item_type, name, selling_price_minor, currency_code, "
            "track_inventory, created_at, updated_at) VALUES (?, ?, ?, ?, 1000, 'MYR', ?, 'now', 'now')",
            id, company_id.empty() ? company : company_id, item_type, "Item " + id, tracked);
  }

  // A valid draft of the saved customer with two lines, the second taxed.
  Json draft(const std::string& kind = "invoice") const {
    Json second = line_input("Widget", 1500, 2000);
    second["taxId"] = "tax-sst";
    second["itemId"] = "item-1";
    return {{"companyId", company},
            {"kind", kind},
            {"customerId", customer},
            {"issueDate", "2025-03-01"},
            {"dueDate", "2025-03-31"},
            {"currencyCode", "MYR"},
            {"documentDiscountType", "none"},
            {"documentDiscountValue", 0},
            {"shippingMinor", 0},
            {"roundingMinor", 0},
            {"presentation", Json::object()},
            {"lines", Json::array({line_input(), second})}};
  }

  // Hands back the raw reply without asserting, for tests that expect a refusal.
  Reply save(const Json& input) { return h.call("document_save_draft", {{"input", input}}); }

  // Saves and answers the stored document (a failed save fails the test).
  OJson saved(const Json& input) {
    auto r = save(input);
    return must_succeed(r);
  }

  // Just the empty string selects the fixture's company; a blank such as one space is sent on as
  // it is.
  Reply get(const std::string& kind, const std::string& id, const std::string& company_id = {}) {
    return h.call("document_get",
                  {{"companyId", company_id.empty() ? company : company_id}, {"kind", kind}, {"documentId", id}});
  }

  // A DocumentActionInput command on one document.
  Reply act(const std::string& command, const std::string& kind, const std::string& id, std::int64_t revision) {
    return h.call(command,
                  {{"input", {{"companyId", company}, {"kind", kind}, {"documentId", id}, {"revision", revision}}}});
  }

  // The input that saves an answered draft again, unchanged.
  Json resave_of(const Json& base, const OJson& document) const {
    // Lines are matched by position up to the shorter list, so a line added to base stays without
    // an id. A customerId that base lacks is not filled in either.
    Json input = base;
    input["id"] = document["id"];
    input["revision"] = document["revision"];
    for (std::size_t i = 0; i < input["lines"].size() && i < document["lines"].size(); ++i)
      input["lines"][i]["id"] = document["lines"][i]["id"];
    return input;
  }

  CommandHarness h;
  std::string company;
  std::string customer;
  int customers_made = 0;
};

}  // namespace tallowen::testing::documents
