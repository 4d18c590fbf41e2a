// One payment for every active member of a contact group, all or none.

#include <cstdint>
#include <string>
#include <vector>

#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::payments {
namespace {

// Records one payment per group member with a single command and checks that a refusal leaves
// nothing behind. Groups and memberships are written straight into the tables, and the command is
// then called with an input that each test adapts. After success the tests follow the returned ids
// to the payments and their audit rows. After a refusal they look at the payments and at the next
// receipt number, which must not have moved.
class GroupPaymentsTest : public PaymentsTest {
 protected:
  // Deletion is a timestamp in the row, not a removed row, so a deleted group still has its
  // members.
  std::string group(const std::vector<std::string>& members, bool deleted = false) {
    const std::string id = "group-" + std::to_string(++groups_made);
    sql_run(h, "INSERT INTO contact_groups (id, company_id, name, deleted_at) VALUES (?, ?, ?, ?)", id, company,
            "Group " + id, deleted ? std::optional<std::string>("2025-01-01 00:00:00") : std::nullopt);
    for (const auto& member : members)
      sql_run(h, "INSERT INTO contact_group_members (group_id, customer_id) VALUES (?, ?)", id, member);
    return id;
  }
  // The lower-case currency and the blanks around the reference are deliberate: the stored payment
  // must show "MYR" and "Club fees".
  Json group_input(const std::string& group_id) const {
    return {{"companyId", company}, {"groupId", group_id}, {"paymentDate", "2025-03-10"}, {"method", "cash"},
            {"amountMinor", 2500},  {"currencyCode", "myr"}, {"reference", " Club fees "}};
  }
  Reply record_group(const Json& input) { return h.call("payment_record_group", {{"input", input}}); }
  // The number the next receipt will get. A value still at 1 means that a refused call used up
  // none.
  std::int64_t receipt_next_value() {
    return sql_value<std::int64_t>(h,
                                   "SELECT next_value FROM company_number_sequences WHERE company_id = ? AND "
                                   "document_type = 'receipt'",
                                   company);
  }
  // Keeps ids apart when one test makes several groups. Each test gets a new fixture, so counting
  // starts again at "group-1".
  int groups_made = 0;
};

TEST_F(GroupPaymentsTest, RecordsOneFullUnallocatedPaymentPerActiveMemberInNameOrder) {
  const std::string cara = add_customer("Cara");
  // The lower-case name tests the sorting: a plain byte comparison would put "alan" after "Bob"
  // and "Cara".
  const std::string alan = add_customer("alan");
  const std::string bob = add_customer("Bob");
  const std::string gone = add_customer("Archived Anna");
  // The archived contact stays a member of the group, so it is the command that must leave it out.
  sql_run(h, "UPDATE customers SET is_archived = TRUE WHERE id = ?", gone);
  // Listed in a different order from the expected one, so that insertion order cannot pass for
  // name order.
  const std::string g = group({cara, alan, bob, gone});
  auto r = record_group(group_input(g));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"ids", "count"}));
  EXPECT_EQ(r.json["count"], 3);
  // Stops the test on a wrong size, because the loop below reads three entries by index.
  ASSERT_EQ(r.json["ids"].size(), 3u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {alan, "alan"}, {bob, "Bob"}, {cara, "Cara"}};
  for (std::size_t i = 0; i < 3; ++i) {
    auto p = get_payment(r.json["ids"][i].get<std::string>());
    ASSERT_TRUE(p.ok()) << p.text;
    EXPECT_EQ(p.json["customerId"], expected[i].first);
    EXPECT_EQ(p.json["customerName"], expected[i].second);
    // Numbers follow the name order without gaps: "alan" gets REC-2025-00001 and "Cara"
    // REC-2025-00003.
    EXPECT_EQ(p.json["paymentNumber"], "REC-2025-0000" + std::to_string(i + 1));
    EXPECT_EQ(p.json["amountMinor"], 2500);
    EXPECT_EQ(p.json["allocatedMinor"], 0);
    EXPECT_EQ(p.json["currencyCode"], "MYR");
    EXPECT_EQ(p.json["reference"], "Club fees");
    EXPECT_EQ(p.json["status"], "posted");
    EXPECT_EQ(p.json["revision"], 1);
    EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'recorded'",
                                     p.json["id"].get<std::string>()),
              "Group payment recorded as unallocated");
  }
  // Besides one audit row per payment, the group gets a single row of its own with the number of
  // payments.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT summary FROM audit_logs WHERE entity_type = 'contact_group' AND entity_id "
                                   "= ? AND action = 'payments_recorded'",
                                   g),
            "3 unallocated payments recorded");
  expect_sound_ledger();
}

TEST_F(GroupPaymentsTest, AMemberInAnotherCurrencyStoresNothing) {
  const std::string a = add_customer("Alpha");
  // Last of the three by name, so the two valid members before it would already have payments if
  // the command stored them one by one without undoing them.
  const std::string z = add_customer_in("Zulu Pte", "SGD");
  const std::string b = add_customer("Beta");
  EXPECT_EQ(failure_of(record_group(group_input(group({a, z, b})))),
            "currencyCode: Every contact in the group must use the selected currency. Split mixed-currency contacts "
            "into separate groups.");
  EXPECT_EQ(count_rows(h, "payments"), 0);
  // Covers both kinds of row, the one per payment and the one for the group.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action IN ('recorded', "
                                       "'payments_recorded')"),
            0);
  EXPECT_EQ(receipt_next_value(), 1);
}

TEST_F(GroupPaymentsTest, RefusesMissingGroupsGroupsWithoutActiveMembersAndBadFields) {
  const std::string archived = add_customer("Archived");
  sql_run(h, "UPDATE customers SET is_archived = TRUE WHERE id = ?", archived);
  const std::string only_archived = group({archived});
  // This group has the fixture's customer as a member, so it is not refused for being empty.
  const std::string deleted = group({customer}, true);
  struct Case {
    const char* name;
    Json input;
    std::string expected;
  };
  Json blank_group = group_input(" ");
  // This input and the one with the bad currency use the group without active contacts. They still
  // expect the error of their own field, so the fields are checked before the members.
  Json zero = group_input(only_archived);
  zero["amountMinor"] = 0;
  Json bad_code = group_input(only_archived);
  // Three characters long, so only the digit makes it wrong.
  bad_code["currencyCode"] = "M1R";
  const std::vector<Case> cases = {
      {"no active members", group_input(only_archived), "groupId: The contact group has no active contacts."},
      {"deleted group", group_input(deleted), "not_found"},
      {"unknown group", group_input("no-such-group"), "not_found"},
      {"blank group", blank_group, "groupId: " + required_sentence},
      {"zero amount", zero, "amount: Enter a payment amount greater than zero."},
      {"bad currency", bad_code, "currencyCode: Use a three-letter ISO currency code."},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(record_group(c.input)), c.expected) << c.name;
  EXPECT_EQ(count_rows(h, "payments"), 0);
  // Six refusals in a row have left the receipt sequence where it started.
  EXPECT_EQ(receipt_next_value(), 1);
}

}  // namespace
}  // namespace tallowen::testing::payments
