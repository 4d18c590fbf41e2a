#pragma once
// Shared helpers of the contact-group tests and of the group batches: many
// customers made at once straight in the database, and groups saved through
// the command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/customers/customer_test_support.hpp"

namespace tallowen::testing::contact_groups {

using namespace tallowen::testing::customers;
using companies::conflict_error;

// `count` active customers of the company, ids "<prefix>-0001"... and display
// names "<prefix> 0001"..., written in one statement; answers their ids in
// that order.
inline std::vector<std::string> insert_customers(CommandHarness& h, const std::string& company_id, int count,
                                                 const std::string& prefix = "c") {
  sql_run(h,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
          "INSERT INTO customers (id, company_id, customer_type, display_name, first_name, currency_code, "
          "created_at, updated_at) SELECT ?2 || '-' || printf('%04d', i), ?3, 'individual', "
          "?2 || ' ' || printf('%04d', i), ?2 || ' ' || printf('%04d', i), 'MYR', CURRENT_TIMESTAMP, "
          "CURRENT_TIMESTAMP FROM n",
          count, prefix, company_id);
  std::vector<std::string> ids;
  char buffer[16];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(buffer, sizeof buffer, "%04d", i);
    ids.push_back(prefix + "-" + buffer);
  }
  return ids;
}

inline Json group_input(const std::string& company_id, const std::vector<std::string>& customer_ids,
                        const std::string& name = "Newsletter") {
  return {{"companyId", company_id}, {"name", name}, {"customerIds", customer_ids}};
}

// Saves a group through the command and answers its record (null with a
// test failure when the command fails).
inline OJson save_group(CommandHarness& h, const Json& input) {
  auto r = h.call("contact_group_save", {{"input", input}});
  return must_succeed(r);
}

inline std::string save_group_id(CommandHarness& h, const std::string& company_id,
                                 const std::vector<std::string>& customer_ids, const std::string& name = "Newsletter") {
  auto record = save_group(h, group_input(company_id, customer_ids, name));
  return record.is_null() ? std::string() : record["id"].get<std::string>();
}

}  // namespace tallowen::testing::contact_groups
