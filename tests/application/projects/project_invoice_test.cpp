// project_invoice_create: hours rounded to thousandths (at least one), the
// lines and snapshots of the draft, what is and is not taken, the refusals
// (each leaving nothing behind), a second call, and the billing marks
// following the invoice: deleting a draft or an issued invoice unbills its
// work, voiding an issued one does not.

#include <functional>
#include <limits>

#include "application/projects/project_test_support.hpp"

namespace tallowen::testing::projects {
namespace {

// Fixture on top of ProjectsTest, from which h, company and customer come. Projects are made
// through the commands, while expenses are written straight into the table, so a test can give
// them amounts and currencies freely. The tests then look at two things: the document as
// document_get returns it, and the invoice_id column of the time entries and expenses, which is
// the billing mark.
class ProjectInvoicing : public ProjectsTest {
 protected:
  // A project of the customer in MYR, at the rate (none: no rate).
  std::string billed_project(std::optional<std::int64_t> rate, const std::string& name = "Website") {
    // Customer and currency are filled in because invoicing refuses a project that lacks either
    // one.
    Json input = project_input(name);
    input["customerId"] = customer;
    input["currencyCode"] = "MYR";
    // Without a rate the key is left out of the input, so the project is stored with no rate,
    // which is a different case from a rate of zero.
    if (rate) input["hourlyRateMinor"] = *rate;
    return saved(input)["id"].get<std::string>();
  }

  // Writes the row without naming invoice_id, so the expense starts unbilled. The description is
  // built from the id ("Receipt hosting"), which lets a test recognise the invoice line that came
  // from it. The revision is left to the table's default too.
  void insert_expense(const std::string& id, const std::string& project_id, std::int64_t amount, std::int64_t tax,
                      bool billable = true, const std::string& currency = "MYR",
                      const std::string& date = "2026-03-05") {
    sql_run(h,
            "INSERT INTO expenses (id, company_id, project_id, expense_date, description, amount_minor, tax_minor, "
            "currency_code, is_billable, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "'2026-03-05 00:00:00', '2026-03-05 00:00:00')",
            id, company, project_id, date, "Receipt " + id, amount, tax, currency, billable);
  }

  // Returns the raw reply, so the same helper serves the successes and the refusals. On success
  // the JSON is the id of the new invoice as a plain string. The default dates lie thirty days
  // apart.
  Reply invoice(const std::string& project_id, const std::string& issue = "2026-03-10",
                const std::string& due = "2026-04-09") {
    return h.call("project_invoice_create",
                  {{"companyId", company}, {"projectId", project_id}, {"issueDate", issue}, {"dueDate", due}});
  }

  // Reads the invoice back through document_get, so the tests check what was stored and not what
  // the create call answered.
  OJson document(const std::string& id) {
    auto r = h.call("document_get", {{"kind", "invoice"}, {"companyId", company}, {"documentId", id}});
    return must_succeed(r);
  }

  // An empty optional stands for NULL, meaning not billed. The table name is joined into the SQL
  // because a placeholder cannot stand for a table, so pass fixed names here; the id is bound as
  // usual.
  std::optional<std::string> mark_of(const std::string& table, const std::string& id) {
    return sql_value<std::optional<std::string>>(h, "SELECT invoice_id FROM " + table + " WHERE id = ?", id);
  }

  // Reads the revision from the row just before the call, so issue, void and delete can follow one
  // another without the test tracking how each step changes it.
  Reply document_action(const std::string& command, const std::string& id) {
    const auto revision = sql_value<std::int64_t>(h, "SELECT revision FROM invoices WHERE id = ?", id);
    return h.call(command, {{"input", {{"companyId", company}, {"kind", "invoice"}, {"documentId", id},
                                       {"revision", revision}}}});
  }
};

// The quantity is seconds * 1000 / 3600, rounded, and the amount is then worked out from that
// rounded quantity. Twenty minutes give 333.33, so 333, and 333 * 12000 / 1000 = 3996, not the
// 4000 that a third of the rate would give.
TEST_F(ProjectInvoicing, HoursAreRoundedToThousandthsAndAtLeastOne) {
  // Quantities are thousandths of an hour; rates and amounts are in minor units of the currency.
  struct Case {
    std::int64_t seconds;
    std::int64_t rate;
    std::int64_t quantity;
    std::int64_t amount;
  };
  // One second is 0.28 thousandths, which would round to 0 but is lifted to 1; at a rate of 500
  // that is 0.5 minor units, billed as 1. For 1799 seconds, 499.72 becomes 500, and 500 * 3600 /
  // 1000 = 1800.
  const std::vector<Case> cases = {
      {5400, 12000, 1500, 18000},  // 90 minutes
      {1200, 12000, 333, 3996},    // 20 minutes
      {1, 500, 1, 1},              // the minimum; half a minor unit rounds away from zero
      {3600, 0, 1000, 0},          // a rate of zero bills nothing
      {1799, 3600, 500, 1800},     // 0.49972 h rounds up to 0.5
  };
  int n = 0;
  for (const auto& c : cases) {
    // A project of its own for each case keeps the earlier entries out of the draft, so exactly
    // one line is expected. The counter keeps project names and entry ids apart.
    const std::string project = billed_project(c.rate, "Case " + std::to_string(++n));
    insert_entry("entry-" + std::to_string(n), project, "2026-03-02 09:00:00", c.seconds);
    auto r = invoice(project);
    // This has to stop the test on failure, since the next line reads the reply as an invoice id.
    ASSERT_TRUE(r.ok()) << c.seconds << ": " << r.text;
    const auto doc = document(r.json.get<std::string>());
    ASSERT_EQ(doc["lines"].size(), 1u);
    EXPECT_EQ(doc["lines"][0]["quantityScaled"], c.quantity) << c.seconds;
    EXPECT_EQ(doc["lines"][0]["quantityScale"], 1000);
    EXPECT_EQ(doc["lines"][0]["unitPriceMinor"], c.rate);
    EXPECT_EQ(doc["lines"][0]["totalMinor"], c.amount) << c.seconds;
    EXPECT_EQ(doc["totalMinor"], c.amount);
  }
}

// Sets up one project with two time entries and two expenses, each pair inserted in the reverse of
// its date order. The draft must list time first and then expenses, each group by date, so
// insertion order cannot pass by chance.
TEST_F(ProjectInvoicing, TimeThenExpensesBecomeTheLinesOfOneDraft) {
  // The address parts that are filled in are joined with a comma, giving "12 Jalan Ampang, Kuala
  // Lumpur" below.
  sql_run(h,
          "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, city, is_primary, created_at, "
          "updated_at) VALUES ('addr', ?, 'billing', '12 Jalan Ampang', 'Kuala Lumpur', 1, 'now', 'now')",
          customer);
  sql_run(h, "UPDATE customers SET tax_number = 'C-77' WHERE id = ?", customer);
  // These details must be in place before the invoice is made, because the draft takes its
  // customer and company texts from the rows as they stand at that moment.
  sql_run(h, "UPDATE companies SET business_address = 'Level 3, Menara', tax_number = 'T-1' WHERE id = ?", company);
  const std::string project = billed_project(12000);
  auto task = h.call("project_task_save",
                     {{"input", {{"companyId", company}, {"projectId", project}, {"name", "Design"}, {"status", "open"}}}});
  ASSERT_TRUE(task.ok()) << task.text;
  insert_entry("late", project, "2026-03-03 09:00:00", 1200);
  insert_entry("early", project, "2026-03-02 09:00:00", 5400);
  // The entry was inserted without a task, so the link is added here. The entry "late" stays
  // without one, to cover a line that has no sub-description.
  sql_run(h, "UPDATE time_entries SET task_id = ? WHERE id = 'early'", task.json["id"].get<std::string>());
  // The tax of 600 is expected inside the unit price, 10600, and not as tax of the invoice.
  insert_expense("hosting", project, 10000, 600, true, "MYR", "2026-03-06");
  insert_expense("domain", project, 5000, 0, true, "MYR", "2026-03-01");

  auto r = invoice(project);
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string id = r.json.get<std::string>();
  const auto doc = document(id);
  EXPECT_EQ(doc["status"], "draft");
  // A draft carries no invoice number yet.
  EXPECT_TRUE(doc["number"].is_null());
  EXPECT_EQ(doc["customerId"], customer);
  EXPECT_EQ(doc["customerName"], "Bright Buyer");
  EXPECT_EQ(doc["customerAddress"], "12 Jalan Ampang, Kuala Lumpur");
  EXPECT_EQ(doc["customerTaxNumber"], "C-77");
  EXPECT_EQ(doc["companyName"], "Acme Trading");
  EXPECT_EQ(doc["companyAddress"], "Level 3, Menara");
  EXPECT_EQ(doc["companyTaxNumber"], "T-1");
  EXPECT_EQ(doc["issueDate"], "2026-03-10");
  EXPECT_EQ(doc["dueDate"], "2026-04-09");
  EXPECT_EQ(doc["currencyCode"], "MYR");
  EXPECT_EQ(doc["internalNotes"], "Created from project Website");
  EXPECT_EQ(doc["revision"], 1);

  // An empty sub_description means that the JSON must hold null, not an empty string.
  struct Line {
    std::optional<std::string> sub_description;
    std::string unit;
    std::int64_t quantity;
    std::int64_t unit_price;
    std::int64_t total;
  };
  // Time lines use the hourly rate as unit price and thousandths of an hour as quantity. An
  // expense is one unit, also written as 1000, priced at amount plus tax.
  const std::vector<Line> expected = {
      {"Design", "hour", 1500, 12000, 18000},
      {std::nullopt, "hour", 333, 12000, 3996},
      {"Receipt domain", "expense", 1000, 5000, 5000},
      {"Receipt hosting", "expense", 1000, 10600, 10600},
  };
  ASSERT_EQ(doc["lines"].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& line = doc["lines"][i];
    SCOPED_TRACE(i);
    // The project name heads all four lines; what tells them apart, the task name or the expense
    // description, goes into the sub-description.
    EXPECT_EQ(line["description"], "Website");
    if (expected[i].sub_description)
      EXPECT_EQ(line["subDescription"], *expected[i].sub_description);
    else
      EXPECT_TRUE(line["subDescription"].is_null());
    EXPECT_EQ(line["unit"], expected[i].unit);
    EXPECT_EQ(line["quantityScaled"], expected[i].quantity);
    EXPECT_EQ(line["unitPriceMinor"], expected[i].unit_price);
    // Tax stays zero even on the hosting line, whose 600 is already in the price; a tax here as
    // well would charge it twice.
    EXPECT_EQ(line["taxRateBasisPoints"], 0);
    EXPECT_EQ(line["taxMinor"], 0);
    EXPECT_TRUE(line["taxId"].is_null());
    EXPECT_TRUE(line["itemId"].is_null());
    EXPECT_EQ(line["totalMinor"], expected[i].total);
  }
  // Positions start at 0 and have no gaps. The inner query sorts the rows before group_concat
  // joins them.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(position, ',') FROM (SELECT position FROM invoice_items "
                                      "WHERE invoice_id = ? ORDER BY position)", id),
            "0,1,2,3");
  // 18000 + 3996 + 5000 + 10600 = 37596. With no tax and nothing paid, subtotal, total and balance
  // are all equal.
  EXPECT_EQ(doc["subtotalMinor"], 37596);
  EXPECT_EQ(doc["taxMinor"], 0);
  EXPECT_EQ(doc["totalMinor"], 37596);
  EXPECT_EQ(doc["balanceMinor"], 37596);

  for (const std::string entry : {"early", "late"}) EXPECT_EQ(mark_of("time_entries", entry), id);
  for (const std::string expense : {"hosting", "domain"}) EXPECT_EQ(mark_of("expenses", expense), id);
  // Setting the billing mark counts as a change to the expense, so its revision goes from 1 to 2.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM expenses WHERE id = 'hosting'"), 2);
  EXPECT_EQ(sql_value<std::int64_t>(h,
                                    "SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'invoice' AND entity_id = ? "
                                    "AND action = 'created_from_project' AND summary = 'Invoice draft created from "
                                    "billable project time and expenses'",
                                    id),
            1);
  // The project list must agree with the marks: once billed, the work drops out of the unbilled
  // figures.
  auto listed = list_projects(false);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.json[0]["unbilledSeconds"], 0);
  EXPECT_EQ(listed.json[0]["unbilledExpenseCount"], 0);
}

// Each row that is left out differs from a billable one in a single respect, so a lost condition
// shows up as an extra line or a wrong total.
TEST_F(ProjectInvoicing, OnlyFinishedBillableUnbilledWorkIsTaken) {
  const std::string project = billed_project(6000);
  insert_entry("done", project, "2026-03-02 09:00:00", 3600);
  insert_entry("unbillable", project, "2026-03-02 11:00:00", 3600, false);
  // A finished entry of zero seconds is skipped altogether; the minimum of one thousandth does not
  // apply to it.
  insert_entry("zero", project, "2026-03-02 12:00:00", 0);
  // No duration means that the timer is still running.
  insert_entry("running", project, "2026-03-02 13:00:00", std::nullopt);
  insert_expense("billable", project, 2000, 100);
  insert_expense("own-cost", project, 9000, 0, false);

  auto r = invoice(project);
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string id = r.json.get<std::string>();
  EXPECT_EQ(document(id)["lines"].size(), 2u);
  // One hour at 6000, plus an expense of 2000 with 100 tax.
  EXPECT_EQ(document(id)["totalMinor"], 6000 + 2100);
  EXPECT_EQ(mark_of("time_entries", "done"), id);
  EXPECT_EQ(mark_of("expenses", "billable"), id);
  // What was not taken must stay unmarked, or it would look billed without being on an invoice.
  for (const std::string entry : {"unbillable", "zero", "running"})
    EXPECT_EQ(mark_of("time_entries", entry), std::nullopt) << entry;
  EXPECT_EQ(mark_of("expenses", "own-cost"), std::nullopt);

  // A second call finds nothing left.
  EXPECT_EQ(outcome(invoice(project)), "project: There is no unbilled time or billable expense to invoice.");
  // The refused second call must not leave an empty draft beside the first.
  EXPECT_EQ(count_rows(h, "invoices"), 1);
}

// In UTC the starts are 10:00 for the timer, 09:30 for manual-utc and 09:00 for manual-kl, whose
// 17:00 is eight hours ahead. Sorting the texts would give the exact reverse, as a space sorts
// before "T".
TEST_F(ProjectInvoicing, TimeLinesFollowTheInstantsTheEntriesStarted) {
  // A timer's start is stored in the database's form, a manual one with its
  // offset: as texts the timer's would sort first.
  const std::string project = billed_project(3600);
  // The durations differ so that each line can be recognised by its quantity alone.
  insert_entry("timer", project, "2026-03-02 10:00:00", 60);
  insert_entry("manual-utc", project, "2026-03-02T09:30:00Z", 120);
  insert_entry("manual-kl", project, "2026-03-02T17:00:00+08:00", 180);
  auto r = invoice(project);
  ASSERT_TRUE(r.ok()) << r.text;
  std::vector<std::int64_t> quantities;
  const auto doc = document(r.json.get<std::string>());
  for (const auto& line : doc["lines"]) quantities.push_back(line["quantityScaled"]);
  EXPECT_EQ(quantities, (std::vector<std::int64_t>{50, 33, 17}));  // 180 s, 120 s, 60 s
}

// The rate is needed for time, not for the project as such. With no time entry the draft holds
// just the expense, 10000 + 600; the refusal for time without a rate is covered in the next test.
TEST_F(ProjectInvoicing, ExpensesAloneNeedNoHourlyRate) {
  const std::string project = billed_project(std::nullopt);
  insert_expense("only", project, 10000, 600);
  auto r = invoice(project);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(document(r.json.get<std::string>())["totalMinor"], 10600);
}

// All cases share one database, and the loop counts rows over whole tables after each, so
// something left by one case fails there and then.
TEST_F(ProjectInvoicing, RefusalsLeaveNothingBehind) {
  struct Case {
    std::string name;
    // A function, so that the project is made when its case runs and not while the table of cases
    // is being built.
    std::function<std::string()> make;  // answers the project id
    std::string issue = "2026-03-10";
    std::string due = "2026-04-09";
    std::string expected;
    // False keeps the time entry but makes it non-billable, which is how the "nothing to bill"
    // case ends up with no work to take.
    bool billable_time = true;
  };
  // The same sentence answers four situations: no customer, no currency, an archived project and
  // an unknown one.
  const std::string needs = "project: The project needs a customer and currency before invoicing.";
  const std::vector<Case> cases = {
      {"bad issue date", [this] { return billed_project(100); }, "2026-02-30", "2026-04-09",
       "issueDate: Use a valid ISO date."},
      {"bad due date", [this] { return billed_project(100); }, "2026-03-10", "soon",
       "dueDate: Use a valid ISO date."},
      {"issue date in 1896", [this] { return billed_project(100); }, "1896-03-10", "2026-04-09",
       "issueDate: Use a date between 1900 and 2999."},
      {"due before issue", [this] { return billed_project(100); }, "2026-03-10", "2026-03-09",
       "dueDate: Due date must not be before issue date."},
      {"no customer",
       [this] {
         Json input = project_input("Loose");
         input["currencyCode"] = "MYR";
         input["hourlyRateMinor"] = 100;
         return saved(input)["id"].get<std::string>();
       },
       "2026-03-10", "2026-04-09", needs},
      {"no currency",
       [this] {
         Json input = project_input("Coinless");
         input["customerId"] = customer;
         input["hourlyRateMinor"] = 100;
         return saved(input)["id"].get<std::string>();
       },
       "2026-03-10", "2026-04-09", needs},
      {"archived",
       [this] {
         const std::string id = billed_project(100);
         // Set by SQL on a project that is otherwise ready to invoice, so the status alone is the
         // cause of the refusal.
         sql_run(h, "UPDATE projects SET status = 'archived' WHERE id = ?", id);
         return id;
       },
       "2026-03-10", "2026-04-09", needs},
      {"unknown project", [] { return std::string("nowhere"); }, "2026-03-10", "2026-04-09", needs},
      {"time without a rate", [this] { return billed_project(std::nullopt); }, "2026-03-10", "2026-04-09",
       "hourlyRate: Set an hourly rate before invoicing billable time."},
      {"nothing to bill", [this] { return billed_project(100); }, "2026-03-10", "2026-04-09",
       "project: There is no unbilled time or billable expense to invoice.", false},
      {"expense in another currency",
       [this] {
         const std::string id = billed_project(100);
         // The project also has billable MYR time by the time it is invoiced. One expense in
         // another currency still refuses the whole draft; it is not skipped.
         insert_expense("usd-" + id, id, 500, 0, true, "USD");
         return id;
       },
       "2026-03-10", "2026-04-09", "currency: Billable project expenses must use the project currency."},
      {"amount plus tax beyond 64 bits",
       [this] {
         const std::string id = billed_project(100);
         // The largest 64-bit value plus a tax of 1 does not fit. The call must fail with the
         // general "internal" error, not wrap round to a negative price.
         insert_expense("huge-" + id, id, std::numeric_limits<std::int64_t>::max(), 1);
         return id;
       },
       "2026-03-10", "2026-04-09", "internal"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = c.make();
    const std::string entry = "entry-" + std::to_string(++n);
    // Gives each real project an hour of time, so that the refusal comes from the fault under test
    // and not from a lack of work. "nowhere" has no project row for an entry to belong to.
    if (project != "nowhere") insert_entry(entry, project, "2026-03-02 09:00:00", 3600, c.billable_time);
    EXPECT_EQ(outcome(invoice(project, c.issue, c.due)), c.expected);
    EXPECT_EQ(count_rows(h, "invoices"), 0);
    EXPECT_EQ(count_rows(h, "invoice_items"), 0);
    // A refusal must not mark work either, since marked work would be passed over by the next
    // invoice.
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM time_entries WHERE invoice_id IS NOT NULL"), 0);
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM expenses WHERE invoice_id IS NOT NULL"), 0);
  }
}

// The project is complete and has work to bill, but the call names another company. It gets the
// same answer as a project that does not exist.
TEST_F(ProjectInvoicing, AnotherCompanysProjectIsNotInvoiced) {
  const std::string project = billed_project(100);
  insert_entry("e", project, "2026-03-02 09:00:00", 3600);
  const std::string other = create_company(h, company_input("Other Co", "MYR"));
  auto r = h.call("project_invoice_create",
                  {{"companyId", other}, {"projectId", project}, {"issueDate", "2026-03-10"}, {"dueDate", "2026-03-10"}});
  EXPECT_EQ(outcome(r), "project: The project needs a customer and currency before invoicing.");
}

TEST_F(ProjectInvoicing, DeletingTheDraftOrTheIssuedInvoiceUnbillsItsWork) {
  // An issued invoice that nothing is applied to may be deleted; its work
  // comes back as a draft's does.
  for (const bool issue : {false, true}) {
    SCOPED_TRACE(issue ? "issued" : "draft");
    // Both rounds run in one database, so ids and project names need a suffix to stay distinct.
    const std::string suffix = issue ? "-issued" : "-draft";
    const std::string project = billed_project(6000, "Website" + suffix);
    const std::string entry = "e" + suffix;
    const std::string expense = "x" + suffix;
    insert_entry(entry, project, "2026-03-02 09:00:00", 3600);
    insert_expense(expense, project, 2000, 0);
    auto r = invoice(project);
    ASSERT_TRUE(r.ok()) << r.text;
    const std::string id = r.json.get<std::string>();
    if (issue) {
      auto issued = document_action("document_issue", id);
      ASSERT_TRUE(issued.ok()) << issued.text;
    }
    // Read after billing and, in the second round, after issuing, so the increase of one checked
    // below belongs to the deletion alone.
    const auto entry_revision = sql_value<std::int64_t>(h, "SELECT revision FROM time_entries WHERE id = ?", entry);

    auto deleted = document_action("document_delete", id);
    ASSERT_TRUE(deleted.ok()) << deleted.text;
    EXPECT_EQ(mark_of("time_entries", entry), std::nullopt);
    EXPECT_EQ(mark_of("expenses", expense), std::nullopt);
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM time_entries WHERE id = ?", entry), entry_revision + 1);

    // The work is billed again on a new draft.
    auto again = invoice(project);
    ASSERT_TRUE(again.ok()) << again.text;
    // The marks must name the new draft, which shows that the work was really free again and not
    // just hidden from the old invoice.
    EXPECT_EQ(mark_of("time_entries", entry), again.json.get<std::string>());
    EXPECT_EQ(mark_of("expenses", expense), again.json.get<std::string>());
  }
}

// The counterpart of the test above: once an invoice has been voided, neither the voiding nor a
// later deletion gives its work back.
TEST_F(ProjectInvoicing, AVoidedInvoiceKeepsItsWorkBilled) {
  const std::string project = billed_project(6000);
  insert_entry("e", project, "2026-03-02 09:00:00", 3600);
  insert_expense("x", project, 2000, 0);
  auto r = invoice(project);
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string id = r.json.get<std::string>();

  auto issued = document_action("document_issue", id);
  ASSERT_TRUE(issued.ok()) << issued.text;
  auto voided = document_action("invoice_void", id);
  ASSERT_TRUE(voided.ok()) << voided.text;
  EXPECT_EQ(mark_of("time_entries", "e"), id);
  EXPECT_EQ(mark_of("expenses", "x"), id);

  // Deleting the void invoice afterwards keeps them billed too: it was sent.
  auto deleted = document_action("document_delete", id);
  ASSERT_TRUE(deleted.ok()) << deleted.text;
  // The entry still carries the id of the deleted invoice. Being marked is what keeps it out, so
  // the new call below finds nothing to bill.
  EXPECT_EQ(mark_of("time_entries", "e"), id);
  EXPECT_EQ(outcome(invoice(project)), "project: There is no unbilled time or billable expense to invoice.");
}

}  // namespace
}  // namespace tallowen::testing::projects
