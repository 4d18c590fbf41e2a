// Columns that point at other rows and are probed one value at a time (when a
// draft's lines are replaced, or when the rows of a parent are read) are read
// through an index, never by scanning their table.

#include <gtest/gtest.h>

#include <string>

#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::db {
namespace {

struct ProbedColumn {
  const char* table;
  const char* column;
  const char* index;
};

constexpr ProbedColumn probed_columns[] = {
    {"credit_note_items", "invoice_item_id", "idx_credit_note_items_invoice_item"},
    {"credit_note_items", "credit_note_id", "idx_credit_note_items_credit_note"},
    {"invoices", "source_quote_id", "idx_invoices_source_quote"},
    {"invoice_items", "item_id", "idx_invoice_items_item"},
    {"quote_items", "item_id", "idx_quote_items_item"},
    {"customer_contacts", "customer_id", "idx_customer_contacts_customer"},
    {"project_tasks", "project_id", "idx_project_tasks_project"},
    {"expenses", "invoice_id", "idx_expenses_invoice"},
    {"time_entries", "invoice_id", "idx_time_entries_invoice"},
};

class ForeignKeyIndexes : public ::testing::TestWithParam<ProbedColumn> {};

TEST_P(ForeignKeyIndexes, OneValueIsFoundThroughItsIndex) {
  const auto& c = GetParam();
  auto conn = schema_test::new_database();
  ASSERT_TRUE(conn);
  const std::string probe =
      std::string("EXPLAIN QUERY PLAN SELECT 1 FROM ") + c.table + " WHERE " + c.column + " = 'x'";
  auto stmt = conn->prepare(probe);
  ASSERT_TRUE(stmt) << stmt.error().diagnostic();
  std::string plan;
  for (;;) {
    auto row = stmt->step();
    ASSERT_TRUE(row) << row.error().diagnostic();
    if (!*row) break;
    plan += std::string(stmt->column_text(3)) + "\n";
  }
  EXPECT_NE(plan.find(c.index), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
}

INSTANTIATE_TEST_SUITE_P(Columns, ForeignKeyIndexes, ::testing::ValuesIn(probed_columns),
                         [](const auto& info) { return std::string(info.param.index); });

}  // namespace
}  // namespace tallowen::db
