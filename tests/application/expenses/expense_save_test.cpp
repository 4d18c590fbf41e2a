// Saving and archiving expenses: input checks, links, billable projects,
// revisions and the answer.

#include <string>
#include <vector>

#include "application/expenses/expense_test_support.hpp"
#include "support/intruding_writer.hpp"

namespace tallowen::testing::expenses {
namespace {

// Tests start from one valid input and change only the keys they are about, then compare the reply
// with what the database holds. Replies alone would not show a refused save that still wrote, so
// `stored` and `audit_rows` read the tables directly.
class ExpenseSaveTest : public ExpensesTest {
 protected:
  // This input must stay valid as a whole, since each refusal test assumes its own change is the
  // only fault. Null id and revision make it a create, and with isBillable false no customer is
  // needed.
  Json input() const {
    return {{"companyId", company},   {"id", nullptr},           {"revision", nullptr},
            {"vendorId", nullptr},    {"categoryId", nullptr},   {"customerId", nullptr},
            {"projectId", nullptr},   {"expenseDate", "2025-03-04"}, {"description", "Printer paper"},
            {"amountMinor", 1890},    {"taxMinor", 113},         {"currencyCode", "MYR"},
            {"paymentMethod", "cash"}, {"isBillable", false}};
  }
  // Keys left out of `changes` keep the base values, including the nulls. An update built this way
  // therefore clears the links it does not name.
  Json with(Json changes) const {
    Json in = input();
    in.update(changes);
    return in;
  }
  Reply save(const Json& in) { return h.call("expense_save", {{"input", in}}); }
  OJson saved_expense(const Json& in) {
    auto r = save(in);
    return must_succeed(r);
  }
  // The arguments are passed at the top level and not under "input" as for saving. An empty
  // `company_id` stands for the fixture's company, so this helper cannot send an empty one.
  Reply archive(const std::string& id, std::int64_t revision, const std::string& company_id = {}) {
    return h.call("expense_archive",
                  {{"companyId", company_id.empty() ? company : company_id}, {"expenseId", id}, {"revision", revision}});
  }
  std::int64_t audit_rows(const std::string& id, const std::string& action) {
    return sql_value<std::int64_t>(
        h, "SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'expense' AND entity_id = ? AND action = ?", id,
        action);
  }
  // The row is folded into one string such as "Printer paper|1890|1|live" so that a single
  // comparison covers it. IFNULL is needed because joining a NULL with || makes the whole result
  // NULL, which would happen for every live expense.
  std::string stored(const std::string& id) {
    return sql_value<std::string>(h,
                                  "SELECT description || '|' || amount_minor || '|' || revision || '|' || "
                                  "IFNULL(deleted_at, 'live') FROM expenses WHERE id = ?",
                                  id);
  }
};

// The create sends padded and lower-case text to show what is normalised: " myr " is kept as "MYR"
// and the description and payment method lose their blanks. The update then shows that a save
// replaces the whole expense, as category and customer are null in the base input and end up
// cleared.
TEST_F(ExpenseSaveTest, CreatesAndUpdatesAnsweringTheSavedExpense) {
  const std::string office = vendor("Orbit Office");
  const std::string supplies = category("Supplies");
  auto created = saved_expense(with({{"vendorId", office},
                                     {"categoryId", supplies},
                                     {"customerId", customer},
                                     {"description", "  Printer paper  "},
                                     {"currencyCode", " myr "},
                                     {"paymentMethod", "  bank_transfer "}}));
  EXPECT_EQ(keys_of(created), (std::vector<std::string>{"id", "vendorId", "vendorName", "categoryId", "categoryName",
                                                        "customerId", "projectId", "expenseDate", "description",
                                                        "amountMinor", "taxMinor", "currencyCode", "paymentMethod",
                                                        "isBillable", "revision", "updatedAt", "attachments"}));
  const std::string id = created["id"];
  EXPECT_EQ(created["vendorName"], "Orbit Office");
  EXPECT_EQ(created["categoryName"], "Supplies");
  EXPECT_EQ(created["customerId"], customer);
  EXPECT_TRUE(created["projectId"].is_null());
  EXPECT_EQ(created["description"], "Printer paper");
  EXPECT_EQ(created["currencyCode"], "MYR");
  EXPECT_EQ(created["paymentMethod"], "bank_transfer");
  EXPECT_EQ(created["amountMinor"], 1890);
  EXPECT_EQ(created["taxMinor"], 113);
  EXPECT_EQ(created["isBillable"], false);
  EXPECT_EQ(created["revision"], 1);
  EXPECT_TRUE(created["attachments"].empty());
  EXPECT_EQ(audit_rows(id, "created"), 1);
  // The row records the earliest created device as its origin.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT origin_device_id FROM expenses WHERE id = ?", id),
            sql_value<std::string>(h, "SELECT id FROM devices ORDER BY created_at LIMIT 1"));

  // The vendor's new name shows; the update clears what it leaves out.
  ASSERT_TRUE(save_lookup("expense_vendor_save", "Orbit Office Sdn Bhd", office).ok());
  auto updated = saved_expense(with({{"id", id},
                                     {"revision", 1},
                                     {"vendorId", office},
                                     {"paymentMethod", "   "},
                                     {"expenseDate", "2025-03-05"},
                                     {"amountMinor", 2000}}));
  EXPECT_EQ(updated["id"], id);
  EXPECT_EQ(updated["revision"], 2);
  EXPECT_EQ(updated["vendorName"], "Orbit Office Sdn Bhd");
  EXPECT_TRUE(updated["categoryId"].is_null());
  EXPECT_TRUE(updated["categoryName"].is_null());
  EXPECT_TRUE(updated["customerId"].is_null());
  EXPECT_TRUE(updated["paymentMethod"].is_null());
  EXPECT_EQ(updated["expenseDate"], "2025-03-05");
  EXPECT_EQ(updated["amountMinor"], 2000);
  EXPECT_EQ(audit_rows(id, "updated"), 1);
  // A blank payment method has to be stored as NULL and not as an empty or blank text.
  EXPECT_TRUE(sql_value<std::optional<std::string>>(h, "SELECT payment_method FROM expenses WHERE id = ?", id)
                  .value_or("NULL") == "NULL");
}

// Several cases carry two faults and expect only the first to be told, which fixes the order:
// company, description, date, currency, amount, tax, then the customer of a billable expense.
// "0055-02-01" is a well-formed date and fails on the year range instead. Reordering the checks
// changes which message a user sees.
TEST_F(ExpenseSaveTest, ChecksTheInputInOrderBeforeAnyDatabaseWork) {
  struct Case {
    Json changes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"companyId", "  "}, {"description", ""}}, "companyId: " + required_sentence},
      {{{"companyId", std::string(65, 'c')}}, "companyId: " + length_sentence(64)},
      {{{"description", "   "}, {"expenseDate", "bad"}}, "description: " + required_sentence},
      {{{"description", std::string(501, 'd')}}, "description: " + length_sentence(500)},
      {{{"expenseDate", "2024-02-30"}, {"currencyCode", "X"}}, "expenseDate: Use a valid ISO date."},
      {{{"expenseDate", " 2024-02-01"}}, "expenseDate: Use a valid ISO date."},
      {{{"expenseDate", "0055-02-01"}}, "expenseDate: Use a date between 1900 and 2999."},
      {{{"currencyCode", "RM"}, {"amountMinor", 0}}, "currencyCode: Use a three-letter ISO currency code."},
      {{{"currencyCode", "MY1"}}, "currencyCode: Use a three-letter ISO currency code."},
      {{{"amountMinor", 0}, {"taxMinor", -1}}, "amount: Enter an amount greater than zero."},
      {{{"taxMinor", -1}}, "tax: Tax cannot be negative."},
      // Before the project is even looked at (it does not exist).
      {{{"isBillable", true}, {"projectId", "no-such-project"}}, "customerId: Choose a customer for a billable expense."},
      // An unknown company is not found.
      {{{"companyId", "no-such-company"}}, "not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    EXPECT_EQ(failure_of(save(with(c.changes))), c.expected);
  }
  // The count comes before the passing edges below, since those do save expenses.
  EXPECT_EQ(count_rows(h, "expenses"), 0);
  // The edges that pass.
  for (const Json& changes : {Json{{"description", std::string(500, 'd')}}, Json{{"amountMinor", 1}, {"taxMinor", 0}},
                              Json{{"expenseDate", "2024-02-29"}}}) {
    SCOPED_TRACE(changes.dump());
    // These sit right on the limits: 500 characters, an amount of 1 with no tax, and 29 February
    // in a leap year.
    EXPECT_EQ(failure_of(save(with(changes))), "ok");
  }
}

// Archived means different things per link: an archived customer may still be used, while an
// archived project is refused. A paused project is accepted. An empty vendor id is looked up like
// any other and not found, so only null means no vendor.
TEST_F(ExpenseSaveTest, LinksMustBeLiveRowsOfTheCompany) {
  const std::string other = create_company(h, company_input("Other Ltd"));
  const std::string own_vendor = vendor("Mine");
  const std::string other_vendor = vendor("Theirs", other);
  const std::string other_category = category("Theirs", other);
  const std::string archived_customer = add_customer("Archived Buyer");
  sql_run(h, "UPDATE customers SET is_archived = 1 WHERE id = ?", archived_customer);
  const std::string deleted_customer = add_customer("Deleted Buyer");
  sql_run(h, "UPDATE customers SET deleted_at = '2025-01-01' WHERE id = ?", deleted_customer);
  const std::string other_customer = add_customer("Their Buyer", other);
  project("active-project", customer, "MYR");
  project("paused-project", std::nullopt, std::nullopt, "paused");
  project("archived-project", customer, "MYR", "archived");
  project("deleted-project", customer, "MYR");
  sql_run(h, "UPDATE projects SET deleted_at = '2025-01-01' WHERE id = 'deleted-project'");
  project("other-project", std::nullopt, std::nullopt, "active", other);

  struct Case {
    Json changes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"vendorId", own_vendor}}, "ok"},
      {{{"vendorId", other_vendor}}, "not_found"},
      {{{"vendorId", "no-such-vendor"}}, "not_found"},
      {{{"vendorId", ""}}, "not_found"},
      {{{"vendorId", " " + own_vendor}}, "not_found"},  // ids are used as sent
      {{{"categoryId", other_category}}, "not_found"},
      {{{"customerId", archived_customer}}, "ok"},
      {{{"customerId", deleted_customer}}, "not_found"},
      {{{"customerId", other_customer}}, "not_found"},
      {{{"projectId", "active-project"}}, "ok"},
      {{{"projectId", "paused-project"}, {"customerId", customer}}, "ok"},
      {{{"projectId", "archived-project"}}, "not_found"},
      {{{"projectId", "deleted-project"}}, "not_found"},
      {{{"projectId", "other-project"}}, "not_found"},
      // The payment method's length is checked only once the links passed.
      {{{"vendorId", "no-such-vendor"}, {"paymentMethod", std::string(81, 'p')}}, "not_found"},
      {{{"paymentMethod", std::string(81, 'p')}}, "paymentMethod: " + length_sentence(80)},
      {{{"paymentMethod", std::string(80, 'p')}}, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    EXPECT_EQ(failure_of(save(with(c.changes))), c.expected);
  }
  // Five of the cases expect "ok", and each leaves one expense and one audit row. A refused save
  // that left either behind would raise these counts, so a new passing case has to raise both
  // numbers.
  EXPECT_EQ(count_rows(h, "expenses"), 5);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'expense'"), 5);
}

// The match applies only when the expense is billable and names a project. A project without a
// customer or currency matches nothing, so it is refused and not treated as open to any value.
TEST_F(ExpenseSaveTest, ABillableExpenseWithAProjectTakesItsCustomerAndCurrency) {
  const std::string other_customer = add_customer("Other Buyer");
  project("myr-project", customer, "MYR");
  project("usd-project", customer, "USD");
  project("no-customer", std::nullopt, "MYR");
  project("no-currency", customer, std::nullopt);
  const std::string customer_message = "customerId: The billable expense customer must match the project customer.";
  const std::string currency_message = "currencyCode: The billable expense currency must match the project currency.";
  struct Case {
    Json changes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"projectId", "myr-project"}, {"customerId", customer}, {"currencyCode", " myr "}}, "ok"},
      {{{"projectId", "myr-project"}, {"customerId", other_customer}}, customer_message},
      {{{"projectId", "no-customer"}, {"customerId", customer}}, customer_message},
      {{{"projectId", "usd-project"}, {"customerId", customer}}, currency_message},
      {{{"projectId", "no-currency"}, {"customerId", customer}}, currency_message},
      // Both wrong: the customer is told first.
      {{{"projectId", "usd-project"}, {"customerId", other_customer}}, customer_message},
      {{{"customerId", other_customer}}, "ok"},  // no project: any customer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    Json changes = c.changes;
    changes["isBillable"] = true;
    EXPECT_EQ(failure_of(save(with(changes))), c.expected);
  }
  // Not billable, any combination of live customer and project passes.
  for (const char* project_id : {"myr-project", "usd-project", "no-customer", "no-currency"}) {
    SCOPED_TRACE(project_id);
    // EUR and the other customer match none of the four projects, yet every save passes because
    // isBillable stays false from the base input.
    EXPECT_EQ(failure_of(save(with({{"projectId", project_id}, {"customerId", other_customer}, {"currencyCode", "EUR"}}))),
              "ok");
  }
  // The accepted case sent " myr ", so the currency is compared with the project's after
  // normalising and is stored as "MYR". Only that case left a billable row on this project; the
  // later saves on it are not billable.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT currency_code FROM expenses WHERE is_billable = 1 AND project_id = "
                                      "'myr-project'"),
            "MYR");
}

// Each refusal is the same conflict, whether the revision is stale, the company is wrong or a
// revision comes without an id. The stored row is compared after each one to show it did not move.
TEST_F(ExpenseSaveTest, SavesOnlyTheLiveUnbilledExpenseAtItsRevision) {
  const OJson first = saved_expense(input());
  const std::string id = first["id"];
  const std::string before = stored(id);
  struct Case {
    std::string name;
    Json changes;
  };
  const std::vector<Case> cases = {
      {"stale revision", {{"id", id}, {"revision", 7}, {"description", "Changed"}}},
      {"another company's id", {{"id", id}, {"revision", 1}, {"companyId", create_company(h, company_input("B"))}}},
      {"revision without an id", {{"revision", 1}, {"description", "Changed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(save(with(c.changes)).json, conflict_error());
    EXPECT_EQ(stored(id), before);
  }

  // Billed: project invoicing has claimed it.
  const std::string invoice = documents::id_of(saved(draft("invoice")));
  // Setting the invoice by SQL leaves the revision at 1, so the conflict that follows comes from
  // the claim and not from a stale revision.
  sql_run(h, "UPDATE expenses SET invoice_id = ? WHERE id = ?", invoice, id);
  EXPECT_EQ(save(with({{"id", id}, {"revision", 1}, {"description", "Changed"}})).json, conflict_error());
  EXPECT_EQ(stored(id), before);
  // A billed expense can still be archived; then nothing saves it.
  ASSERT_TRUE(archive(id, 1).ok());
  // The invoice is cleared again and revision 2 is the one archiving left, so being archived is
  // the only reason left for the refusal below.
  sql_run(h, "UPDATE expenses SET invoice_id = NULL WHERE id = ?", id);
  EXPECT_EQ(save(with({{"id", id}, {"revision", 2}, {"description", "Changed"}})).json, conflict_error());
  EXPECT_EQ(audit_rows(id, "updated"), 0);
}

// With an id but no revision the save is a create under the caller's id. Sending the same id again
// is a conflict and must not overwrite the first row, so a repeated create changes nothing and
// adds no second audit row.
TEST_F(ExpenseSaveTest, AGivenIdWithoutRevisionCreatesOnce) {
  auto made = saved_expense(with({{"id", "my-expense"}}));
  EXPECT_EQ(made["id"], "my-expense");
  EXPECT_EQ(save(with({{"id", "my-expense"}, {"description", "Again"}})).json, conflict_error());
  EXPECT_EQ(stored("my-expense"), "Printer paper|1890|1|live");
  EXPECT_EQ(audit_rows("my-expense", "created"), 1);
}

// These inputs are turned away as arguments, apart from the field messages of the checks above.
// Values are not converted: a number in quotes, 1 for true and a fraction of a minor unit are all
// refused.
TEST_F(ExpenseSaveTest, RefusesMissingOrMistypedKeysAsArguments) {
  for (const char* key : {"companyId", "expenseDate", "description", "amountMinor", "taxMinor", "currencyCode",
                          "isBillable"}) {
    SCOPED_TRACE(key);
    Json in = input();
    in.erase(key);
    EXPECT_TRUE(save(in).rejected());
  }
  EXPECT_TRUE(save(with({{"amountMinor", "1890"}})).rejected());
  EXPECT_TRUE(save(with({{"isBillable", 1}})).rejected());
  EXPECT_TRUE(save(with({{"amountMinor", 18.9}})).rejected());
  EXPECT_EQ(count_rows(h, "expenses"), 0);
}

TEST_F(ExpenseSaveTest, TheAnswerIsReadInsideTheSavingTransaction) {
  // The intruder is given the start of an expense query and an update that would change the
  // description and raise the revision. The id is fixed beforehand so that its update can name the
  // row this save is about to create.
  IntrudingWriter intruder(h.pool(), "SELECT e.id, e.vendor_id, v.name AS vendor_name",
                           "UPDATE expenses SET description = 'Intruder', revision = revision + 1 WHERE id = ?",
                           "fixed-id");
  intruder.arm();
  auto r = save(with({{"id", "fixed-id"}}));
  ASSERT_TRUE(r.ok()) << r.text;
  // One attempt is required first, since without it zero intrusions would prove nothing.
  ASSERT_EQ(intruder.attempts(), 1);
  EXPECT_EQ(intruder.intrusions(), 0) << "the answer was read after the write lock was given up";
  // Had the intruder's update landed before the answer was read, these would show "Intruder" and
  // revision 2.
  EXPECT_EQ(r.json["description"], "Printer paper");
  EXPECT_EQ(r.json["revision"], 1);
}

TEST_F(ExpenseSaveTest, TheAnswerListsTheExpensesAttachmentsNewestFirst) {
  const std::string id = saved_expense(input())["id"];
  for (const char* name : {"first.png", "second.pdf"}) {
    auto r = h.call("attachment_add", {{"input",
                                        {{"companyId", company},
                                         {"entityType", "expense"},
                                         {"entityId", id},
                                         {"fileName", name},
                                         {"bytesBase64", "QUJD"}}}});
    ASSERT_TRUE(r.ok()) << r.text;
  }
  // Both files are added within moments and could carry the same creation time. Dating the first
  // one back makes the expected order certain.
  sql_run(h, "UPDATE attachments SET created_at = '2025-01-01 00:00:00' WHERE file_name = 'first.png'");
  // Revision 1 is still accepted here, so adding attachments does not move the expense's revision.
  auto updated = saved_expense(with({{"id", id}, {"revision", 1}}));
  ASSERT_EQ(updated["attachments"].size(), 2u);
  EXPECT_EQ(updated["attachments"][0]["fileName"], "second.pdf");
  EXPECT_EQ(updated["attachments"][1]["fileName"], "first.png");
  EXPECT_EQ(keys_of(updated["attachments"][0]),
            (std::vector<std::string>{"id", "fileName", "contentType", "sizeBytes", "sha256", "createdAt"}));
}

// A wrong revision, another company and an unknown id all give the same conflict and leave the
// expense live, as the archive that follows succeeds at revision 1.
TEST_F(ExpenseSaveTest, ArchivesOnceAtTheCurrentRevision) {
  const std::string id = saved_expense(input())["id"];
  const std::string other = create_company(h, company_input("Other Ltd"));
  EXPECT_EQ(archive(id, 2).json, conflict_error());
  EXPECT_EQ(archive(id, 1, other).json, conflict_error());
  EXPECT_EQ(archive("no-such-expense", 1).json, conflict_error());
  auto r = archive(id, 1);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_TRUE(r.json.is_null());
  // The time of deletion varies from run to run, so the string is split at its last "|". The front
  // part shows that archiving raised the revision to 2, and the rest only has to differ from
  // "live".
  EXPECT_EQ(stored(id).substr(0, stored(id).rfind('|')), "Printer paper|1890|2");
  EXPECT_NE(stored(id).substr(stored(id).rfind('|') + 1), "live");
  EXPECT_EQ(audit_rows(id, "archived"), 1);
  // A repeat is refused at both the old and the new revision, and the audit count stays at one, so
  // an archive sent twice is recorded once.
  EXPECT_EQ(archive(id, 1).json, conflict_error());
  EXPECT_EQ(archive(id, 2).json, conflict_error());
  EXPECT_EQ(audit_rows(id, "archived"), 1);
}

}  // namespace
}  // namespace tallowen::testing::expenses
