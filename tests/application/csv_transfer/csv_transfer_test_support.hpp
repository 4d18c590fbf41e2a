/*
 * Gives the CSV tests a fresh harness with one company and thin wrappers that send a file's text
 * to the preview, import and export commands. A test builds its text from the shared headers,
 * calls a wrapper and then reads the Reply, either as JSON or reduced to one comparable string by
 * outcome_of. Variables and units that a file refers to are created beforehand through the same
 * harness, under the same company.
 */
#pragma once
// Shared fixture of the CSV transfer tests: a company (MYR) made through the
// commands, the three commands called with a file's text, and the rows
// behind their answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/companies/company_test_support.hpp"
#include "application/customers/customer_test_support.hpp"

namespace tallowen::testing::csv_transfer {

using companies::count_rows;
using companies::create_company;
using companies::Json;
using companies::OJson;
using companies::sql_run;
using companies::sql_value;
using companies::validation_error;

inline const std::string bom = "\xEF\xBB\xBF";

// The 21 customer columns in their written order, joined by commas.
inline const std::string customer_header =
    "customer_type,first_name,last_name,display_name,email,phone,address,postal_code,country_name,country_code,"
    "company,job_title,birthday,preferred_language,language_code,tax_number,currency_code,lead_source,"
    "consent_status,payment_terms_days,notes";
// Tests write item rows as plain text in this order, so moving a column here shifts the meaning of
// their cells.
inline const std::string item_header =
    "item_type,sku,name,description,unit,category,selling_price_minor,cost_minor,currency_code,tax";

class CsvTransferTest : public ::testing::Test {
 protected:
  CommandHarness h;
  // Must stay below h: members are initialised in declaration order, and creating the company
  // needs a working harness.
  std::string company = create_company(h);

  Json input(const std::string& entity, const std::string& text) const {
    return {{"companyId", company}, {"entity", entity}, {"csvText", text}};
  }
  Reply preview(const std::string& entity, const std::string& text) {
    return h.call("csv_preview", {{"input", input(entity, text)}});
  }
  // By default invalid rows are not skipped, and the duplicate strategy is "skip".
  Reply import(const std::string& entity, const std::string& text, bool skip_invalid = false,
               const std::string& strategy = "skip") {
    Json in = input(entity, text);
    in["skipInvalid"] = skip_invalid;
    in["duplicateStrategy"] = strategy;
    return h.call("csv_import", {{"input", in}});
  }
  Reply export_file(const std::string& entity, const std::string& format = "csv") {
    return h.call("csv_export", {{"input", {{"companyId", company}, {"entity", entity}, {"format", format}}}});
  }
  std::string exported(const std::string& entity, const std::string& format = "csv") {
    auto r = export_file(entity, format);
    return must_succeed(r).at("content").get<std::string>();
  }

  std::string variable(const std::string& key, const std::string& type = "text", Json options = Json::array()) {
    return customers::create_variable(h, company, key, type, std::move(options));
  }
  // ASSERT macros cannot be used in a function that returns a value, so a failed save is recorded
  // with ADD_FAILURE. The id is then read back from the table by company and name.
  std::string unit(const std::string& name) {
    auto r = h.call("unit_save", {{"input", {{"companyId", company}, {"name", name}, {"symbol", name}}}});
    if (!r.ok()) ADD_FAILURE() << r.text;
    return sql_value<std::string>(h, "SELECT id FROM units WHERE company_id = ? AND name = ?", company, name);
  }
};

// "field: message" of a failed answer, "code" for errors without a field,
// "ok" for a success.
inline std::string outcome_of(const Reply& r) {
  if (r.ok()) return "ok";
  // An answer that is neither a success nor a failure is returned as its raw text, before its JSON
  // is searched for a field.
  if (!r.failed()) return r.text;
  if (r.json.contains("field")) return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
  return r.json["code"].get<std::string>();
}

}  // namespace tallowen::testing::csv_transfer
