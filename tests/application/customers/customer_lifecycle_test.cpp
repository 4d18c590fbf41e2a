// Archive, restore, deletion and the bulk commands of customers: the states
// they need, business history, all-or-nothing batches and their audit rows.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "application/customers/customer_test_support.hpp"

namespace tallowen::testing::customers {
namespace {

// Runs the archive, restore, delete and bulk commands against a database and checks the reply, the
// stored row and the audit log. The fixture gives each test a harness and one company; call()
// sends a command for a single customer, and column() reads the row behind it. Several tests write
// rows with plain SQL to reach states such as a soft-deleted customer or an invoice in another
// table. The history_cases table drives the deletion test, and other tests pick statements from it
// by index, so its order matters.
class CustomerLifecycle : public ::testing::Test {
 protected:
  CommandHarness h;
  // Declared after h because its initialiser uses h, and members are initialised in the order they
  // are declared.
  std::string company = create_company(h);

  // Takes the company apart from the customer, so a test can name a customer through a company
  // that does not own it or through a blank one.
  Reply call(const char* name, const std::string& id, const std::string& company_id) {
    return h.call(name, {{"companyId", company_id}, {"customerId", id}});
  }
  Reply call(const char* name, const std::string& id) { return call(name, id, company); }
  // The name is joined into the SQL text, so it can also be an expression such as "deleted_at IS
  // NULL", which reads as 1 or 0. Pass literals only; the id is bound.
  std::int64_t column(const std::string& id, const char* name) {
    return sql_value<std::int64_t>(h, std::string("SELECT ") + name + " FROM customers WHERE id = ?", id);
  }
};

TEST_F(CustomerLifecycle, ArchiveAndRestoreMoveBetweenTheTwoStates) {
  const auto id = create_customer_id(h, company);
  Json in = customer_input(company);
  in["address"] = "Line";
  const auto other = create_customer(h, in)["id"].get<std::string>();
  (void)other;
  // The id is sent with spaces around it and must still find the customer.
  auto r = call("customer_archive", " " + id + " ");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(column(id, "is_archived"), 1);
  // Archiving moves the revision to 2 and restoring moves it to 3, one step for each change of
  // state.
  EXPECT_EQ(column(id, "revision"), 2);
  EXPECT_EQ(audit_rows(h, id, "archived"), 1);
  // Archiving needs a live customer that is not yet archived. A second attempt is answered as not
  // found and must not add a second audit row.
  EXPECT_EQ(call("customer_archive", id).json, not_found_error());
  EXPECT_EQ(audit_rows(h, id, "archived"), 1);
  ASSERT_TRUE(call("customer_restore", id).ok());
  EXPECT_EQ(column(id, "is_archived"), 0);
  EXPECT_EQ(column(id, "revision"), 3);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'restored'", id),
            "Customer restored");
  // Restoring needs an archived customer, so repeating it is answered as not found too.
  EXPECT_EQ(call("customer_restore", id).json, not_found_error());
}

TEST_F(CustomerLifecycle, ArchiveRefusesWhatItCannotReach) {
  const auto id = create_customer_id(h, company);
  const auto other_company = create_company(h, companies::company_input("Other"));
  // A customer of another company gets the same answer as an id that does not exist.
  EXPECT_EQ(call("customer_archive", id, other_company).json, not_found_error());
  EXPECT_EQ(call("customer_archive", "missing").json, not_found_error());
  // A blank id is refused under its own key, which differs from the not-found answer given to an
  // id that is filled in but unknown.
  EXPECT_EQ(failure_of(call("customer_archive", " ")), "customerId: This field is required.");
  EXPECT_EQ(failure_of(call("customer_archive", id, "")), "companyId: This field is required.");
  // The row is marked deleted directly, so the archive command meets a customer that is still in
  // the table but no longer live.
  sql_run(h, "UPDATE customers SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", id);
  EXPECT_EQ(call("customer_archive", id).json, not_found_error());
}

// One customer named by a live row of each table that counts as history.
struct HistoryCase {
  // Joined into an UPDATE statement by the deletion test, so it must be the exact table name.
  const char* table;
  const char* insert;  // binds: row id, company id, customer id
};
// The quote and the credit note are drafts and the invoice is void, so history does not depend on
// a document being in force. Other tests use entry 0 for a quote and entry 1 for an invoice; add
// new tables at the end.
const HistoryCase history_cases[] = {
    {"quotes",
     "INSERT INTO quotes (id, company_id, customer_id, status, issue_date, expiry_date, currency_code, "
     "customer_name_snapshot, subtotal_minor, total_minor, created_at, updated_at) VALUES (?, ?, ?, 'draft', "
     "'2024-01-01', '2024-01-31', 'MYR', 'x', 0, 0, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
    {"invoices",
     "INSERT INTO invoices (id, company_id, customer_id, status, issue_date, due_date, currency_code, "
     "customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor, created_at, updated_at) "
     "VALUES (?, ?, ?, 'void', '2024-01-01', '2024-01-31', 'MYR', 'x', 'x', 0, 0, 0, CURRENT_TIMESTAMP, "
     "CURRENT_TIMESTAMP)"},
    {"payments",
     "INSERT INTO payments (id, company_id, customer_id, payment_date, method, currency_code, amount_minor, "
     "status, created_at, updated_at) VALUES (?, ?, ?, '2024-01-01', 'cash', 'MYR', 100, 'posted', "
     "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
    {"credit_notes",
     "INSERT INTO credit_notes (id, company_id, customer_id, status, issue_date, currency_code, "
     "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at) VALUES (?, ?, ?, "
     "'draft', '2024-01-01', 'MYR', 'x', 0, 0, 0, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
    {"expenses",
     "INSERT INTO expenses (id, company_id, customer_id, expense_date, description, amount_minor, currency_code, "
     "created_at, updated_at) VALUES (?, ?, ?, '2024-01-01', 'e', 0, 'MYR', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
    {"projects",
     "INSERT INTO projects (id, company_id, customer_id, name, status, created_at, updated_at) VALUES (?, ?, ?, "
     "'p', 'active', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
    {"recurring_profiles",
     "INSERT INTO recurring_profiles (id, company_id, customer_id, name, frequency, interval_value, start_date, "
     "next_run_date, status, template_json, created_at, updated_at) VALUES (?, ?, ?, 'r', 'monthly', 1, "
     "'2024-01-01', '2024-01-01', 'active', '{}', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
};

TEST_F(CustomerLifecycle, BusinessHistoryInAnyTableRefusesDeletionUntilThatRowIsDeleted) {
  for (const auto& c : history_cases) {
    SCOPED_TRACE(c.table);
    // A new customer for each table, so a refusal can come only from the row written in this
    // round.
    const auto id = create_customer_id(h, company);
    const std::string row = "h-" + id;
    sql_run(h, c.insert, row, company, id);
    EXPECT_EQ(failure_of(call("customer_delete", id)),
              "customerId: This contact has business history and cannot be deleted. Archive it instead.");
    // The bulk command refuses for the same reason, but under customerIds and with its own
    // sentence.
    EXPECT_EQ(failure_of(h.call("customer_delete_many", {{"input", {{"companyId", company}, {"customerIds", {id}}}}})),
              "customerIds: A selected contact has business history and cannot be deleted. Archive it instead.");
    // Read after both refusals, to show that neither of them marked the customer as deleted.
    EXPECT_EQ(column(id, "deleted_at IS NULL"), 1);
    // The history row stays in its table and is only marked deleted. That is enough for the
    // customer to be deletable.
    sql_run(h, std::string("UPDATE ") + c.table + " SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", row);
    EXPECT_TRUE(call("customer_delete", id).ok());
  }
}

TEST_F(CustomerLifecycle, DeleteSoftDeletesTheCustomerWithItsRowsAndKeepsMembershipsAndValues) {
  // The variable is created first so that the customer's custom field has a key to refer to.
  create_variable(h, company, "tier");
  Json in = customer_input(company);
  in["address"] = "Line";
  in["customFields"] = {{"tier", "Gold"}};
  const std::string id = create_customer(h, in)["id"];
  sql_run(h, "INSERT INTO customer_contacts (id, customer_id, name, created_at, updated_at) VALUES ('p1', ?, 'P', "
             "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
          id);
  sql_run(h, "INSERT INTO contact_groups (id, company_id, name) VALUES ('g1', ?, 'G')", company);
  sql_run(h, "INSERT INTO contact_group_members (group_id, customer_id) VALUES ('g1', ?)", id);
  // The customer is archived before it is deleted, which shows that deletion accepts archived
  // customers too.
  ASSERT_TRUE(call("customer_archive", id).ok());
  auto r = call("customer_delete", id);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.text, "null");
  const std::string deleted_at = sql_value<std::string>(h, "SELECT deleted_at FROM customers WHERE id = ?", id);
  // Compared with the customer's own stamp and not merely tested for being set, so the address and
  // the contact must carry the same deletion time.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT deleted_at FROM customer_addresses WHERE customer_id = ?", id), deleted_at);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT deleted_at FROM customer_contacts WHERE customer_id = ?", id), deleted_at);
  // The membership and the custom field value stay in their tables after the soft deletion.
  EXPECT_EQ(count_rows(h, "contact_group_members"), 1);
  EXPECT_EQ(count_rows(h, "contact_variable_values"), 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'deleted'", id),
            "Unreferenced customer deleted");
  EXPECT_EQ(call("customer_delete", id).json, not_found_error());
}

TEST_F(CustomerLifecycle, DeletionTestsHistoryInsideItsTransaction) {
  // An invoice is being written while the deletion starts: the deletion waits
  // for the writer and must then see the invoice. (Tested before the
  // deletion's transaction, the invoice would still be uncommitted and the
  // customer deleted from under it.)
  const auto id = create_customer_id(h, company);
  auto holder = h.pool().acquire();
  ASSERT_TRUE(holder);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, so another connection cannot start writing
  // until the COMMIT below.
  ASSERT_TRUE((*holder)->exec_script("BEGIN IMMEDIATE"));
  ASSERT_TRUE(db::execute(**holder, history_cases[1].insert, "late-invoice", company, id));
  // Carries the reply out of the thread. It is read after join(), when the value has been set.
  std::promise<Reply> answer;
  std::thread deleting([&] { answer.set_value(call("customer_delete", id)); });
  // The commit may come before or after the deletion reaches its own transaction. Either way the
  // invoice is visible by the time history is tested, so the expected refusal is the same.
  ASSERT_TRUE((*holder)->exec_script("COMMIT"));
  deleting.join();
  EXPECT_EQ(failure_of(answer.get_future().get()),
            "customerId: This contact has business history and cannot be deleted. Archive it instead.");
  EXPECT_EQ(column(id, "deleted_at IS NULL"), 1);
}

TEST_F(CustomerLifecycle, DeleteManyIsAllOrNothing) {
  const auto a = create_customer_id(h, company), b = create_customer_id(h, company);
  const auto other_company = create_company(h, companies::company_input("Other"));
  const auto foreign = create_customer_id(h, other_company);
  // Only b gets a quote, so a could be deleted on its own and shows whether a refused batch left
  // anything behind.
  sql_run(h, history_cases[0].insert, "q1", company, b);
  auto many = [&](Json ids) {
    return h.call("customer_delete_many", {{"input", {{"companyId", company}, {"customerIds", std::move(ids)}}}});
  };
  EXPECT_EQ(failure_of(many({a, b})),
            "customerIds: A selected contact has business history and cannot be deleted. Archive it instead.");
  // One customer of another company turns the whole batch into not found, though a belongs to the
  // company named.
  EXPECT_EQ(many({a, foreign}).json, not_found_error());
  EXPECT_EQ(column(a, "deleted_at IS NULL"), 1);
  EXPECT_EQ(failure_of(many(Json::array())), "customerIds: Choose between 1 and 100 contacts.");
  // 101 copies of one id are refused, so the limit counts the ids as sent, before repeats are
  // merged.
  EXPECT_EQ(failure_of(many(std::vector<std::string>(101, a))), "customerIds: Choose between 1 and 100 contacts.");
  EXPECT_EQ(failure_of(many({a, " "})), "customerIds: This field is required.");
  // The second entry is the same id with spaces. After trimming the two are one customer, and the
  // answer counts 1.
  auto r = many({a, " " + a + " "});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'deleted'", a),
            "Unreferenced contact deleted in bulk");
  auto list = h.call("customer_list", {{"input", {{"companyId", company}, {"includeArchived", true}}}});
  // Of the company's two customers only b is left; the foreign one belongs to another company and
  // is not listed.
  EXPECT_EQ(list.json["total"], 1);
}

TEST_F(CustomerLifecycle, BulkUpdateSetsTypeOrCurrencyOnEveryNamedCustomer) {
  const auto a = create_customer_id(h, company), b = create_customer_id(h, company);
  // With b archived and a named by an invoice, the update shows that neither state keeps a
  // customer from being changed in bulk.
  ASSERT_TRUE(call("customer_archive", b).ok());
  sql_run(h, history_cases[1].insert, "i1", company, a);
  auto bulk = [&](Json change) {
    // The id of a is sent twice, yet the answer is 2 and a gets one audit row for each successful
    // call, so repeats are merged before anything is written.
    Json input = {{"companyId", company}, {"customerIds", {a, b, a}}};
    input.update(change);
    return h.call("customer_bulk_update", {{"input", input}});
  };
  // The code is sent in lower case and stored as USD.
  auto r = bulk({{"currencyCode", "usd"}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, 2);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE currency_code = 'USD' AND "
                                       "customer_type = 'individual'"),
            2);
  // Archiving took b to revision 2, and the bulk update takes it to 3.
  EXPECT_EQ(column(b, "revision"), 3);
  // A null currency leaves the currency alone, so only the type changes here.
  ASSERT_TRUE(bulk({{"customerType", " company "}, {"currencyCode", nullptr}}).ok());
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE customer_type = 'company'"), 2);
  EXPECT_EQ(audit_rows(h, a, "bulk_updated"), 2);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE action = 'bulk_updated' LIMIT 1"),
            "Contact type or currency updated in bulk");

  // Absent and null both mean no change, and a request with nothing else is refused under changes.
  // An empty string is a value that was sent, so it is refused under its own field.
  struct Case {
    Json change;
    std::string expected;
  } cases[] = {
      {Json::object(), "changes: Choose a contact type or currency to update."},
      {{{"customerType", nullptr}, {"currencyCode", nullptr}}, "changes: Choose a contact type or currency to update."},
      {{{"customerType", ""}}, "customerType: Choose company or individual."},
      {{{"currencyCode", "US"}}, "currencyCode: Use a three-letter ISO currency code."},
      {{{"currencyCode", ""}}, "currencyCode: Use a three-letter ISO currency code."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change.dump());
    EXPECT_EQ(failure_of(bulk(c.change)), c.expected);
  }
  // Every customer type the contract names is set as it is sent; any other
  // text is refused with the same sentence and changes nothing.
  for (const auto& [text, type] : fields::EnumTexts<tallowen::customers::CustomerType>::values) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(bulk({{"customerType", std::string(text)}}).ok());
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE customer_type = ?", std::string(text)), 2);
  }
  for (const char* unknown : {"Company", "all", "person", "individuals"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(failure_of(bulk({{"customerType", unknown}})), "customerType: Choose company or individual.");
  }
  // The refused texts changed nothing, so both customers still have the last type set by the loop
  // above. This count therefore relies on individual being the last entry of EnumTexts.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE customer_type = 'individual'"), 2);
  Json missing = {{"companyId", company}, {"customerIds", {a, "missing"}}, {"currencyCode", "EUR"}};
  EXPECT_EQ(h.call("customer_bulk_update", {{"input", missing}}).json, not_found_error());
  // One unknown id stops the batch, so a, which does exist, must not have been given EUR either.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE currency_code = 'EUR'"), 0);
}

}  // namespace
}  // namespace tallowen::testing::customers
