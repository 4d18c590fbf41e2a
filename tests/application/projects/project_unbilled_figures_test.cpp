// The unbilled figures of the project records are kept beside the time
// entries and expenses; over a sequence of writes (entries and expenses
// made, edited, moved, deleted, billed and unbilled) the lists answer what
// summing the entries and expenses behind each project gives, and the
// schema step that starts keeping them fills them from the rows already
// there.

#include <functional>
#include <limits>
#include <map>
#include <tuple>

#include "application/projects/project_test_support.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::testing::projects {
namespace {

// The figures of every project summed over its entries and expenses.
constexpr const char* summed_figures_sql =
    "SELECT p.id AS id, "
    "COALESCE((SELECT SUM(t.duration_seconds) FROM time_entries t WHERE t.project_id = p.id AND t.is_billable = 1 "
    "AND t.invoice_id IS NULL AND t.deleted_at IS NULL), 0) AS seconds, "
    "COALESCE((SELECT SUM(e.amount_minor + e.tax_minor) FROM expenses e WHERE e.project_id = p.id AND "
    "e.is_billable = 1 AND e.invoice_id IS NULL AND e.deleted_at IS NULL), 0) AS minor, "
    "(SELECT COUNT(*) FROM expenses e WHERE e.project_id = p.id AND e.is_billable = 1 AND e.invoice_id IS NULL AND "
    "e.deleted_at IS NULL) AS count FROM projects p";

// The schema step that starts keeping the figures.
std::int64_t step_keeping_figures() {
  // The step is found by the table it creates and not by a version number, so the caller needs no
  // number of its own. The first match wins.
  for (const auto& m : db::schema_migrations())
    if (m.sql.find("CREATE TABLE project_unbilled") != std::string_view::npos) return m.version;
  // ADD_FAILURE records a failure without leaving the function, which a function with a return
  // value needs. The 0 that follows makes the caller ask for version -1, so the message here is
  // the one to read first.
  ADD_FAILURE() << "no step keeps the figures";
  return 0;
}

// Unbilled seconds, unbilled expense amount with tax, unbilled expenses.
using Figures = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

// Takes the connection as a parameter so that the harness database and the bare in-memory database
// of the step test are summed by the same query. It covers the projects of every company, and a
// project without matching rows comes out as zeros and is not left out.
std::map<std::string, Figures> summed_figures(db::Connection& conn) {
  std::map<std::string, Figures> out;
  auto stmt = conn.prepare(summed_figures_sql);
  // An ASSERT cannot be used in a function that returns a map, so each check is an EXPECT followed
  // by its own way out.
  EXPECT_TRUE(stmt) << stmt.error().diagnostic();
  if (!stmt) return out;
  for (;;) {
    auto row = stmt->step();
    EXPECT_TRUE(row);
    // The two conditions differ: an empty result is a failed step, already reported above, while a
    // false inside it is the normal end of the rows.
    if (!row || !*row) break;
    // Columns 1 to 3 have to stay in the order of Figures: seconds, amount, count. All three are
    // 64-bit integers, so a swap would compile.
    out[std::string(stmt->column_text(0))] = {stmt->column_int(1), stmt->column_int(2), stmt->column_int(3)};
  }
  return out;
}

// Adds two projects with a customer, a currency and a rate, and three views of the same figures:
// what the lists answer, what the rows sum to, and how many kept rows differ from their sums.
class ProjectUnbilledFigures : public ProjectsTest {
 protected:
  void SetUp() override {
    // The base has to run first, since the inputs below use the company and the customer it makes.
    ProjectsTest::SetUp();
    for (const char* name : {"Alpha", "Beta"}) {
      Json input = project_input(name);
      input["customerId"] = customer;
      input["currencyCode"] = "MYR";
      input["hourlyRateMinor"] = 6000;
      // The order of the names fixes the indexes: projects[0] is Alpha and projects[1] is Beta.
      projects.push_back(saved(input)["id"].get<std::string>());
    }
  }

  // What the two lists answer, for every project of the company.
  std::map<std::string, Figures> listed() {
    std::map<std::string, Figures> out;
    // project_list answers either the active or the archived projects, so both answers are merged
    // by id to cover the whole company.
    for (bool archived : {false, true}) {
      auto r = list_projects(archived);
      EXPECT_TRUE(r.ok()) << r.text;
      for (const auto& p : r.json)
        out[p["id"].get<std::string>()] = {p["unbilledSeconds"].get<std::int64_t>(),
                                           p["unbilledExpenseMinor"].get<std::int64_t>(),
                                           p["unbilledExpenseCount"].get<std::int64_t>()};
    }
    return out;
  }

  std::map<std::string, Figures> summed() {
    auto conn = h.pool().acquire();
    EXPECT_TRUE(conn);
    auto all = summed_figures(**conn);
    std::map<std::string, Figures> ours;
    // The query knows no company, while listed() asks for the fixture's company alone. Without
    // this filter a project of another company would make the two maps unequal.
    for (const auto& [id, figures] : all)
      if (sql_value<std::string>(h, "SELECT company_id FROM projects WHERE id = ?", id) == company)
        ours[id] = figures;
    return ours;
  }

  // The kept figures of every project of the database, as the list reads
  // them, against the sums.
  std::int64_t kept_figures_astray() {
    // Counts the projects whose kept row disagrees with the sums, so 0 means full agreement. The
    // LEFT JOIN keeps projects that have no kept row, and coalesce reads them as zeros: a project
    // with 3600 summed seconds and no row counts as one astray, a project with no work and no row
    // does not.
    return sql_value<std::int64_t>(
        h, "SELECT COUNT(*) FROM (" + std::string(summed_figures_sql) +
               ") s LEFT JOIN project_unbilled u ON u.project_id = s.id WHERE "
               "coalesce(u.seconds, 0) <> s.seconds OR coalesce(u.expense_minor, 0) <> s.minor OR "
               "coalesce(u.expense_count, 0) <> s.count");
  }

  // The project is part of each input, so saving an existing expense with another project here is
  // how a test moves it.
  Json expense_input(const std::string& project, std::int64_t amount, std::int64_t tax, bool billable) const {
    return {{"companyId", company},   {"projectId", project},     {"customerId", customer},
            {"expenseDate", "2026-03-04"}, {"description", "Receipt"}, {"amountMinor", amount},
            {"taxMinor", tax},         {"currencyCode", "MYR"},     {"isBillable", billable}};
  }
  // Saves an expense (new, or the given one at its revision); its id.
  std::string save_expense(Json input, const std::string& id = {}) {
    if (!id.empty()) {
      input["id"] = id;
      // The revision is read from the table just before the save, so a test can edit one expense
      // several times without carrying its revision along.
      input["revision"] = sql_value<std::int64_t>(h, "SELECT revision FROM expenses WHERE id = ?", id);
    }
    auto r = h.call("expense_save", {{"input", input}});
    EXPECT_TRUE(r.ok()) << r.text;
    // The check above does not stop the test, so a refusal yields an empty id here instead of
    // reading one out of a failed answer.
    return r.ok() ? r.json["id"].get<std::string>() : std::string();
  }

  std::vector<std::string> projects;
};

// Runs one sequence on one database. Each step starts from what the earlier ones left, so the
// expected figures are running totals, and inserting or reordering steps changes the numbers of
// all that follow.
TEST_F(ProjectUnbilledFigures, TheListsAnswerWhatTheEntriesAndExpensesBehindThemSumTo) {
  const std::string a = projects[0];
  const std::string b = projects[1];
  // These outlive the steps, which capture them by reference: one step stores the ids of its
  // expenses or its invoice, and later steps look them up.
  std::map<std::string, std::string> expenses;
  std::string invoice;
  // A second company with a project of its own. Its work, added in the last step, must not show in
  // the lists of the first company.
  const std::string other = create_company(h, company_input("Other Co", "MYR"));
  sql_run(h,
          "INSERT INTO projects (id, company_id, name, status, created_at, updated_at) VALUES ('elsewhere', ?, "
          "'Elsewhere', 'active', 'now', 'now')",
          other);

  // The label in write is printed when a comparison fails. alpha and beta are the complete figures
  // expected after run, not the change it makes.
  struct Step {
    const char* write;
    std::function<void()> run;
    Figures alpha;
    Figures beta;
  };
  const std::vector<Step> steps{
      {"nothing yet", [] {}, {0, 0, 0}, {0, 0, 0}},
      {"an hour of billable work and ten minutes that are not",
       [&] {
         // An ASSERT inside a lambda leaves that lambda alone, so after a failed write the loop
         // below still compares the figures and names the step. The 600 seconds that are not
         // billable stay out, which leaves Alpha at 3600.
         ASSERT_TRUE(add_time(manual_input(a, "2026-03-02T09:00:00+08:00", 3600)).ok());
         Json free = manual_input(a, "2026-03-02T11:00:00+08:00", 600);
         free["isBillable"] = false;
         ASSERT_TRUE(add_time(free).ok());
       },
       {3600, 0, 0},
       {0, 0, 0}},
      {"a timer started: no duration yet", [&] { ASSERT_TRUE(start_timer(b).ok()); }, {3600, 0, 0}, {0, 0, 0}},
      {"the timer stopped and its duration set to half an hour",
       [&] {
         // The step before did not keep the timer's id, so it is found as Beta's one entry without
         // an end.
         const auto running =
             sql_value<std::string>(h, "SELECT id FROM time_entries WHERE ended_at IS NULL AND project_id = ?", b);
         ASSERT_TRUE(stop_timer(running).ok());
         // The real running time would differ from run to run, so a fixed 1800 replaces it. The
         // kept seconds have to follow this direct update too.
         sql_run(h, "UPDATE time_entries SET duration_seconds = 1800 WHERE id = ?", running);
       },
       {3600, 0, 0},
       {1800, 0, 0}},
      {"billable expenses on both and one that is not",
       [&] {
         // Alpha gets 1000 + 60 = 1060 and Beta 500, while the 700 that is not billable adds
         // neither to the amount nor to the count. Key "a" follows its expense through the next
         // steps: edited it is 2000 + 100 = 2100, moved it takes Beta to 500 + 2100 = 2600 with a
         // count of 2, and not billable it leaves Beta at 500.
         expenses["a"] = save_expense(expense_input(a, 1000, 60, true));
         expenses["b"] = save_expense(expense_input(b, 500, 0, true));
         save_expense(expense_input(a, 700, 0, false));
       },
       {3600, 1060, 1},
       {1800, 500, 1}},
      {"an expense's amount and tax changed",
       [&] { save_expense(expense_input(a, 2000, 100, true), expenses["a"]); },
       {3600, 2100, 1},
       {1800, 500, 1}},
      {"it moved to the other project",
       [&] { save_expense(expense_input(b, 2000, 100, true), expenses["a"]); },
       {3600, 0, 0},
       {1800, 2600, 2}},
      {"it is no longer billable",
       [&] { save_expense(expense_input(b, 2000, 100, false), expenses["a"]); },
       {3600, 0, 0},
       {1800, 500, 1}},
      {"the other expense archived",
       [&] {
         // Expense "a" already stopped counting, so archiving "b" takes Beta's amount and count to
         // zero. The 1800 seconds are time and stay.
         const auto revision = sql_value<std::int64_t>(h, "SELECT revision FROM expenses WHERE id = ?", expenses["b"]);
         ASSERT_TRUE(h.call("expense_archive",
                            {{"companyId", company}, {"expenseId", expenses["b"]}, {"revision", revision}})
                         .ok());
       },
       {3600, 0, 0},
       {1800, 0, 0}},
      {"a project's work billed on an invoice",
       [&] {
         // This expense is saved and billed within one step, so its 300 + 18 = 318 does not show
         // yet. It appears in Alpha's figures after the next step, once the draft is gone.
         expenses["c"] = save_expense(expense_input(a, 300, 18, true));
         auto r = h.call("project_invoice_create",
                         {{"companyId", company}, {"projectId", a}, {"issueDate", "2026-03-10"},
                          {"dueDate", "2026-04-09"}});
         ASSERT_TRUE(r.ok()) << r.text;
         // The answer is the invoice id itself, a plain string and not an object. The next step
         // needs it.
         invoice = r.json.get<std::string>();
       },
       {0, 0, 0},
       {1800, 0, 0}},
      {"the draft deleted: its work unbilled again",
       [&] {
         // Deleting the draft must give back both kinds of work it had taken: the 3600 seconds and
         // the expense of 318.
         const auto revision = sql_value<std::int64_t>(h, "SELECT revision FROM invoices WHERE id = ?", invoice);
         auto r = h.call("document_delete", {{"input",
                                              {{"companyId", company},
                                               {"kind", "invoice"},
                                               {"documentId", invoice},
                                               {"revision", revision}}}});
         ASSERT_TRUE(r.ok()) << r.text;
       },
       {3600, 318, 1},
       {1800, 0, 0}},
      {"entries deleted, removed and moved straight in the table",
       [&] {
         // All three rows start out billable in Alpha, and each leaves by another way: a real
         // DELETE, a deleted_at mark and a change of project. Alpha ends at 3600 as before, and
         // Beta gains just the 60 of the moved one, 1800 + 60 = 1860.
         insert_entry("gone", a, "2026-03-03 09:00:00", 900);
         insert_entry("hidden", a, "2026-03-03 10:00:00", 1200);
         insert_entry("moving", a, "2026-03-03 11:00:00", 60);
         sql_run(h, "DELETE FROM time_entries WHERE id = 'gone'");
         sql_run(h, "UPDATE time_entries SET deleted_at = 'now' WHERE id = 'hidden'");
         sql_run(h, "UPDATE time_entries SET project_id = ? WHERE id = 'moving'", b);
       },
       {3600, 318, 1},
       {1860, 0, 0}},
      {"billed again on a new draft, an expense restored straight in the table, and another company's work",
       [&] {
         ASSERT_TRUE(h.call("project_invoice_create", {{"companyId", company},
                                                       {"projectId", a},
                                                       {"issueDate", "2026-03-10"},
                                                       {"dueDate", "2026-04-09"}})
                         .ok());
         // Clearing deleted_at brings the 500 and its count of 1 back to Beta, so the kept figures
         // must follow a restore as well as a removal.
         sql_run(h, "UPDATE expenses SET deleted_at = NULL WHERE id = ?", expenses["b"]);
         // These 5000 seconds belong to the other company. They change neither expected figure,
         // but kept_figures_astray() looks at the whole database and so checks them as well.
         sql_run(h,
                 "INSERT INTO time_entries (id, company_id, project_id, started_at, ended_at, duration_seconds, "
                 "created_at, updated_at) VALUES ('theirs', ?, 'elsewhere', 'x', 'x', 5000, 'now', 'now')",
                 other);
       },
       {0, 0, 0},
       {1860, 500, 1}},
  };
  for (const auto& step : steps) {
    step.run();
    const auto answered = listed();
    // Three checks per step: the lists against the sums, both against literal numbers in case list
    // and sum were wrong alike, and the kept rows of every company against the sums.
    EXPECT_EQ(answered, summed()) << step.write;
    EXPECT_EQ(answered.at(a), step.alpha) << step.write;
    EXPECT_EQ(answered.at(b), step.beta) << step.write;
    EXPECT_EQ(kept_figures_astray(), 0) << step.write;
  }
}

// Amounts written straight into the table can leave the 64-bit range: the
// list then answers what summing the entries gives (held within 2^53 - 1),
// also once the amount is gone again.
TEST_F(ProjectUnbilledFigures, AKeptSumBeyond64BitsIsSummedOverTheEntriesInstead) {
  const std::string a = projects[0];
  auto expense = [&](const std::string& id, std::int64_t amount, std::int64_t tax) {
    sql_run(h,
            "INSERT INTO expenses (id, company_id, project_id, expense_date, description, amount_minor, tax_minor, "
            "currency_code, is_billable, created_at, updated_at) VALUES (?, ?, ?, '2026-03-05', 'Receipt', ?, ?, "
            "'MYR', 1, 'now', 'now')",
            id, company, a, amount, tax);
  };
  expense("small", 300, 18);
  // The amount is the largest 64-bit value, so adding the tax of 1 already overflows within this
  // single row, before any summing over rows.
  expense("huge", std::numeric_limits<std::int64_t>::max(), 1);
  // The seconds overflow across two rows instead, the maximum plus 60. is_billable is left out,
  // and the 60 expected further down relies on the column's default being billable.
  sql_run(h,
          "INSERT INTO time_entries (id, company_id, project_id, started_at, ended_at, duration_seconds, created_at, "
          "updated_at) VALUES ('long', ?, ?, 's', 'e', ?, 'now', 'now'), ('short', ?, ?, 's', 'e', 60, 'now', 'now')",
          company, a, std::numeric_limits<std::int64_t>::max(), company, a);
  // Both sums are held at 2^53 - 1, while the count is unaffected and stays 2. summed() is not
  // compared at this point, because SQLite's SUM over integers answers an overflow with an error.
  EXPECT_EQ(listed().at(a), (Figures{9'007'199'254'740'991, 9'007'199'254'740'991, 2}));
  // Taking the huge values away again must give exactly 60 and 318. Subtracting from a
  // floating-point sum near 2^63 could not do that, as neighbouring doubles there lie 1024 or more
  // apart.
  sql_run(h, "DELETE FROM expenses WHERE id = 'huge'");
  sql_run(h, "DELETE FROM time_entries WHERE id = 'long'");
  EXPECT_EQ(listed().at(a), (Figures{60, 318, 1}));
  EXPECT_EQ(listed(), summed());
}

// Uses no fixture, because it needs a database that stops one version before the step, when
// project_unbilled does not exist yet.
TEST(ProjectUnbilledFiguresStep, TheStepFillsTheFiguresFromTheRowsAlreadyThere) {
  const std::int64_t step = step_keeping_figures();
  auto conn = db::schema_test::memory_database(step - 1);
  ASSERT_TRUE(conn);
  // Each row that must not count has its own reason: t2 and x3 are not billable, t3 is still
  // running with no duration, t4 is deleted and x4 has no project. That leaves t1 and x1 for p1,
  // and t5 and x2 for the archived p2. p3 has no work at all.
  db::schema_test::exec(*conn, R"(
INSERT INTO companies (id, name, currency_code, created_at, updated_at) VALUES ('co', 'Acme', 'MYR', 't', 't');
INSERT INTO projects (id, company_id, name, status, created_at, updated_at)
VALUES ('p1', 'co', 'One', 'active', 't', 't'), ('p2', 'co', 'Two', 'archived', 't', 't'),
       ('p3', 'co', 'Three', 'active', 't', 't');
INSERT INTO time_entries (id, company_id, project_id, started_at, ended_at, duration_seconds, is_billable,
                          created_at, updated_at, deleted_at)
VALUES ('t1', 'co', 'p1', 's', 'e', 3600, 1, 't', 't', NULL), ('t2', 'co', 'p1', 's', 'e', 600, 0, 't', 't', NULL),
       ('t3', 'co', 'p1', 's', NULL, NULL, 1, 't', 't', NULL), ('t4', 'co', 'p2', 's', 'e', 900, 1, 't', 't', 'gone'),
       ('t5', 'co', 'p2', 's', 'e', 120, 1, 't', 't', NULL);
INSERT INTO expenses (id, company_id, project_id, expense_date, description, amount_minor, tax_minor, currency_code,
                      is_billable, created_at, updated_at, deleted_at)
VALUES ('x1', 'co', 'p1', 'd', 'Taxi', 1000, 60, 'MYR', 1, 't', 't', NULL),
       ('x2', 'co', 'p2', 'd', 'Meal', 500, 0, 'MYR', 1, 't', 't', NULL),
       ('x3', 'co', 'p2', 'd', 'Gift', 400, 0, 'MYR', 0, 't', 't', NULL),
       ('x4', 'co', NULL, 'd', 'Rent', 9000, 0, 'MYR', 1, 't', 't', NULL);
)");
  // Summed before the migration and again after it, which shows that the step reads the entries
  // and expenses without changing what they add up to. The run applies the remaining steps too,
  // not just this one.
  const auto before = summed_figures(*conn);
  ASSERT_TRUE(db::run_migrations(*conn, db::schema_migrations()));
  EXPECT_EQ(summed_figures(*conn), before);
  EXPECT_EQ(before.at("p1"), (Figures{3600, 1060, 1}));
  EXPECT_EQ(before.at("p2"), (Figures{120, 500, 1}));
  // Reads the whole table as one text, so an extra row would fail as well. p3 is absent: a project
  // without unbilled work gets no row from the step, which is why readers of the table have to
  // take a missing row as zeros.
  EXPECT_EQ(db::schema_test::text_of(*conn,
                                     "SELECT group_concat(project_id || ':' || seconds || ':' || expense_minor || ':' "
                                     "|| expense_count, ' ') FROM (SELECT * FROM project_unbilled ORDER BY project_id)"),
            "p1:3600:1060:1 p2:120:500:1");
}

}  // namespace
}  // namespace tallowen::testing::projects
