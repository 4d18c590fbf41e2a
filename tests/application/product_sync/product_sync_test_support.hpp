#pragma once
// Shared fixture of the product workspace tests: a company made through
// company_create, the workspace command called with an action, and direct
// rows of the catalogue tables the actions read.

#include <gtest/gtest.h>

#include <string>

#include "application/companies/company_test_support.hpp"

namespace tallowen::testing::product_sync {

using namespace tallowen::testing::companies;

class ProductWorkspaceTest : public ::testing::Test {
 protected:
  CommandHarness h;
  std::string company = create_company(h);

  // Calls the workspace with `action` and its members (the company added
  // unless the members name one).
  Reply workspace(const std::string& action, Json members = Json::object()) {
    if (!members.contains("companyId")) members["companyId"] = company;
    members["action"] = action;
    return h.call("product_workspace", {{"input", members}});
  }

  // The answer of a call that must succeed.
  OJson answer(const std::string& action, Json members = Json::object()) {
    auto r = workspace(action, std::move(members));
    return must_succeed(r);
  }

  // The message key of a product error, or the error code of another
  // failure, or "ok".
  std::string failure(const std::string& action, Json members = Json::object()) {
    auto r = workspace(action, std::move(members));
    if (r.ok()) return "ok";
    if (r.rejected()) return r.text;
    if (r.json["code"] == "product_sync") return r.json["message"].get<std::string>();
    return r.json["code"].get<std::string>();
  }

  void add_item(const std::string& id, const std::optional<std::string>& sku) {
    sql_run(h,
            "INSERT INTO items (id, company_id, item_type, name, sku, currency_code, created_at, updated_at) "
            "VALUES (?, ?, 'product', ?, ?, 'MYR', 't', 't')",
            id, company, "Item " + id, sku);
  }
};

}  // namespace tallowen::testing::product_sync
