/*
 * Checks the audit rows, the device lookup and the record ids. The audit tests write through
 * insert_audit_log on the ledger fixture's connection and read the table back with rows(), so they
 * see what the caller's transaction really left behind. The device tests change the devices table
 * directly and then ask load_device_id again. The id tests need no database, but share the id
 * pattern with the audit tests, since audit rows carry ids of the same shape.
 */
#include <gtest/gtest.h>

#include <regex>

#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/ledger_fixture.hpp"
#include "application/financial_common/record_identity.hpp"

namespace tallowen::financial_common {
namespace {

// The third group must begin with 7 (the version) and the fourth with 8, 9, a or b (the variant);
// upper-case hex does not match.
const std::regex uuid_v7_text("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

class AuditLogInsert : public test::LedgerTest {
 protected:
  struct Row {
    std::string id, company_id, entity_type, entity_id, action, summary, created_at;
    std::optional<std::string> metadata_json;
    static constexpr auto fields = std::make_tuple(
        db::field("id", &Row::id), db::field("company_id", &Row::company_id),
        db::field("entity_type", &Row::entity_type), db::field("entity_id", &Row::entity_id),
        db::field("action", &Row::action), db::field("summary", &Row::summary),
        db::field("created_at", &Row::created_at), db::field("metadata_json", &Row::metadata_json));
  };

  // Sorted by id, because the callers index the result. A failed query fails the test here, so an
  // empty list cannot pass for an empty table.
  std::vector<Row> rows() {
    auto all = db::query_all<Row>(conn(),
                                  "SELECT id, company_id, entity_type, entity_id, action, summary, created_at, "
                                  "metadata_json FROM audit_logs ORDER BY id");
    EXPECT_TRUE(all);
    return all ? *all : std::vector<Row>{};
  }
};

TEST_F(AuditLogInsert, WritesOneRowWithANewTimeOrderedId) {
  ASSERT_TRUE(insert_audit_log(conn(), company, "credit_note", "cn-1", "applied", "Credit applied to invoice"));
  ASSERT_TRUE(insert_audit_log(conn(), company, "invoice", "inv-1", "credit_applied", "Credit note applied to invoice"));
  const auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  // The rows are already sorted by id, so this shows only that the ids differ. The checks below,
  // which expect the credit note first, show that id order is insertion order.
  EXPECT_LT(all[0].id, all[1].id);
  for (const auto& row : all) {
    EXPECT_TRUE(std::regex_match(row.id, uuid_v7_text)) << row.id;
    EXPECT_TRUE(std::regex_match(row.created_at, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
        << row.created_at;
    EXPECT_EQ(row.company_id, company);
    EXPECT_FALSE(row.metadata_json);
  }
  EXPECT_EQ(all[0].entity_type, "credit_note");
  EXPECT_EQ(all[0].entity_id, "cn-1");
  EXPECT_EQ(all[0].action, "applied");
  EXPECT_EQ(all[0].summary, "Credit applied to invoice");
  EXPECT_EQ(all[1].entity_type, "invoice");
  EXPECT_EQ(all[1].action, "credit_applied");
}

TEST_F(AuditLogInsert, GoesWithTheCallersTransaction) {
  {
    auto tx = db::Transaction::begin(conn());
    ASSERT_TRUE(tx);
    ASSERT_TRUE(insert_audit_log(conn(), company, "payment", "p-1", "created", "Payment recorded"));
    // A later statement of the same change fails; the caller abandons.
    ASSERT_FALSE(db::execute(conn(), "INSERT INTO payments (id) VALUES ('p-1')"));
  }
  // The transaction left its scope without a commit and took the audit row along, though its own
  // insert had succeeded. An insert that committed by itself would leave one row here.
  EXPECT_TRUE(rows().empty());
}

TEST_F(AuditLogInsert, AnUnknownCompanyIsTheDatabaseError) {
  const Status s = insert_audit_log(conn(), "no-such-company", "expense", "e-1", "updated", "Expense saved");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, AppError::Kind::Database);
  EXPECT_EQ(s.error().text(), "The local database could not complete the operation.");
  EXPECT_TRUE(rows().empty());
}

using DeviceIdLookup = test::LedgerTest;

TEST_F(DeviceIdLookup, IsTheOldestRegisteredDevice) {
  auto registered = value<std::string>("SELECT id FROM devices");
  auto first = load_device_id(conn());
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, registered);

  // Inserted last but dated 1999, so insertion order would still give the registered device.
  run("INSERT INTO devices (id, display_name, platform, created_at, updated_at) "
      "VALUES ('older', 'Old', 'linux', '1999-01-01 00:00:00', '1999-01-01 00:00:00')");
  auto oldest = load_device_id(conn());
  ASSERT_TRUE(oldest);
  EXPECT_EQ(*oldest, std::optional<std::string>("older"));
}

TEST_F(DeviceIdLookup, NoDeviceIsAbsentNotAnError) {
  run("DELETE FROM devices");
  auto none = load_device_id(conn());
  ASSERT_TRUE(none);
  // Two levels: the lookup itself succeeded, and the optional inside it is empty.
  EXPECT_FALSE(*none);
}

TEST(TakeOrGenerateId, KeepsAGivenIdentifierExactly) {
  // Empty text counts as given; only a missing value makes a new id.
  for (const char* given : {"", "  spaced  ", "not-a-uuid", "0190f1de-0000-7000-8000-000000000000"}) {
    EXPECT_EQ(take_or_generate_id(std::string(given)), given);
  }
}

TEST(TakeOrGenerateId, MakesIncreasingVersion7IdsWhenNoneIsGiven) {
  // Empty text sorts before every id, so the first comparison holds. Ids made within one
  // millisecond must still increase.
  std::string previous;
  for (int i = 0; i < 200; ++i) {
    const std::string id = take_or_generate_id(std::nullopt);
    ASSERT_TRUE(std::regex_match(id, uuid_v7_text)) << id;
    ASSERT_LT(previous, id);
    previous = id;
  }
}

}  // namespace
}  // namespace tallowen::financial_common
