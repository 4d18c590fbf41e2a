/*
 * Checks that refresh_invoice_status derives an invoice's status from its stored amounts, and when
 * it refuses to. Each test places invoices with chosen amounts, calls the refresh and reads the
 * row back with stored(). The refresh works on amounts already written, so a caller changes them
 * first and calls it in the same transaction; if it answers a conflict, the caller abandons the
 * transaction and the amounts go back with it.
 */
#include "application/financial_common/invoice_status.hpp"

#include <gtest/gtest.h>

#include "application/financial_common/ledger_fixture.hpp"

namespace tallowen::financial_common {
namespace {

class InvoiceStatusRefresh : public test::LedgerTest {
 protected:
  struct Stored {
    std::string status;
    std::int64_t revision = 0;
    std::string updated_at;
    std::int64_t paid = 0;
    static constexpr auto fields =
        std::make_tuple(db::field("status", &Stored::status), db::field("revision", &Stored::revision),
                        db::field("updated_at", &Stored::updated_at), db::field("paid_minor", &Stored::paid));
  };

  // Reads by id alone, without regard to company or deletion, so tests can look at rows the
  // refresh refuses. A missing row fails the test and gives an empty record.
  Stored stored(const std::string& id = "invoice-1") {
    auto row = db::query_optional<Stored>(
        conn(), "SELECT status, revision, updated_at, paid_minor FROM invoices WHERE id = ?", id);
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : Stored{};
  }
};

// Nothing left to pay means paid, even for a zero total; otherwise any payment or credit means
// partially paid, and neither means issued. For example 4000 paid and 6000 credited of 10000 leave
// 0, so paid; 1 paid leaves 9999, so partially paid. The earlier status has no say here: overdue
// and draft are replaced too.
TEST_F(InvoiceStatusRefresh, FollowsTheAmountsWhateverWasStored) {
  const struct {
    const char* before;
    std::int64_t total, paid, credit, balance;
    const char* after;
  } cases[] = {
      {"issued", 0, 0, 0, 0, "paid"},  // a zero-total invoice
      {"issued", 10000, 10000, 0, 0, "paid"},
      {"partially_paid", 10000, 4000, 6000, 0, "paid"},
      {"issued", 10000, 1, 0, 9999, "partially_paid"},
      {"issued", 10000, 0, 1, 9999, "partially_paid"},
      {"paid", 10000, 0, 0, 10000, "issued"},  // the only payment reversed
      {"overdue", 10000, 2500, 0, 7500, "partially_paid"},
      {"overdue", 10000, 0, 0, 10000, "issued"},
      {"draft", 10000, 0, 0, 10000, "issued"},
      {"partially_paid", 10000, 2500, 0, 7500, "partially_paid"},  // unchanged, still counted
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "invoice-" + std::to_string(++n);
    add_invoice({.id = id, .status = c.before, .total = c.total, .paid = c.paid, .credit = c.credit,
                 .balance = c.balance});
    ASSERT_TRUE(refresh_invoice_status(conn(), company, id)) << id;
    const Stored after = stored(id);
    EXPECT_EQ(after.status, c.after) << c.before << " paid " << c.paid << " credit " << c.credit;
    // Raised from 1 even in the last case, where the status stays the same.
    EXPECT_EQ(after.revision, 2) << id;
    EXPECT_NE(after.updated_at, "2000-01-01 00:00:00") << id;
  }
}

// Repeating the call is not neutral: the status stays, but three calls take the revision from 1 to
// 4.
TEST_F(InvoiceStatusRefresh, EveryCallRaisesTheRevisionByOne) {
  add_invoice({.paid = 100, .balance = 9900});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(refresh_invoice_status(conn(), company, "invoice-1"));
  EXPECT_EQ(stored().revision, 4);
  EXPECT_EQ(stored().status, "partially_paid");
}

TEST_F(InvoiceStatusRefresh, ArchivedInvoicesAreRefreshed) {
  add_invoice({.paid = 10000, .balance = 0, .archived = true});
  ASSERT_TRUE(refresh_invoice_status(conn(), company, "invoice-1"));
  EXPECT_EQ(stored().status, "paid");
}

// Four different reasons give one answer, so a caller cannot tell them apart. The three stored
// invoices have a zero balance and would turn to paid if their check were left out.
TEST_F(InvoiceStatusRefresh, LeavesVoidDeletedMissingAndForeignInvoicesAlone) {
  add_invoice({.id = "void", .status = "void", .balance = 0});
  add_invoice({.id = "deleted", .paid = 10000, .balance = 0, .deleted = true});
  add_invoice({.id = "foreign", .paid = 10000, .balance = 0, .company_id = other_company});
  for (const char* id : {"void", "deleted", "foreign", "missing"}) {
    const Status s = refresh_invoice_status(conn(), company, id);
    ASSERT_FALSE(s) << id;
    EXPECT_EQ(s.error(), AppError::conflict()) << id;
  }
  EXPECT_EQ(stored("void").status, "void");
  EXPECT_EQ(stored("deleted").status, "issued");
  EXPECT_EQ(stored("foreign").status, "issued");
  // An unchanged revision shows that the rows were not written at all, not merely given the same
  // status again.
  for (const char* id : {"void", "deleted", "foreign"}) EXPECT_EQ(stored(id).revision, 1) << id;
}

TEST_F(InvoiceStatusRefresh, ACallerThatMeetsTheConflictRollsItsAmountsBack) {
  add_invoice({.status = "void"});
  {
    auto tx = db::Transaction::begin(conn());
    ASSERT_TRUE(tx);
    // The amounts change first, as a payment would change them; the refusal comes only afterwards,
    // when the update is already in the transaction.
    run("UPDATE invoices SET paid_minor = 10000, balance_minor = 0 WHERE id = 'invoice-1'");
    ASSERT_FALSE(refresh_invoice_status(conn(), company, "invoice-1"));
  }  // abandoned
  EXPECT_EQ(stored().paid, 0);
  EXPECT_EQ(stored().status, "void");
}

TEST_F(InvoiceStatusRefresh, AFailedStatementIsTheDatabaseError) {
  // Without its table the statement cannot run. That must stay distinct from the conflict, which
  // means the statement ran but found no invoice it may change.
  run("ALTER TABLE invoices RENAME TO invoices_moved");
  const Status s = refresh_invoice_status(conn(), company, "invoice-1");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, AppError::Kind::Database);
}

}  // namespace
}  // namespace tallowen::financial_common
