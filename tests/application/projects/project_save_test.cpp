// project_save, project_list and project_set_archived: the field rules, the
// revision and state guards, the running-timer guards, the unbilled work of
// the record, the two lists and the audit rows of archive and restore.

#include "application/projects/project_test_support.hpp"

namespace tallowen::testing::projects {
namespace {

using ProjectSave = ProjectsTest;

// Each case starts from an input that would be accepted and changes one field, so the answer can
// be put down to that field. The sentence is compared in full, including the field name before the
// colon.
TEST_F(ProjectSave, FieldRules) {
  struct Case {
    const char* what;
    Json changes;
    std::string expected;
  };
  // One character over the limit; the last case uses exactly 160 and must pass.
  const std::string too_long_name(161, 'n');
  // Status must match exactly: neither blanks nor capitals are forgiven, and "archived" cannot be
  // set by a save. A rate of 0 is allowed while -1 is not. A revision without an id refers to no
  // stored project and is a conflict.
  const std::vector<Case> cases = {
      {"blank company", {{"companyId", "  "}}, "companyId: " + required_sentence},
      {"company over 64", {{"companyId", std::string(65, 'c')}}, "companyId: " + length_sentence(64)},
      {"unknown company", {{"companyId", "no-such-company"}}, "not_found"},
      {"blank name", {{"name", " \t"}}, "name: " + required_sentence},
      {"name over 160", {{"name", too_long_name}}, "name: " + length_sentence(160)},
      {"archived status", {{"status", "archived"}}, "status: Choose a valid project status."},
      {"status with a blank", {{"status", " active"}}, "status: Choose a valid project status."},
      {"status in capitals", {{"status", "Active"}}, "status: Choose a valid project status."},
      {"negative rate", {{"hourlyRateMinor", -1}}, "hourlyRate: Hourly rate cannot be negative."},
      {"empty currency", {{"currencyCode", ""}}, "currencyCode: Use a three-letter ISO currency code."},
      {"four-letter currency", {{"currencyCode", "MYRR"}}, "currencyCode: Use a three-letter ISO currency code."},
      {"unknown customer", {{"customerId", "customer-x"}}, "not_found"},
      {"revision of no project", {{"revision", 1}}, "conflict"},
      {"zero rate", {{"hourlyRateMinor", 0}}, "ok"},
      {"planned", {{"status", "planned"}}, "ok"},
      {"paused", {{"status", "paused"}}, "ok"},
      {"completed", {{"status", "completed"}}, "ok"},
      {"160 characters", {{"name", std::string(160, 'n')}}, "ok"},
  };
  for (const auto& c : cases) {
    Json input = project_input();
    // Overwrites the keys named in the case and leaves the rest of the valid input alone.
    input.update(c.changes);
    // Counted anew for each case, because the accepted ones add rows as the loop goes on.
    const auto before = count_rows(h, "projects");
    EXPECT_EQ(outcome(save(input)), c.expected) << c.what;
    if (c.expected != "ok") {
      EXPECT_EQ(count_rows(h, "projects"), before) << c.what << " wrote a row";
    }
  }
}

// Both customers exist, one under another company and one archived. Each gets the same answer as
// an unknown id in the field rules.
TEST_F(ProjectSave, CustomersOfAnotherCompanyOrArchivedAreNotFound) {
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));
  const std::string foreign = add_customer("Foreign", other_company);
  const std::string archived = add_customer("Gone", {}, true);
  for (const auto& id : {foreign, archived}) {
    Json input = project_input();
    input["customerId"] = id;
    EXPECT_EQ(outcome(save(input)), "not_found") << id;
  }
}

// Blanks around the name, the company id and the currency are dropped, and the currency is also
// raised to capitals: " myr " is stored as "MYR".
TEST_F(ProjectSave, CreatesWithTrimmedValuesAndAnswersTheStoredRecord) {
  Json input = project_input("  Website rebuild  ");
  input["companyId"] = " " + company + " ";
  input["customerId"] = customer;
  input["hourlyRateMinor"] = 15000;
  input["currencyCode"] = " myr ";
  const auto project = saved(input);
  // Compares the whole list of keys in order, so adding, removing or moving a field of the record
  // fails here. The null values still have to be present as keys.
  EXPECT_EQ(keys_of(project),
            (std::vector<std::string>{"id", "customerId", "customerName", "name", "status", "hourlyRateMinor",
                                      "currencyCode", "revision", "unbilledSeconds", "unbilledExpenseMinor",
                                      "unbilledExpenseCount", "runningEntryId", "updatedAt"}));
  EXPECT_EQ(project["customerName"], "Bright Buyer");
  EXPECT_EQ(project["name"], "Website rebuild");
  EXPECT_EQ(project["status"], "active");
  EXPECT_EQ(project["hourlyRateMinor"], 15000);
  EXPECT_EQ(project["currencyCode"], "MYR");
  EXPECT_EQ(project["revision"], 1);
  EXPECT_EQ(project["unbilledSeconds"], 0);
  EXPECT_EQ(project["runningEntryId"], nullptr);
  // The record does not carry the company id, so the trimmed value is checked in the table.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT company_id FROM projects WHERE id = ?", project["id"].get<std::string>()),
            company);
}

// A save replaces the record and does not patch it: customer, rate and currency are absent from
// the second input and must come back as null. A caller that wants to keep them has to send them
// again.
TEST_F(ProjectSave, UpdateClearsWhatTheInputLeavesOutAndRaisesTheRevision) {
  Json input = project_input();
  input["customerId"] = customer;
  input["hourlyRateMinor"] = 15000;
  input["currencyCode"] = "MYR";
  const auto created = saved(input);

  Json update = project_input("Renamed", "paused");
  update["id"] = created["id"];
  update["revision"] = created["revision"];
  const auto updated = saved(update);
  EXPECT_EQ(updated["name"], "Renamed");
  EXPECT_EQ(updated["status"], "paused");
  EXPECT_EQ(updated["revision"], 2);
  EXPECT_EQ(updated["customerId"], nullptr);
  EXPECT_EQ(updated["hourlyRateMinor"], nullptr);
  EXPECT_EQ(updated["currencyCode"], nullptr);

  // The revision it was made against is now stale.
  EXPECT_EQ(outcome(save(update)), "conflict");
}

// The id alone does not make a save an update; it takes the revision as well. With just an id the
// call inserts, so a repeat runs into the existing row.
TEST_F(ProjectSave, AnIdWithoutARevisionCreatesTheProjectUnderThatId) {
  Json input = project_input();
  input["id"] = "project-given";
  EXPECT_EQ(saved(input)["id"], "project-given");
  // The same id again is a second insert, which is refused as a conflict.
  EXPECT_EQ(outcome(save(input)), "conflict");
  EXPECT_EQ(count_rows(h, "projects"), 1);
}

// Follows one project from paused to archived and back. Its earlier status is not remembered:
// restoring gives "active".
TEST_F(ProjectSave, ArchivedProjectsAreReadOnlyUntilRestoredAsActive) {
  const auto paused = new_project("Retainer", "paused");
  const auto archived = set_archived(paused, true);
  ASSERT_TRUE(archived.ok()) << archived.text;
  EXPECT_EQ(archived.json["status"], "archived");

  Json update = project_input("Retainer 2", "paused");
  update["id"] = paused["id"];
  // Uses the revision that archiving returned, so the conflict comes from the archived state and
  // not from a stale revision.
  update["revision"] = archived.json["revision"];
  EXPECT_EQ(outcome(save(update)), "conflict");
  EXPECT_EQ(outcome(set_archived(archived.json, true)), "conflict") << "archiving twice";

  const auto restored = set_archived(archived.json, false);
  ASSERT_TRUE(restored.ok()) << restored.text;
  EXPECT_EQ(restored.json["status"], "active");
  EXPECT_EQ(outcome(set_archived(restored.json, false)), "conflict") << "restoring a working project";
  // The same update goes through once the project is restored and the revision is current.
  update["revision"] = restored.json["revision"];
  EXPECT_EQ(saved(update)["name"], "Retainer 2");
}

// A create and a rename come first, and the count must still be zero after both. Archive and
// restore then add one row each.
TEST_F(ProjectSave, ArchiveAndRestoreWriteOneAuditRowEachAndSavesWriteNone) {
  auto project = new_project();
  Json update = project_input("Renamed");
  update["id"] = project["id"];
  update["revision"] = project["revision"];
  project = saved(update);
  const std::string id = project["id"].get<std::string>();
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id = ?", id), 0);

  const auto archived = set_archived(project, true).json;
  ASSERT_TRUE(set_archived(archived, false).ok());
  // Joins the rows into one text, so their number, order and contents are checked together. The
  // rowid settles the order when both were written at the same time.
  EXPECT_EQ(sql_value<std::string>(
                h, "SELECT group_concat(action || ':' || summary || ':' || entity_type || ':' || company_id, '|') FROM "
                   "(SELECT * FROM audit_logs WHERE entity_id = ? ORDER BY created_at, rowid)",
                id),
            "archived:Project archived:project:" + company + "|restored:Project restored:project:" + company);
  // These go by id and revision directly. A stale revision and an unknown project give the same
  // conflict.
  EXPECT_EQ(outcome(set_archived(id, 99, true)), "conflict") << "stale revision";
  EXPECT_EQ(outcome(set_archived("no-such-project", 1, true)), "conflict");
}

// While a timer runs, a save may change the name but not move the status away from active, and
// archiving is refused. Each refused call uses the current revision, so the timer is the one
// obstacle.
TEST_F(ProjectSave, ARunningTimerPinsItsProjectToActiveAndUnarchivable) {
  const auto project = new_project();
  const std::string id = project["id"].get<std::string>();
  const auto timer = start_timer(id);
  ASSERT_TRUE(timer.ok()) << timer.text;

  for (const std::string status : {"paused", "planned", "completed"}) {
    Json update = project_input("Website rebuild", status);
    update["id"] = id;
    update["revision"] = project["revision"];
    EXPECT_EQ(outcome(save(update)), "status: Stop the running timer before changing this project status.") << status;
  }
  EXPECT_EQ(outcome(set_archived(project, true)), "project: Stop the running timer before archiving this project.");
  // None of the four refused calls may have touched the row, which also leaves the project's
  // revision valid for the rename below.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status FROM projects WHERE id = ?", id), "active");

  Json rename = project_input("New name", "active");
  rename["id"] = id;
  rename["revision"] = project["revision"];
  const auto renamed = saved(rename);
  EXPECT_EQ(renamed["runningEntryId"], timer.json["id"]);

  // Stopping the timer leaves the project's revision as it was.
  ASSERT_TRUE(stop_timer(timer.json["id"].get<std::string>()).ok());
  // Works with the revision from the rename, made before the timer was stopped.
  const auto archived = set_archived(renamed, true);
  ASSERT_TRUE(archived.ok()) << archived.text;
  EXPECT_EQ(archived.json["runningEntryId"], nullptr);
}

// Four entries and three expenses, of which one entry and two expenses count. The rest are
// non-billable, already invoiced or still running.
TEST_F(ProjectSave, TheRecordCountsUnbilledTimeAndExpenses) {
  const auto project = new_project();
  const std::string id = project["id"].get<std::string>();
  insert_entry("e-billable", id, "2026-03-02 09:00:00", 3600);
  insert_entry("e-unbillable", id, "2026-03-02 11:00:00", 600, false);
  insert_entry("e-invoiced", id, "2026-03-02 12:00:00", 900);
  insert_entry("e-running", id, "2026-03-02 13:00:00", std::nullopt);
  // This invoice is there just so that rows can be marked with its id; its amounts play no part.
  sql_run(h,
          "INSERT INTO invoices (id, company_id, customer_id, status, issue_date, due_date, currency_code, "
          "customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor, created_at, "
          "updated_at) VALUES ('inv-1', ?, ?, 'draft', '2026-03-01', '2026-03-31', 'MYR', 'Bright Buyer', 'Acme', 0, "
          "0, 0, 'now', 'now')",
          company, customer);
  sql_run(h, "UPDATE time_entries SET invoice_id = 'inv-1' WHERE id = 'e-invoiced'");
  auto expense = [&](const std::string& expense_id, std::int64_t amount, std::int64_t tax, bool billable) {
    sql_run(h,
            "INSERT INTO expenses (id, company_id, project_id, expense_date, description, amount_minor, tax_minor, "
            "currency_code, is_billable, created_at, updated_at) VALUES (?, ?, ?, '2026-03-02', 'Hosting', ?, ?, "
            "'MYR', ?, 'now', 'now')",
            expense_id, company, id, amount, tax, billable);
  };
  expense("x-1", 1000, 60, true);
  expense("x-2", 500, 0, true);
  expense("x-3", 700, 0, false);

  const auto listed = list_projects(false);
  ASSERT_TRUE(listed.ok()) << listed.text;
  ASSERT_EQ(listed.json.size(), 1u);
  EXPECT_EQ(listed.json[0]["unbilledSeconds"], 3600);
  // Tax is included: 1000 + 60 + 500 = 1560. The expense of 700 is not billable and stays out of
  // both the sum and the count.
  EXPECT_EQ(listed.json[0]["unbilledExpenseMinor"], 1560);
  EXPECT_EQ(listed.json[0]["unbilledExpenseCount"], 2);
  // The running entry adds nothing to the unbilled seconds but is named here.
  EXPECT_EQ(listed.json[0]["runningEntryId"], "e-running");

  sql_run(h, "UPDATE expenses SET invoice_id = 'inv-1' WHERE id IN ('x-1', 'x-2')");
  const auto after = list_projects(false).json[0];
  EXPECT_EQ(after["unbilledExpenseMinor"], 0);
  EXPECT_EQ(after["unbilledExpenseCount"], 0);
}

// Covers which projects each list holds as well as their order: archived ones on one side, all
// other statuses on the other.
TEST_F(ProjectSave, ListsShowOneSideEachNewestChangeFirst) {
  const auto first = new_project("First");
  const auto second = new_project("Second", "planned");
  const auto third = new_project("Third", "completed");
  ASSERT_TRUE(set_archived(second, true).ok());
  // The times are set by hand, since rows saved in quick succession could share one. Third was
  // created after First but gets the older date, so creation order would fail the check.
  sql_run(h, "UPDATE projects SET updated_at = '2026-01-01 00:00:00' WHERE id = ?", third["id"].get<std::string>());
  sql_run(h, "UPDATE projects SET updated_at = '2026-02-01 00:00:00' WHERE id = ?", first["id"].get<std::string>());
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));
  // A project of another company, which must not show up in any of the lists below.
  saved({{"companyId", other_company}, {"name", "Elsewhere"}, {"status", "active"}});

  auto names = [](const Reply& r) {
    std::vector<std::string> out;
    for (const auto& p : r.json) out.push_back(p["name"].get<std::string>());
    return out;
  };
  EXPECT_EQ(names(list_projects(false)), (std::vector<std::string>{"First", "Third"}));
  EXPECT_EQ(names(list_projects(true)), (std::vector<std::string>{"Second"}));
  EXPECT_EQ(names(h.call("project_list", {{"companyId", company}})), (std::vector<std::string>{"First", "Third"}))
      << "without the flag: the working projects";
  // An unknown company is an error, not an empty list.
  EXPECT_EQ(outcome(h.call("project_list", {{"companyId", "no-such-company"}, {"archived", false}})), "not_found");
}

}  // namespace
}  // namespace tallowen::testing::projects
