// Allocating a payment's rest, reversing payments, and the money rules over
// sequences of payment operations.

#include <cstdint>
#include <string>
#include <vector>

#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::payments {
namespace {

// Runs the allocate and reverse commands against a test database and checks the reply, the invoice
// figures, the audit rows and the ledger. Hand-written cases come first, for allocation and then
// for reversal; after them a parameterised fixture replays a table of scenarios, one operation per
// step. The payment's revision ties the calls together: a successful allocation or reversal raises
// it, and the next call must carry the new value or it ends in a conflict. Some states are set by
// SQL, which leaves the revision as it was, so that a refusal can be put down to that state alone.
class AllocationTest : public PaymentsTest {};

TEST_F(AllocationTest, AllocatesTheRestAndRaisesTheRevision) {
  const std::string a = invoice(10000);
  const std::string b = invoice(3000);
  // 5000 of the 8000 is placed at once, which leaves 3000, exactly the total of the second
  // invoice. The next call therefore uses up the payment and pays that invoice in full.
  auto payment = recorded(8000, Json::array({allocation(a, 5000)}));
  auto r = allocate(payment, Json::array({allocation(b, 3000)}));
  ASSERT_TRUE(r.ok()) << r.text;
  // A freshly recorded payment has revision 1. The refusal further down passes this reply instead
  // of the first one, so it carries revision 2 and fails on the amount, not on a stale revision.
  EXPECT_EQ(r.json["revision"], 2);
  EXPECT_EQ(r.json["allocatedMinor"], 8000);
  EXPECT_EQ(r.json["unallocatedMinor"], 0);
  EXPECT_EQ(r.json["allocations"].size(), 2u);
  EXPECT_EQ(invoice_state(b), (InvoiceState{"paid", 3000, 0}));
  const std::string id = payment["id"].get<std::string>();
  EXPECT_EQ(audit_count(id, "allocated"), 1);
  EXPECT_EQ(audit_count(b, "payment_allocated"), 1);
  // Fully allocated now: one unit more is over the rest.
  EXPECT_EQ(failure_of(allocate(r.json, Json::array({allocation(a, 1)}))),
            "allocations: Allocations exceed the available payment amount.");
  expect_sound_ledger();
}

// The expected errors show the order of the checks: an empty list and a blank id are reported
// beside their field, then the state and revision of the payment, and only then the amounts of the
// shares.
TEST_F(AllocationTest, RefusesStaleOrClosedPaymentsBeforeLookingAtTheShares) {
  const std::string a = invoice(10000);
  auto payment = recorded(5000);
  const std::string id = payment["id"].get<std::string>();
  EXPECT_EQ(failure_of(allocate(payment, Json::array())), "allocations: Choose at least one invoice allocation.");
  // Works on a copy, because the calls below still need the real id.
  Json blank = payment;
  blank["id"] = " ";
  EXPECT_EQ(failure_of(allocate(blank, Json::array({allocation(a, 1)}))), "paymentId: " + required_sentence);

  // Raises the stored revision to 2 while `payment` still holds 1, which makes it the stale copy
  // for the next check.
  auto moved = allocate(payment, Json::array({allocation(a, 1000)}));
  ASSERT_TRUE(moved.ok()) << moved.text;
  // The old revision is stale, even with a share that is itself refused.
  EXPECT_EQ(failure_of(allocate(payment, Json::array({allocation(a, 0)}))), "conflict");

  // Only the archive mark changes here. The call below sends the current revision 2, so its
  // conflict comes from the mark.
  sql_run(h, "UPDATE payments SET archived_at = CURRENT_TIMESTAMP WHERE id = ?", id);
  EXPECT_EQ(failure_of(allocate(moved.json, Json::array({allocation(a, 1000)}))), "conflict");
  // The mark has to go again, since an archived payment would refuse the reversal below as well.
  sql_run(h, "UPDATE payments SET archived_at = NULL WHERE id = ?", id);

  ASSERT_TRUE(reverse(id, 2).ok());
  Json reversed = moved.json;
  // The reversal raised the revision from 2 to 3. With the matching number in place, the conflict
  // can only come from the reversed status, and it comes before the zero share is looked at.
  reversed["revision"] = 3;
  EXPECT_EQ(failure_of(allocate(reversed, Json::array({allocation(a, 0)}))), "conflict");
  // An unknown payment ends in the same conflict as a stale one, not in "not_found".
  EXPECT_EQ(failure_of(h.call("payment_allocate",
                              {{"input", {{"companyId", company}, {"paymentId", "nope"}, {"revision", 1},
                                          {"allocations", Json::array({allocation(a, 1)})}}}})),
            "conflict");
  expect_sound_ledger();
}

// The payment has 4000 left and the invoice 9000 open, so a further 1000 breaks neither money
// rule. What refuses it is that this payment already has a share for this invoice.
TEST_F(AllocationTest, ASecondShareForTheSameInvoiceIsTheDatabaseErrorAndChangesNothing) {
  const std::string a = invoice(10000);
  auto payment = recorded(5000, Json::array({allocation(a, 1000)}));
  EXPECT_EQ(failure_of(allocate(payment, Json::array({allocation(a, 1000)}))), "database");
  // The query needs no filter, because this test stores a single share. Its amount must still be
  // 1000, not 2000.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT amount_minor FROM payment_allocations"), 1000);
  EXPECT_EQ(invoice_state(a), (InvoiceState{"partially_paid", 1000, 9000}));
  // The revision stays at 1, so a refused call does not make the caller's copy stale.
  EXPECT_EQ(revision_of(payment["id"]), 1);
  expect_sound_ledger();
}

class ReversalTest : public PaymentsTest {};

TEST_F(ReversalTest, GivesEveryShareBackAndKeepsTheHistory) {
  const std::string a = invoice(10000);
  const std::string b = invoice(2000);
  auto other = recorded(1000, Json::array({allocation(a, 1000)}));
  // 1000 from the other payment and 9000 from this one fill the invoice of 10000. With the 2000
  // for the second invoice, this payment of 11000 is fully allocated.
  auto payment = recorded(11000, Json::array({allocation(a, 9000), allocation(b, 2000)}));
  EXPECT_EQ(invoice_state(a), (InvoiceState{"paid", 10000, 0}));
  const std::string id = payment["id"].get<std::string>();
  // Counted after both recordings and before the reversal, so that any row the reversal added for
  // an invoice would show up as a difference.
  const auto invoice_audit_rows =
      sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id IN (?, ?)", a, b);
  auto r = reverse(id, 1);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["status"], "reversed");
  EXPECT_FALSE(r.json["reversedAt"].is_null());
  EXPECT_EQ(r.json["revision"], 2);
  // The reversed payment keeps its allocated amount and both shares as history. Only the invoices
  // stop counting them.
  EXPECT_EQ(r.json["allocatedMinor"], 11000);
  EXPECT_EQ(r.json["allocations"].size(), 2u);
  // The other payment still covers part of A; nothing covers B.
  EXPECT_EQ(invoice_state(a), (InvoiceState{"partially_paid", 1000, 9000}));
  // With nothing paid any more the status goes back to "issued", not to "partially_paid".
  EXPECT_EQ(invoice_state(b), (InvoiceState{"issued", 0, 2000}));
  EXPECT_EQ(audit_count(id, "reversed"), 1);
  // No audit row per invoice.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id IN (?, ?)", a, b),
            invoice_audit_rows);
  // 2 is the current revision, so this conflict is about the payment being reversed already.
  EXPECT_EQ(failure_of(reverse(id, 2)), "conflict");
  // The other payment is still posted at revision 1, so here the wrong revision alone is the
  // reason.
  EXPECT_EQ(failure_of(reverse(other["id"], 7)), "conflict");
  expect_sound_ledger();
}

TEST_F(ReversalTest, APaymentWithoutSharesChangesOnlyItself) {
  auto payment = recorded(1000);
  const std::string id = payment["id"].get<std::string>();
  // An identifier is read trimmed, as every id is: with blanks around it, it names the payment.
  ASSERT_TRUE(reverse(" " + id + " ", 1).ok());
  // Looks the row up by the id without blanks, which shows that the audit log holds the trimmed
  // form.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'payment' AND entity_id "
                                       "= ? AND action = 'reversed'",
                                    id),
            1);
  // An empty id is reported beside its field, unlike an unknown one, which is a conflict.
  EXPECT_EQ(failure_of(reverse("", 1)), "paymentId: " + required_sentence);
}

TEST_F(ReversalTest, AVoidedOrArchivedTargetRefusesTheReversal) {
  const std::string a = invoice(10000);
  auto payment = recorded(1000, Json::array({allocation(a, 1000)}));
  const std::string id = payment["id"].get<std::string>();
  sql_run(h, "UPDATE payments SET archived_at = CURRENT_TIMESTAMP WHERE id = ?", id);
  EXPECT_EQ(failure_of(reverse(id, 1)), "conflict");
  // Clears the first obstacle, so that the void invoice is the only thing left to refuse the
  // second attempt.
  sql_run(h, "UPDATE payments SET archived_at = NULL WHERE id = ?", id);
  sql_run(h, "UPDATE invoices SET status = 'void' WHERE id = ?", a);
  EXPECT_EQ(failure_of(reverse(id, 1)), "conflict");
  // After both refusals the payment is still posted at revision 1, so neither attempt left a
  // partial change behind.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status FROM payments WHERE id = ?", id), "posted");
  EXPECT_EQ(revision_of(id), 1);
}

// --- the money rules over sequences of operations --------------------------------

// One operation on the payments of a scenario: payments are named by the
// order in which they were recorded, invoices by their index in `totals`.
struct Op {
  // Decides which of the other fields `run` reads; the rest keep their defaults and are ignored.
  enum Kind { Record, Allocate, Reverse, BulkReverse, Update, Archive, Restore } kind;
  // Counts from 0 and counts successful recordings only, so a refused one does not take a number.
  int payment = 0;                                   // Allocate, Reverse, Update
  std::int64_t amount = 0;                           // Record
  // Pairs of invoice index and amount, sent in this order.
  std::vector<std::pair<int, std::int64_t>> shares;  // Record, Allocate
  // Compared with `failure_of` for the reply: "ok" for success, otherwise the error kind or the
  // field with its message.
  std::string expected = "ok";
  std::vector<int> payments = {};                    // BulkReverse, Archive, Restore
};

// These helpers fill `Op` by position, so a change to the order of its fields must be repeated in
// each of them.
Op record_op(std::int64_t amount, std::vector<std::pair<int, std::int64_t>> shares, std::string expected = "ok") {
  return {Op::Record, 0, amount, std::move(shares), std::move(expected)};
}
Op allocate_op(int payment, std::vector<std::pair<int, std::int64_t>> shares, std::string expected = "ok") {
  return {Op::Allocate, payment, 0, std::move(shares), std::move(expected)};
}
Op reverse_op(int payment, std::string expected = "ok") { return {Op::Reverse, payment, 0, {}, std::move(expected)}; }
Op update_op(int payment, std::string expected = "ok") { return {Op::Update, payment, 0, {}, std::move(expected)}; }
// Meant for the three kinds that take a list: BulkReverse, Archive and Restore. For another kind
// `run` would not look at the list.
Op bulk_op(Op::Kind kind, std::vector<int> payments, std::string expected = "ok") {
  return {kind, 0, 0, {}, std::move(expected), std::move(payments)};
}

struct Scenario {
  const char* name;
  std::vector<Op> ops;
  // Status, paid and balance of the invoices of 10000, 5000 and 2500.
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> invoices;
};

// The test parameter is an index into `scenarios`, not the scenario itself.
class MoneyRulesTest : public PaymentsTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // Creates the three invoices, plays the steps in order, checks result and ledger after each one,
  // and compares the invoices with the expected figures at the end.
  void run(const Scenario& s) {
    SCOPED_TRACE(s.name);
    std::vector<std::string> invoice_ids;
    // The order fixes the indexes used by the scenarios: 0 is the invoice of 10000, 1 that of 5000
    // and 2 that of 2500.
    for (std::int64_t total : {10000, 5000, 2500}) invoice_ids.push_back(invoice(total));
    std::vector<std::string> payment_ids;
    // Turns invoice indexes into ids. The lookup is not range-checked, so a scenario may only use
    // 0 to 2.
    auto shares_of = [&](const Op& op) {
      Json list = Json::array();
      for (const auto& [index, amount] : op.shares) list.push_back(allocation(invoice_ids[index], amount));
      return list;
    };
    for (std::size_t step = 0; step < s.ops.size(); ++step) {
      const Op& op = s.ops[step];
      SCOPED_TRACE("step " + std::to_string(step + 1));
      Reply r{};
      switch (op.kind) {
        case Op::Record:
          r = record(record_input(op.amount, shares_of(op)));
          // A refused recording has no id to keep. Later steps would be off by one if it were
          // counted.
          if (r.ok()) payment_ids.push_back(r.json["id"].get<std::string>());
          break;
        case Op::Allocate: {
          // `at` throws on a number that no recording produced, so a mistake in the table fails
          // the test instead of reading past the end.
          const std::string& id = payment_ids.at(op.payment);
          r = h.call("payment_allocate", {{"input",
                                           {{"companyId", company},
                                            {"paymentId", id},
                                            {"revision", revision_of(id)},
                                            {"allocations", shares_of(op)}}}});
          break;
        }
        case Op::Reverse: {
          const std::string& id = payment_ids.at(op.payment);
          // The revision is read from the database just before the call. A conflict in a scenario
          // thus comes from the state of the payment, never from an outdated number.
          r = reverse(id, revision_of(id));
          break;
        }
        // Changes only the date and the method. The ledger and invoice checks then show that such
        // an edit moves no money.
        case Op::Update: {
          const std::string& id = payment_ids.at(op.payment);
          r = h.call("payment_update", {{"input",
                                         {{"companyId", company},
                                          {"paymentId", id},
                                          {"revision", revision_of(id)},
                                          {"paymentDate", "2025-05-05"},
                                          {"method", "card"}}}});
          break;
        }
        case Op::BulkReverse:
        case Op::Archive:
        case Op::Restore: {
          Json selection = Json::array();
          // Each selected payment carries its own current revision, as they may differ: one may
          // have been edited or allocated more often than another.
          for (int index : op.payments) {
            const std::string& id = payment_ids.at(index);
            selection.push_back({{"paymentId", id}, {"revision", revision_of(id)}});
          }
          const char* command = op.kind == Op::BulkReverse ? "payment_bulk_reverse"
                                : op.kind == Op::Archive   ? "payment_archive"
                                                           : "payment_restore";
          r = h.call(command, {{"input", {{"companyId", company}, {"payments", selection}}}});
          break;
        }
      }
      // A refused step does not end the scenario; later steps build on the state it must have left
      // unchanged.
      EXPECT_EQ(failure_of(r), op.expected);
      // Runs after refused steps too, so a half-applied change is caught at the step that caused
      // it.
      expect_sound_ledger();
    }
    for (std::size_t i = 0; i < s.invoices.size(); ++i) {
      const auto& [status, paid, balance] = s.invoices[i];
      EXPECT_EQ(invoice_state(invoice_ids[i]), (InvoiceState{status, paid, balance})) << "invoice " << i;
    }
  }
};

// Both messages must stay above `scenarios`: objects in one file are initialised in order of
// definition, and the table copies these strings.
const std::string exceeds = "allocations: Allocations exceed the available payment amount.";
const std::string over_balance = "allocations: An allocation exceeds the invoice's open balance.";

// For the third scenario, 9000 less 5000 and 2500 leaves 1500, so 1501 is refused and 1500 fits.
// The last unit meets both an empty rest and a paid invoice, and the expected message shows that
// the rest is checked first. In the fourth, the shares add up to 7502 and fit the payment, but
// 5001 is one more than the invoice of 5000 has open, so the 2500 listed before it must not remain
// either.
const std::vector<Scenario> scenarios = {
    {"record, then reverse: every invoice as before",
     {record_op(12000, {{0, 10000}, {1, 2000}}), reverse_op(0)},
     {{"issued", 0, 10000}, {"issued", 0, 5000}, {"issued", 0, 2500}}},
    {"two payments fill one invoice; reversing the first leaves it partly paid",
     {record_op(6000, {{0, 6000}}), record_op(4000, {{0, 4000}}), reverse_op(0)},
     {{"partially_paid", 4000, 6000}, {"issued", 0, 5000}, {"issued", 0, 2500}}},
    {"allocate the rest later, across invoices",
     {record_op(9000, {{1, 5000}}), allocate_op(0, {{2, 2500}}), allocate_op(0, {{0, 1501}}, exceeds),
      allocate_op(0, {{0, 1500}}), allocate_op(0, {{1, 1}}, exceeds)},
     {{"partially_paid", 1500, 8500}, {"paid", 5000, 0}, {"paid", 2500, 0}}},
    {"a refused share in the middle changes nothing",
     {record_op(9000, {{2, 2500}, {1, 5001}, {0, 1}}, over_balance), record_op(100, {})},
     {{"issued", 0, 10000}, {"issued", 0, 5000}, {"issued", 0, 2500}}},
    {"after a reversal the invoice takes a new payment; reversed payments take nothing",
     {record_op(2500, {{2, 2500}}), reverse_op(0), allocate_op(0, {{2, 1}}, "conflict"), reverse_op(0, "conflict"),
      record_op(2500, {{2, 2500}})},
     {{"issued", 0, 10000}, {"issued", 0, 5000}, {"paid", 2500, 0}}},
    {"edits and archiving move no money; an archived payment is not reversed until restored",
     {record_op(3000, {{0, 1000}, {2, 2000}}), update_op(0), bulk_op(Op::Archive, {0}), reverse_op(0, "conflict"),
      allocate_op(0, {{1, 10}}, "conflict"), bulk_op(Op::Restore, {0}), reverse_op(0)},
     {{"issued", 0, 10000}, {"issued", 0, 5000}, {"issued", 0, 2500}}},
    {"bulk reversal: all or nothing, then all",
     {record_op(4000, {{0, 4000}}), record_op(5000, {{0, 5000}}), record_op(2500, {{2, 2500}}),
      reverse_op(1), bulk_op(Op::BulkReverse, {0, 1, 2}, "conflict"), bulk_op(Op::BulkReverse, {0, 2})},
     {{"issued", 0, 10000}, {"issued", 0, 5000}, {"issued", 0, 2500}}},
    {"a reversed payment keeps its shares out of the invoice while others stay",
     {record_op(4000, {{0, 4000}}), record_op(6000, {{0, 6000}}), bulk_op(Op::BulkReverse, {1}),
      record_op(6000, {{0, 6000}})},
     {{"paid", 10000, 0}, {"issued", 0, 5000}, {"issued", 0, 2500}}},
    {"over-allocation by a second payment is refused",
     {record_op(5000, {{1, 5000}}), record_op(1, {{1, 1}}, over_balance)},
     {{"issued", 0, 10000}, {"paid", 5000, 0}, {"issued", 0, 2500}}},
};

TEST_P(MoneyRulesTest, HoldAfterEveryStep) { run(scenarios[GetParam()]); }

// The range excludes its end, so it yields each valid index, and a scenario added to the table is
// run without a change here.
INSTANTIATE_TEST_SUITE_P(Scenarios, MoneyRulesTest, ::testing::Range<std::size_t>(0, scenarios.size()));

}  // namespace
}  // namespace tallowen::testing::payments
