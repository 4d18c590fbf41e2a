// Editing payments, bulk edits, bulk reversal, archive and restore.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::payments {
namespace {

// Drives the commands that change payments already recorded, and checks the reply, the stored rows
// and the audit log after each. A request names the revision it was based on. A new payment has
// revision 1 and every accepted change adds one, so tests count changes to know which number to
// send next. A stale revision, a wrong state or an unknown payment all answer "conflict". Bulk
// commands take a list of payment and revision pairs and change the whole list or nothing.
class PaymentEditsTest : public PaymentsTest {
 protected:
  // A complete valid edit, from which tests alter single fields. The blanks around the method are
  // deliberate: the stored value must be "cheque".
  Json update_input(const std::string& id, std::int64_t revision) const {
    return {{"companyId", company}, {"paymentId", id},        {"revision", revision},
            {"paymentDate", "2025-04-01"}, {"method", " cheque "}, {"reference", "CHQ-7"},
            {"notes", "Cleared"}};
  }
  Reply update(const Json& input) { return h.call("payment_update", {{"input", input}}); }

  // Keeps the order and any repeats of the pairs, so a test can send the same payment twice or put
  // the stale one last.
  static Json selection(const std::vector<std::pair<std::string, std::int64_t>>& payments) {
    Json list = Json::array();
    for (const auto& [id, revision] : payments) list.push_back({{"paymentId", id}, {"revision", revision}});
    return list;
  }
  // Keys in extra are merged last. Archive, restore and reverse need none, while the bulk update
  // passes its new date or method this way.
  Reply bulk(const std::string& command, const Json& payments, Json extra = Json::object()) {
    Json input = {{"companyId", company}, {"payments", payments}};
    input.update(extra);
    return h.call(command, {{"input", input}});
  }
  std::string id_of(const OJson& payment) { return payment["id"].get<std::string>(); }
};

TEST_F(PaymentEditsTest, UpdateChangesTheDetailsOnceAndClearsBlankTexts) {
  const std::string id = id_of(recorded(1000));
  auto r = update(update_input(id, 1));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["revision"], 2);
  EXPECT_EQ(r.json["paymentDate"], "2025-04-01");
  EXPECT_EQ(r.json["method"], "cheque");
  EXPECT_EQ(r.json["reference"], "CHQ-7");
  EXPECT_EQ(r.json["notes"], "Cleared");
  // The edit carries no amount, and the amount and payment number stay as recorded.
  EXPECT_EQ(r.json["amountMinor"], 1000);
  EXPECT_EQ(r.json["paymentNumber"], "REC-2025-00001");
  EXPECT_EQ(audit_count(id, "updated"), 1);
  // The same request again is stale.
  EXPECT_EQ(failure_of(update(update_input(id, 1))), "conflict");

  Json cleared = update_input(id, 2);
  // Two ways of giving no text, blanks and a missing key. Both fields held values from the first
  // edit, so null shows that an edit replaces them and does not keep what was left out.
  cleared["reference"] = "  ";
  cleared.erase("notes");
  r = update(cleared);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_TRUE(r.json["reference"].is_null());
  EXPECT_TRUE(r.json["notes"].is_null());
}

// Sends the same value through three commands and expects the same answer from each, so a rule
// changed in one path only fails here.
TEST_F(PaymentEditsTest, RecordingAGroupRecordingAndEditingApplyTheSameTextRules) {
  // The group recording needs a group with a member, and this one has the fixture's customer.
  sql_run(h, "INSERT INTO contact_groups (id, company_id, name) VALUES ('g1', ?, 'Members')", company);
  sql_run(h, "INSERT INTO contact_group_members (group_id, customer_id) VALUES ('g1', ?)", customer);
  const std::string id = id_of(recorded(1000));
  struct Case {
    const char* key;
    Json value;
    std::string expected;  // "ok", or the refusal
  };
  const std::string two_lines = "Paid at the counter\nReceipt sent by post";
  // A line break is accepted in notes but refused in reference. The string with a zero byte is
  // built with its length, 3, because a plain literal would end at the "a".
  const std::vector<Case> cases = {
      {"notes", two_lines, "ok"},
      {"notes", std::string(4001, 'n'), "notes: Use 4000 characters or fewer."},
      {"notes", std::string("a\0b", 3), "notes: Remove control characters from this field."},
      {"reference", "CHQ\n7", "reference: Remove control characters from this field."},
      {"reference", std::string(161, 'r'), "reference: Use 160 characters or fewer."},
      {"method", std::string(81, 'm'), "method: Use 80 characters or fewer."},
      {"paymentDate", "2025-02-30", "paymentDate: Use a valid ISO date."},
  };
  // Follows the one payment that is edited throughout. Only the first case is accepted, so it goes
  // from 1 to 2 and the six refused edits after it are sent with 2.
  std::int64_t revision = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
    Json one = record_input(1000, Json::array());
    Json group = {{"companyId", company}, {"groupId", "g1"}, {"paymentDate", "2025-03-10"}, {"method", "cash"},
                  {"amountMinor", 500}, {"currencyCode", "MYR"}};
    Json edit = update_input(id, revision);
    // The case replaces one key in three otherwise valid requests, so a refusal can only come from
    // that key.
    one[c.key] = c.value;
    group[c.key] = c.value;
    edit[c.key] = c.value;
    EXPECT_EQ(failure_of(record(one)), c.expected);
    EXPECT_EQ(failure_of(h.call("payment_record_group", {{"input", group}})), c.expected);
    const Reply edited = update(edit);
    EXPECT_EQ(failure_of(edited), c.expected);
    if (edited.ok()) {
      ++revision;
      // The accepted text must come back exactly as sent, line break included.
      EXPECT_EQ(edited.json[c.key], c.value);
    }
  }
}

TEST_F(PaymentEditsTest, NotesKeepTheirLineBreaksWhenEditedAsWhenRecorded) {
  Json input = record_input(1000, Json::array());
  input["notes"] = "Paid at the counter\nReceipt sent by post";
  auto recorded_reply = record(input);
  ASSERT_TRUE(recorded_reply.ok()) << recorded_reply.text;
  const std::string id = id_of(recorded_reply.json);
  Json edit = update_input(id, 1);
  // Sends back the notes as the recording answered them, as a form would when only the date is
  // changed. The edit must accept what the recording accepted.
  edit["notes"] = recorded_reply.json["notes"];
  edit["paymentDate"] = "2025-04-02";
  auto r = update(edit);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["notes"], "Paid at the counter\nReceipt sent by post");
  EXPECT_EQ(r.json["paymentDate"], "2025-04-02");
  // The first edit was accepted, so the current revision is 2 and the refusal comes from the text.
  edit = update_input(id, 2);
  edit["notes"] = std::string("a\0b", 3);
  EXPECT_EQ(failure_of(update(edit)), "notes: Remove control characters from this field.");
}

// Spoils one field at a time and expects that field's own message. The refused edits leave the
// payment at revision 1, which is why the valid edit at the end can still send 1.
TEST_F(PaymentEditsTest, UpdateChecksItsFieldsInOrder) {
  const std::string id = id_of(recorded(1000));
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string expected;
  };
  // "2025-02-28T" and "20255-02-28" are both 11 characters long, yet the first is refused for its
  // length and the second for its year. Changing how the date checks are ordered can swap these
  // messages.
  const std::vector<Case> cases = {
      {"blank company", [](Json& i) { i["companyId"] = ""; }, "companyId: " + required_sentence},
      {"blank payment", [](Json& i) { i["paymentId"] = " "; }, "paymentId: " + required_sentence},
      {"30 February", [](Json& i) { i["paymentDate"] = "2025-02-30"; }, "paymentDate: Use a valid ISO date."},
      {"long date", [](Json& i) { i["paymentDate"] = "2025-02-28T"; }, "paymentDate: " + length_sentence(10)},
      {"five-digit year", [](Json& i) { i["paymentDate"] = "20255-02-28"; }, "paymentDate: Use a date between 1900 and 2999."},
      {"blank method", [](Json& i) { i["method"] = ""; }, "method: " + required_sentence},
      {"long reference", [](Json& i) { i["reference"] = std::string(161, 'r'); }, "reference: " + length_sentence(160)},
      {"long notes", [](Json& i) { i["notes"] = std::string(4001, 'n'); }, "notes: " + length_sentence(4000)},
  };
  for (const auto& c : cases) {
    Json input = update_input(id, 1);
    c.change(input);
    EXPECT_EQ(failure_of(update(input)), c.expected) << c.name;
  }
  // 2024 is a leap year, so 29 February is a real date, unlike the 30 February above. The unusual
  // method shows that any text within the limit is taken, not only known names.
  Json leap = update_input(id, 1);
  leap["paymentDate"] = "2024-02-29";
  leap["method"] = "crypto voucher";
  auto r = update(leap);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["method"], "crypto voucher");
}

// The reversed and archived payments are sent with their current revision, 2, so their state
// causes the refusal and not a stale number.
TEST_F(PaymentEditsTest, ReversedArchivedAndForeignPaymentsRefuseEveryEdit) {
  const std::string reversed = id_of(recorded(1000));
  ASSERT_TRUE(reverse(reversed, 1).ok());
  const std::string archived = id_of(recorded(1000));
  ASSERT_TRUE(bulk("payment_archive", selection({{archived, 1}})).ok());
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));
  const std::string mine = id_of(recorded(1000));
  // The payment exists at revision 1 but belongs to the first company. Naming the other company
  // gives the same answer as a payment that does not exist.
  Json foreign = update_input(mine, 1);
  foreign["companyId"] = other_company;
  EXPECT_EQ(failure_of(update(update_input(reversed, 2))), "conflict");
  EXPECT_EQ(failure_of(update(update_input(archived, 2))), "conflict");
  EXPECT_EQ(failure_of(update(foreign)), "conflict");
  EXPECT_EQ(failure_of(update(update_input("no-such-payment", 1))), "conflict");
  // Reversing and archiving log other actions, so a row here could only come from an edit that
  // should have been refused.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action = 'updated'"), 0);
  // Restoring makes the archived payment editable again.
  ASSERT_TRUE(bulk("payment_restore", selection({{archived, 2}})).ok());
  // Archiving made the revision 2 and restoring made it 3, so 3 is the number to send.
  EXPECT_TRUE(update(update_input(archived, 3)).ok());
}

TEST_F(PaymentEditsTest, BulkUpdateIsAllOrNothingAndKeepsWhatIsNotGiven) {
  const std::string a = id_of(recorded(100));
  const std::string b = id_of(recorded(200));
  const std::string c = id_of(recorded(300));
  // The third is stale: nothing changes and no audit row is written.
  EXPECT_EQ(failure_of(bulk("payment_bulk_update", selection({{a, 1}, {b, 1}, {c, 9}}), {{"method", "card"}})),
            "conflict");
  // Looks at the method and the revision. The first two payments were valid and stand before the
  // stale one, so a partial update would show here.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM payments WHERE method = 'card' OR revision <> 1"), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action = 'bulk_updated'"), 0);

  // Gives the first payment a date of its own, so that the bulk update keeping it can be seen.
  // Direct SQL does not raise the revision, which is still 1 for the next call.
  sql_run(h, "UPDATE payments SET payment_date = '2025-01-05' WHERE id = ?", a);
  auto r = bulk("payment_bulk_update", selection({{a, 1}, {b, 1}}), {{"method", " card "}});
  ASSERT_TRUE(r.ok()) << r.text;
  // The reply is the number of payments changed.
  EXPECT_EQ(r.json, 2);
  EXPECT_EQ(get_payment(a).json["paymentDate"], "2025-01-05");
  EXPECT_EQ(get_payment(b).json["method"], "card");
  EXPECT_EQ(get_payment(b).json["revision"], 2);
  EXPECT_EQ(audit_count(a, "bulk_updated"), 1);
  // A null method counts as not given: the date changes and the "card" set before stays. In the
  // single edit a missing text is cleared instead.
  r = bulk("payment_bulk_update", selection({{a, 2}}), {{"paymentDate", "2025-06-30"}, {"method", nullptr}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(get_payment(a).json["paymentDate"], "2025-06-30");
  EXPECT_EQ(get_payment(a).json["method"], "card");
  // An identifier sent with blanks around it is read trimmed, as every id is.
  ASSERT_TRUE(bulk("payment_bulk_update", selection({{" " + c, 1}}), {{"method", "cash"}}).ok());
  EXPECT_EQ(get_payment(c).json["method"], "cash");
}

// None of these ids exist. Getting the selection's message and not "conflict" shows that the list
// is checked before the payments are looked up.
TEST_F(PaymentEditsTest, SelectionsAreCheckedBeforeAnythingIsRead) {
  std::vector<std::pair<std::string, std::int64_t>> hundred;
  for (int i = 0; i < 100; ++i) hundred.emplace_back("p-" + std::to_string(i), 1);
  auto over = hundred;
  over.emplace_back("p-100", 1);
  const std::string between = "payments: Choose between 1 and 100 payments.";
  struct Case {
    const char* name;
    Json payments;
    std::string expected;
  };
  // The selection check, shared by the four bulk commands.
  const std::vector<Case> selections = {
      {"none", Json::array(), between},
      {"101", selection(over), between},
      {"blank id", selection({{"a", 1}, {"  ", 1}}), "paymentId: " + required_sentence},
      {"long id", selection({{std::string(65, 'p'), 1}}), "paymentId: " + length_sentence(64)},
      {"twice", selection({{"a", 1}, {"b", 1}, {"a", 2}}), "payments: Each payment can only be selected once."},
  };
  for (const auto& c : selections) {
    // The bulk update is given a valid method, so the selection is the only thing wrong with the
    // request.
    EXPECT_EQ(failure_of(bulk("payment_bulk_update", c.payments, {{"method", "cash"}})), c.expected) << c.name;
    for (const char* command : {"payment_archive", "payment_restore", "payment_bulk_reverse"})
      EXPECT_EQ(failure_of(bulk(command, c.payments)), c.expected) << c.name << " " << command;
  }
  struct UpdateCase {
    const char* name;
    Json extra;
    std::string expected;
  };
  // The selection is valid in form here, so the message must come from the new values. At least
  // one of date and method is required.
  const std::vector<UpdateCase> updates = {
      {"neither date nor method", Json::object(), "payments: Choose a payment date or method to update."},
      {"blank method", {{"method", ""}}, "method: " + required_sentence},
      {"bad date", {{"paymentDate", "2025-13-01"}}, "paymentDate: Use a valid ISO date."},
  };
  for (const auto& c : updates)
    EXPECT_EQ(failure_of(bulk("payment_bulk_update", selection({{"a", 1}}), c.extra)), c.expected) << c.name;
  // Exactly 100 passes the check (and then finds no such payments).
  EXPECT_EQ(failure_of(bulk("payment_archive", selection(hundred))), "conflict");
  EXPECT_EQ(failure_of(h.call("payment_archive", {{"input", {{"companyId", " "}, {"payments", selection({{"a", 1}})}}}})),
            "companyId: " + required_sentence);
}

// Follows two payments through their revisions: the posted one goes 1, 2, 3 and the reversed one,
// which starts this test's archive at 2, goes 3 and then 4.
TEST_F(PaymentEditsTest, ArchiveAndRestoreMoveTheWholeSelection) {
  const std::string posted = id_of(recorded(100));
  const std::string reversed = id_of(recorded(200));
  ASSERT_TRUE(reverse(reversed, 1).ok());
  auto r = bulk("payment_archive", selection({{posted, 1}, {reversed, 2}}));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, 2);
  EXPECT_EQ(get_payment(posted).json["isArchived"], true);
  EXPECT_EQ(get_payment(reversed).json["revision"], 3);
  EXPECT_EQ(audit_count(reversed, "archived"), 1);
  // An archived payment cannot be reversed; archiving twice is refused.
  EXPECT_EQ(failure_of(reverse(posted, 2)), "conflict");
  EXPECT_EQ(failure_of(bulk("payment_archive", selection({{posted, 2}}))), "conflict");
  // The old revision no longer restores.
  EXPECT_EQ(failure_of(bulk("payment_restore", selection({{posted, 1}}))), "conflict");
  r = bulk("payment_restore", selection({{posted, 2}, {reversed, 3}}));
  ASSERT_TRUE(r.ok()) << r.text;
  // Archiving is separate from the status, so each payment comes back with the status it had.
  EXPECT_EQ(get_payment(posted).json["status"], "posted");
  EXPECT_EQ(get_payment(reversed).json["status"], "reversed");
  EXPECT_EQ(get_payment(posted).json["isArchived"], false);
  // 3 is the current revision, but the payment is no longer archived and there is nothing to
  // restore.
  EXPECT_EQ(failure_of(bulk("payment_restore", selection({{posted, 3}}))), "conflict");
  // The refused restores before and after the accepted one have left no audit row.
  EXPECT_EQ(audit_count(posted, "restored"), 1);
}

TEST_F(PaymentEditsTest, ArchivingTwoOfWhichOneIsStaleArchivesNeither) {
  const std::string a = id_of(recorded(100));
  const std::string b = id_of(recorded(200));
  // The edit takes b to revision 2, which makes the 1 sent below stale. a is valid and comes
  // first, so it would be archived if the payments were handled independently.
  ASSERT_TRUE(update(update_input(b, 1)).ok());
  EXPECT_EQ(failure_of(bulk("payment_archive", selection({{a, 1}, {b, 1}}))), "conflict");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM payments WHERE archived_at IS NOT NULL"), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action = 'archived'"), 0);
}

TEST_F(PaymentEditsTest, BulkReverseGivesEveryShareBackInOneTransaction) {
  // Shares of 1000, 2000 and 3000 leave 6000 paid and 4000 open on the invoice of 10000.
  const std::string inv = invoice(10000);
  const std::string a = id_of(recorded(1000, Json::array({allocation(inv, 1000)})));
  const std::string b = id_of(recorded(2000, Json::array({allocation(inv, 2000)})));
  const std::string c = id_of(recorded(3000, Json::array({allocation(inv, 3000)})));
  // One refused payment (stale) leaves all three posted.
  EXPECT_EQ(failure_of(bulk("payment_bulk_reverse", selection({{a, 1}, {b, 1}, {c, 5}}))), "conflict");
  // The failed call must leave the invoice as it was too, not only the payments.
  EXPECT_EQ(invoice_state(inv), (InvoiceState{"partially_paid", 6000, 4000}));
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM payments WHERE status = 'reversed'"), 0);
  auto r = bulk("payment_bulk_reverse", selection({{a, 1}, {b, 1}, {c, 1}}));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, 3);
  // With all three shares given back nothing is paid, the balance is 10000 again and the status
  // returns from partially paid to issued.
  EXPECT_EQ(invoice_state(inv), (InvoiceState{"issued", 0, 10000}));
  // Exactly one row for each payment: the refused attempt before it added none.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action = 'reversed'"), 3);
  expect_sound_ledger();
}

}  // namespace
}  // namespace tallowen::testing::payments
