// Recurring generation: one invoice per scheduled date through a date,
// catch-up limits, end dates, auto-issue, failures recorded on their runs
// without stopping the others, concurrent evaluations, the run list and the
// start-up pass.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "application/bootstrap/maintenance.hpp"
#include "application/recurring/recurring.hpp"
#include "application/recurring/recurring_test_support.hpp"

namespace tallowen::testing::recurring {
namespace {

// The numbers one evaluation answers, in the order created, failed, skipped, so {4, 2, 0} is four
// invoices made and two runs failed. The defaulted comparison lets a test check all three at once.
struct Counts {
  std::int64_t created = 0;
  std::int64_t failed = 0;
  std::int64_t skipped = 0;
  bool operator==(const Counts&) const = default;
};

// GoogleTest prints a value through this operator when a comparison fails; without it the message
// would show only the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{created " << c.created << ", failed " << c.failed << ", skippedExisting " << c.skipped << "}";
}

class RecurringGeneration : public RecurringTest {
 protected:
  // Answers the raw reply, so that a test can look at a refusal. An empty company_id stands for
  // the fixture's own company.
  Reply evaluate_reply(const std::string& through, const std::string& company_id = {}) {
    return h.call("recurring_evaluate",
                  {{"companyId", company_id.empty() ? company : company_id}, {"throughDate", through}});
  }

  // Evaluates through the command and checks the exact set and order of the answered keys before
  // it reads them, so a renamed or added count fails every test that uses this helper.
  Counts evaluate(const std::string& through, const std::string& company_id = {}) {
    auto r = evaluate_reply(through, company_id);
    EXPECT_TRUE(r.ok()) << r.text;
    // EXPECT_TRUE does not leave the function, and ASSERT_TRUE cannot be used where a value is
    // returned. The counts of -1 match no expected result, so the caller's comparison fails as
    // well instead of reading keys from an error reply.
    if (!r.ok()) return {-1, -1, -1};
    EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"created", "failed", "skippedExisting"}));
    return {r.json["created"], r.json["failed"], r.json["skippedExisting"]};
  }

  // Saves a profile and returns its id. The change runs after the start date has been filled in,
  // so it can override any part of the input, the company and the customer included.
  std::string make_profile(const std::function<void(Json&)>& change = {}, const std::string& start = "2024-01-15") {
    Json input = profile_input(start);
    if (change) change(input);
    return saved_profile(input)["id"].get<std::string>();
  }

  // Reads the profile through the list command, live profiles first and then archived ones, so the
  // tests see what a caller of the command would. An unknown id fails the test and gives a null
  // value.
  OJson profile(const std::string& id) {
    for (bool archived : {false, true})
      for (const auto& p : list_profiles(archived))
        if (p["id"] == id) return p;
    ADD_FAILURE() << "no profile " << id;
    return {};
  }

  // "issue date > due date (status)" of each invoice of the profile's runs,
  // by scheduled date.
  std::vector<std::string> invoices_of(const std::string& profile_id) {
    std::vector<std::string> out;
    auto conn = h.pool().acquire();
    // The inner join drops runs that have no invoice. A run failed with generation_failed
    // therefore adds nothing here, while one failed with issue_failed still shows the draft it
    // kept.
    auto rows = db::query_all<InvoiceRow>(**conn,
                                          "SELECT i.issue_date || ' > ' || i.due_date || ' (' || i.status || ')' AS "
                                          "text FROM recurring_runs rr JOIN invoices i ON i.id = rr.invoice_id WHERE "
                                          "rr.profile_id = ? ORDER BY rr.scheduled_date",
                                          profile_id);
    EXPECT_TRUE(rows) << rows.error().diagnostic();
    if (rows)
      for (auto& row : *rows) out.push_back(row.text);
    return out;
  }

  // "scheduled status error_code" of each run of the profile.
  std::vector<std::string> runs_of(const std::string& profile_id) {
    std::vector<std::string> out;
    auto conn = h.pool().acquire();
    // In SQLite, joining text with NULL gives NULL, so a run without an error code would lose its
    // whole text; ifnull puts a '-' in its place.
    auto rows = db::query_all<InvoiceRow>(**conn,
                                          "SELECT scheduled_date || ' ' || status || ' ' || ifnull(error_code, '-') AS "
                                          "text FROM recurring_runs WHERE profile_id = ? ORDER BY scheduled_date",
                                          profile_id);
    EXPECT_TRUE(rows) << rows.error().diagnostic();
    if (rows)
      for (auto& row : *rows) out.push_back(row.text);
    return out;
  }

  // A row of one text column, used for the runs as well as for the invoices. Both queries must
  // name their column "text", the name the field below is bound to.
  struct InvoiceRow {
    std::string text;
    static constexpr auto fields = std::make_tuple(db::field("text", &InvoiceRow::text));
  };

  // A line of a tracked product with no stock, which an issue refuses.
  Json unstocked_line() {
    // The item is added under a fixed id, so a test calls this once and puts the line into one
    // template. The draft itself can be saved with this line; the refusal comes at the issue.
    add_item("unstocked", {}, true);
    Json line = line_input("Goods", 1000, 2500);
    line["itemId"] = "unstocked";
    return line;
  }
};

TEST_F(RecurringGeneration, CatchesUpOneDraftPerScheduledDate) {
  const std::string id = make_profile([](Json& i) { i["template"]["customerReference"] = "PO-7"; });
  // With a start on 15 January, the 15th of January, February, March and April lie on or before 20
  // April, which makes four; 15 May lies after it.
  EXPECT_EQ(evaluate("2024-04-20"), (Counts{4, 0, 0}));
  EXPECT_EQ(invoices_of(id), (std::vector<std::string>{"2024-01-15 > 2024-01-29 (draft)", "2024-02-15 > 2024-02-29 (draft)",
                                                       "2024-03-15 > 2024-03-29 (draft)", "2024-04-15 > 2024-04-29 (draft)"}));
  const OJson after = profile(id);
  EXPECT_EQ(after["lastRunDate"], "2024-04-15");
  EXPECT_EQ(after["nextRunDate"], "2024-05-15");
  EXPECT_EQ(after["status"], "active");
  // A new profile has revision 1, and four occurrences add one each: 1 + 4 = 5.
  EXPECT_EQ(after["revision"], 5) << "each processed occurrence raises the revision";
  EXPECT_EQ(after["runCount"], 4);

  // Each invoice is built from the template and the customer record.
  const std::string invoice_id = sql_value<std::string>(
      h, "SELECT invoice_id FROM recurring_runs WHERE profile_id = ? AND scheduled_date = '2024-03-15'", id);
  auto document = get("invoice", invoice_id);
  ASSERT_TRUE(document.ok()) << document.text;
  EXPECT_EQ(document.json["customerName"], "Bright Buyer");
  EXPECT_EQ(document.json["customerReference"], "PO-7");
  EXPECT_EQ(document.json["currencyCode"], "MYR");
  // The template's line has a quantity of 1000 on a scale of 1000, which is one unit, at 50000 and
  // without tax or discount.
  EXPECT_EQ(document.json["totalMinor"], 50000);
  ASSERT_EQ(document.json["lines"].size(), 1u);
  EXPECT_EQ(document.json["lines"][0]["description"], "Retainer");

  // The next run date is already 15 May, so no date is looked at again and the skipped count is
  // zero too.
  EXPECT_EQ(evaluate("2024-04-20"), (Counts{0, 0, 0})) << "nothing is due twice";
  EXPECT_EQ(count_rows(h, "invoices"), 4);

  // A stale revision is refused after the generation moved the profile on.
  Json edit = profile_input();
  edit["id"] = id;
  // The profile stands at revision 5 by now, so the revision it was first saved with no longer
  // matches.
  edit["revision"] = 1;
  EXPECT_EQ(outcome_of(save_profile(edit)), "conflict");
}

TEST_F(RecurringGeneration, SchedulesEndsAndLimits) {
  // One profile with its schedule. The evaluations run in order on that same profile, and
  // everything from the invoice count down is checked once, after the last of them.
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    const char* start;
    // Paired by index with the counts below. In the weekly case 1 January to 22 July holds 30
    // dates: the first call stops after 24, the second makes the other 6, and the third finds
    // nothing left.
    std::vector<std::string> throughs;  // one evaluation each
    std::vector<Counts> counts;
    std::size_t invoices;
    const char* last_run;  // "" for none
    // Each date is worked out from the one before it, not from the start. A monthly start on 31
    // January gives 29 February, and from there 29 March, 29 April and 29 May: the day does not go
    // back to the 31st.
    const char* next_run;
    // The end date itself still counts. With an end on 15 March that date is generated, the next
    // one, 15 April, lies past the end, and the profile becomes completed with 15 April left as
    // its next run date.
    const char* status;
  };
  const std::vector<Case> cases = {
      {"end date completes the profile", [](Json& i) { i["endDate"] = "2024-03-15"; }, "2024-01-15",
       {"2024-12-31"}, {{3, 0, 0}}, 3, "2024-03-15", "2024-04-15", "completed"},
      {"end date between occurrences", [](Json& i) { i["endDate"] = "2024-03-20"; }, "2024-01-15",
       {"2024-02-20", "2024-12-31"}, {{2, 0, 0}, {1, 0, 0}}, 3, "2024-03-15", "2024-04-15", "completed"},
      {"24 occurrences per call", [](Json& i) { i["frequency"] = "weekly"; }, "2024-01-01",
       {"2024-07-22", "2024-07-22", "2024-07-22"}, {{24, 0, 0}, {6, 0, 0}, {0, 0, 0}}, 30, "2024-07-22",
       "2024-07-29", "active"},
      {"custom days from a month end", [](Json& i) { i["frequency"] = "custom"; i["intervalValue"] = 10; },
       "2024-02-20", {"2024-03-11"}, {{3, 0, 0}}, 3, "2024-03-11", "2024-03-21", "active"},
      {"month ends carry forward", {}, "2024-01-31", {"2024-04-30"}, {{4, 0, 0}}, 4, "2024-04-29", "2024-05-29",
       "active"},
      {"paused", [](Json& i) { i["status"] = "paused"; }, "2024-01-15", {"2024-12-31"}, {{0, 0, 0}}, 0, "",
       "2024-01-15", "paused"},
      {"completed", [](Json& i) { i["status"] = "completed"; }, "2024-01-15", {"2024-12-31"}, {{0, 0, 0}}, 0, "",
       "2024-01-15", "completed"},
      {"not yet due", {}, "2024-01-15", {"2024-01-14"}, {{0, 0, 0}}, 0, "", "2024-01-15", "active"},
      {"due on the day", {}, "2024-01-15", {"2024-01-15"}, {{1, 0, 0}}, 1, "2024-01-15", "2024-02-15", "active"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An evaluation takes every active profile of the company that is due, so a profile left
    // active by an earlier case would add its dates to the counts of this one. That is why each
    // case ends by pausing its profile.
    const std::string id = make_profile(c.change, c.start);
    for (std::size_t i = 0; i < c.throughs.size(); ++i) EXPECT_EQ(evaluate(c.throughs[i]), c.counts[i]) << i;
    EXPECT_EQ(invoices_of(id).size(), c.invoices);
    const OJson after = profile(id);
    // An empty text in the table stands for a profile that has never run, which is answered as
    // null and not as an empty text.
    EXPECT_EQ(after["lastRunDate"], *c.last_run ? OJson(c.last_run) : OJson(nullptr));
    EXPECT_EQ(after["nextRunDate"], c.next_run);
    EXPECT_EQ(after["status"], c.status);
    // Each case's profile is done before the next one is made.
    sql_run(h, "UPDATE recurring_profiles SET status = 'paused' WHERE id = ?", id);
  }
}

TEST_F(RecurringGeneration, EachInvoiceGetsFreshLineIds) {
  // The template's line carries an id of its own, and three invoices are built from that one line.
  // Copying the id along would give three invoice lines the same id.
  const std::string id = make_profile([](Json& i) { i["template"]["lines"][0]["id"] = "template-line-1"; });
  EXPECT_EQ(evaluate("2024-03-15"), (Counts{3, 0, 0}));
  EXPECT_EQ(runs_of(id), (std::vector<std::string>{"2024-01-15 created -", "2024-02-15 created -",
                                                   "2024-03-15 created -"}));
  // Three invoices of one line each must give three different ids, and none of them may be the
  // template's.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(DISTINCT id) FROM invoice_items"), 3);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM invoice_items WHERE id = 'template-line-1'"), 0);
}

TEST_F(RecurringGeneration, TheDueDateIsDueDaysAfterTheScheduledDate) {
  // The template's offset is 14 days, which here crosses the year: 11 days lead to 31 December and
  // 3 more to 3 January.
  const std::string id = make_profile({}, "2024-12-20");
  EXPECT_EQ(evaluate("2024-12-20"), (Counts{1, 0, 0}));
  EXPECT_EQ(invoices_of(id), (std::vector<std::string>{"2024-12-20 > 2025-01-03 (draft)"}));
}

TEST_F(RecurringGeneration, ArchivedProfilesAndOtherCompaniesAreLeftAlone) {
  const std::string archived = make_profile();
  auto r = archive_action("recurring_profile_archive", archived, 1);
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string other_company = create_company(h, company_input("Other Co"));
  // The customer is added to the same company as the profile, because a save answers not_found for
  // a customer of another company.
  const std::string foreign = make_profile([&](Json& i) {
    i["companyId"] = other_company;
    i["customerId"] = add_customer("Their Buyer", other_company);
  });
  // Both the archived profile and the other company's one have 15 January due by this date, so the
  // zeros show that each was left out and not merely early.
  EXPECT_EQ(evaluate("2024-02-01"), (Counts{0, 0, 0}));
  EXPECT_EQ(evaluate("2024-02-01", other_company), (Counts{1, 0, 0}));
  EXPECT_EQ(runs_of(foreign), (std::vector<std::string>{"2024-01-15 created -"}));
  EXPECT_EQ(count_rows(h, "recurring_runs"), 1);
  EXPECT_TRUE(runs_of(archived).empty());
}

TEST_F(RecurringGeneration, AutoIssueNumbersEachInvoice) {
  const std::string id = make_profile([](Json& i) { i["autoIssue"] = true; });
  EXPECT_EQ(evaluate("2024-03-31"), (Counts{3, 0, 0}));
  EXPECT_EQ(invoices_of(id), (std::vector<std::string>{"2024-01-15 > 2024-01-29 (issued)", "2024-02-15 > 2024-02-29 (issued)",
                                                       "2024-03-15 > 2024-03-29 (issued)"}));
  auto runs = h.call("recurring_run_list", {{"companyId", company}});
  ASSERT_TRUE(runs.ok()) << runs.text;
  ASSERT_EQ(runs.json.size(), 3u);
  for (const auto& run : runs.json) {
    EXPECT_EQ(run["status"], "created");
    EXPECT_EQ(run["errorCode"], nullptr);
    // The number comes from the issue, so its presence on each run shows that the run is linked to
    // an invoice that was really issued.
    EXPECT_TRUE(run["invoiceNumber"].is_string()) << run.dump();
  }
}

TEST_F(RecurringGeneration, ARefusedDraftFailsItsRunAndTheProfileMovesOn) {
  // Two ways for a draft to fail: this template can be read but names a tax that does not exist,
  // and the next one cannot be read at all.
  const std::string id = make_profile([](Json& i) { i["template"]["lines"][0]["taxId"] = "no-such-tax"; });
  const std::string unreadable = make_profile();
  // Written straight into the table, since the save command rejects a template without lines.
  sql_run(h, "UPDATE recurring_profiles SET template_json = '{\"dueDays\":1}' WHERE id = ?", unreadable);
  // Two profiles with two due dates each, 15 January and 15 February, give four failed runs.
  EXPECT_EQ(evaluate("2024-02-20"), (Counts{0, 4, 0}));
  for (const auto& profile_id : {id, unreadable}) {
    EXPECT_EQ(runs_of(profile_id), (std::vector<std::string>{"2024-01-15 failed generation_failed",
                                                             "2024-02-15 failed generation_failed"}));
    EXPECT_EQ(profile(profile_id)["nextRunDate"], "2024-03-15");
  }
  // When the draft itself fails, nothing of it stays behind; only a refused issue keeps its draft.
  EXPECT_EQ(count_rows(h, "invoices"), 0);
  EXPECT_EQ(evaluate("2024-02-20"), (Counts{0, 0, 0})) << "a failed date is not tried again";
}

// One profile whose issue is refused (stock) among good ones: its runs are
// failed with the reason and keep their drafts, it moves on, and the other
// profiles are generated; the evaluation answers its counts.
TEST_F(RecurringGeneration, AFailingAutoIssueNeverBlocksTheOtherProfiles) {
  // The starts on 10, 12 and 14 January put the refused profile between the two good ones, by date
  // and by order of creation. If its failure stopped the evaluation, the last profile would lack
  // its invoices.
  const std::string before = make_profile([](Json& i) { i["autoIssue"] = true; }, "2024-01-10");
  const std::string refused = make_profile(
      [&](Json& i) {
        i["autoIssue"] = true;
        i["template"]["lines"] = Json::array({unstocked_line()});
      },
      "2024-01-12");
  const std::string after = make_profile({}, "2024-01-14");

  // Two dates each for the two good profiles make the four created, and two refused issues make
  // the two failed.
  EXPECT_EQ(evaluate("2024-02-20"), (Counts{4, 2, 0}));
  EXPECT_EQ(invoices_of(before), (std::vector<std::string>{"2024-01-10 > 2024-01-24 (issued)", "2024-02-10 > 2024-02-24 (issued)"}));
  EXPECT_EQ(invoices_of(after), (std::vector<std::string>{"2024-01-14 > 2024-01-28 (draft)", "2024-02-14 > 2024-02-28 (draft)"}));
  EXPECT_EQ(runs_of(refused), (std::vector<std::string>{"2024-01-12 failed issue_failed", "2024-02-12 failed issue_failed"}));
  EXPECT_EQ(invoices_of(refused), (std::vector<std::string>{"2024-01-12 > 2024-01-26 (draft)", "2024-02-12 > 2024-02-26 (draft)"}))
      << "each refused issue keeps its draft, linked to its run";
  const OJson moved = profile(refused);
  EXPECT_EQ(moved["lastRunDate"], "2024-02-12");
  EXPECT_EQ(moved["nextRunDate"], "2024-03-12");
  // The four created invoices and the two drafts whose issue was refused. A failed run can thus
  // still add an invoice, so this count is not the created count.
  EXPECT_EQ(count_rows(h, "invoices"), 6);

  // The next evaluation takes only new dates.
  EXPECT_EQ(evaluate("2024-03-13"), (Counts{1, 1, 0}));
  // By 13 March the dates of the 10th and the 12th are due but not the 14th. The first adds an
  // issued invoice and the second a refused draft, which makes 6 + 2.
  EXPECT_EQ(count_rows(h, "invoices"), 8);
}

TEST_F(RecurringGeneration, ADateThatAlreadyHasARunIsPassedOver) {
  const std::string id = make_profile();
  // A run already stands on 15 February, as if another evaluation had claimed the date and not
  // finished. Whatever its status, the date is taken.
  sql_run(h,
          "INSERT INTO recurring_runs (id, profile_id, scheduled_date, status, error_code, created_at) VALUES "
          "('run-feb', ?, '2024-02-15', 'failed', 'in_progress', 'now')",
          id);
  // Moves the profile on to February, so that January is not generated and the taken date is the
  // first one met.
  sql_run(h, "UPDATE recurring_profiles SET next_run_date = '2024-02-15' WHERE id = ?", id);
  // February is passed over, and March and April are made. The taken date does not stop the later
  // ones, and those move the profile on to May.
  EXPECT_EQ(evaluate("2024-04-20"), (Counts{2, 0, 1}));
  EXPECT_EQ(runs_of(id), (std::vector<std::string>{"2024-02-15 failed in_progress", "2024-03-15 created -",
                                                   "2024-04-15 created -"}));
  EXPECT_EQ(profile(id)["nextRunDate"], "2024-05-15");

  // Dates passed over leave the profile as it is.
  sql_run(h, "UPDATE recurring_profiles SET status = 'paused' WHERE id = ?", id);
  const std::string other = make_profile({}, "2024-06-01");
  sql_run(h,
          "INSERT INTO recurring_runs (id, profile_id, scheduled_date, status, error_code, created_at) VALUES "
          "('run-jun', ?, '2024-06-01', 'created', NULL, 'now')",
          other);
  // The only due date is taken, so no occurrence is processed: the next run date stays on 1 June
  // and the revision stays at 1.
  EXPECT_EQ(evaluate("2024-06-10"), (Counts{0, 0, 1}));
  EXPECT_EQ(profile(other)["nextRunDate"], "2024-06-01");
  EXPECT_EQ(profile(other)["revision"], 1);
}

TEST_F(RecurringGeneration, TheThroughDateMustBeADate) {
  make_profile();
  // A day that does not exist, an empty text, and a month without its leading zero. The profile
  // above has 15 January due, so a date read loosely as the end of February would have made a run.
  for (const char* through : {"2024-02-30", "", "2024-1-01"}) {
    SCOPED_TRACE(through);
    EXPECT_EQ(outcome_of(evaluate_reply(through)), "throughDate: Use a valid ISO date.");
  }
  EXPECT_EQ(count_rows(h, "recurring_runs"), 0);
}

TEST_F(RecurringGeneration, ConcurrentEvaluationsMakeOneInvoicePerDate) {
  constexpr int profiles = 6;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> ids;
    // Each round has a year of its own, 2020 to 2022. The 5th of January to the 5th of June gives
    // six dates, and 5 July lies past the through date.
    const std::string start = "202" + std::to_string(round) + "-01-05";
    for (int p = 0; p < profiles; ++p) ids.push_back(make_profile({}, start));
    const std::string through = "202" + std::to_string(round) + "-06-30";  // six dates each
    // The page's button and the start-up pass (all companies) at once.
    std::vector<std::future<Result<tallowen::recurring::RecurringEvaluation>>> runs;
    // std::launch::async gives each evaluation its own thread; a deferred one would run only at
    // get() and nothing would overlap. The loop variable is captured by value because it changes
    // while the threads run. The rest is captured by reference and was declared before the
    // futures, whose destructors wait for the threads even when an assertion leaves the test
    // early.
    for (int e = 0; e < 4; ++e)
      runs.push_back(std::async(std::launch::async, [&, e] {
        const std::optional<std::string> only = e % 2 == 0 ? std::optional(company) : std::nullopt;
        return tallowen::recurring::evaluate_recurring_profiles(h.pool(), only, through);
      }));
    std::int64_t created = 0;
    for (auto& run : runs) {
      auto counts = run.get();
      ASSERT_TRUE(counts) << counts.error().diagnostic();
      EXPECT_EQ(counts->failed, 0);
      created += counts->created;
    }
    // How the four evaluations share the work is left open; only the sum is fixed. Six profiles
    // with six dates each make 36, and a date made twice would raise it.
    EXPECT_EQ(created, profiles * 6);
    for (const auto& id : ids) {
      EXPECT_EQ(invoices_of(id).size(), 6u);
      const OJson after = profile(id);
      // The profile must also have moved on once per date, whichever evaluation handled it.
      EXPECT_EQ(after["lastRunDate"], "202" + std::to_string(round) + "-06-05");
      EXPECT_EQ(after["nextRunDate"], "202" + std::to_string(round) + "-07-05");
      // Left active, these profiles would be due in the next round as well, whose through date
      // lies a year later, and would add to its sum.
      sql_run(h, "UPDATE recurring_profiles SET status = 'paused' WHERE id = ?", id);
    }
  }
  EXPECT_EQ(count_rows(h, "invoices"), 3 * profiles * 6);
}

TEST_F(RecurringGeneration, AWriterThatWaitsDuringACatchUpGoesBeforeItsNextOccurrences) {
  constexpr int profiles = 10;
  for (int p = 0; p < profiles; ++p) make_profile([](Json& i) { i["frequency"] = "weekly"; }, "2001-01-01");
  // The limit of 24 holds for each profile, not for the whole call. The year has 53 weekly dates
  // from 1 January, so all ten profiles reach the limit and one call makes 240.
  constexpr std::int64_t occurrences = profiles * 24;

  // Another writer on a connection of its own, which waits for the lock as
  // SQLite's own busy handler does: by sleeping between tries.
  auto other = db::Connection::open((h.data_dir() / "tallowen.sqlite").string());
  ASSERT_TRUE(other) << other.error().diagnostic();
  // Returning 1 tells SQLite to try again, so this writer never gives up on a busy database. While
  // it sleeps its 20 milliseconds it cannot notice a free lock: an evaluation that took the lock
  // straight back after each commit could fit many occurrences into one sleep.
  sqlite3_busy_handler(
      (*other)->handle(),
      [](void*, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 1;
      },
      nullptr);
  // Counts through the other writer's connection, which sees only what the evaluation has
  // committed.
  auto committed = [&] {
    return db::query_value<std::int64_t>(**other, "SELECT COUNT(*) FROM recurring_runs").value().value_or(0);
  };

  auto evaluation = std::async(std::launch::async, [&] {
    return tallowen::recurring::evaluate_recurring_profiles(h.pool(), company, "2001-12-31");
  });
  while (committed() < 3) std::this_thread::yield();
  // Taken just before the writer asks for its transaction. The evaluation is known to be under
  // way, since the wait above ended only once three runs were committed.
  const std::int64_t before = committed();
  auto transaction = db::Transaction::begin(**other);
  ASSERT_TRUE(transaction) << transaction.error().diagnostic();
  // Counted before the commit, so that occurrences which follow once this transaction has ended do
  // not enter the difference.
  const std::int64_t at_begin = committed();
  ASSERT_TRUE(transaction->commit());

  const auto counts = evaluation.get();
  ASSERT_TRUE(counts) << counts.error().diagnostic();
  // Giving way to the other writer costs the evaluation nothing: all 240 occurrences are still
  // made and none has failed.
  EXPECT_EQ(counts->created, occurrences);
  EXPECT_EQ(counts->failed, 0);
  EXPECT_EQ(count_rows(h, "invoices"), occurrences);
  // With 238 or more runs committed beforehand, the difference below could not exceed 2 and the
  // check would pass without showing anything.
  ASSERT_LT(before, occurrences - 2) << "the evaluation ended before the other writer came";
  // It got the lock once the occurrence under way (and at most the one that
  // began as it came) had committed, not after the rest of the catch-up.
  EXPECT_LE(at_begin - before, 2) << "the other writer waited behind " << at_begin - before << " occurrences";
}

TEST_F(RecurringGeneration, TheRunListShowsTheNewest200) {
  const std::string first = make_profile();
  const std::string second = make_profile();
  auto archived = archive_action("recurring_profile_archive", second, 1);
  ASSERT_TRUE(archived.ok()) << archived.text;
  // 205 dates of the first profile, and one claim of the second on the
  // newest date, made later.
  sql_run(h,
          "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 204) "
          "INSERT INTO recurring_runs (id, profile_id, scheduled_date, status, error_code, created_at) "
          "SELECT 'run-' || k, ?, date('2024-01-01', '+' || k || ' days'), 'created', NULL, '2024-01-01 00:00:00' "
          "FROM n",
          first);
  // It shares its scheduled date with run-204 but was created a month later, which decides the
  // order of the two. Its profile is archived, and its runs are listed all the same.
  sql_run(h,
          "INSERT INTO recurring_runs (id, profile_id, scheduled_date, status, error_code, created_at) VALUES "
          "('run-late', ?, date('2024-01-01', '+204 days'), 'failed', 'in_progress', '2024-02-01 00:00:00')",
          second);
  const std::string other_company = create_company(h, company_input("Other Co"));
  EXPECT_TRUE(h.call("recurring_run_list", {{"companyId", other_company}}).json.empty());

  auto r = h.call("recurring_run_list", {{"companyId", company}});
  ASSERT_TRUE(r.ok()) << r.text;
  // There are 206 runs, so the six oldest drop out. After run-late come run-204, run-203 and so
  // on: index 199 is run-6, and run-5 to run-0 are missing.
  ASSERT_EQ(r.json.size(), 200u);
  EXPECT_EQ(keys_of(r.json[0]), (std::vector<std::string>{"id", "profileId", "profileName", "scheduledDate",
                                                          "invoiceId", "invoiceNumber", "status", "errorCode",
                                                          "createdAt"}));
  EXPECT_EQ(r.json[0]["id"], "run-late") << "ties by the newest claim";
  EXPECT_EQ(r.json[0]["profileName"], "Monthly retainer");
  EXPECT_EQ(r.json[0]["errorCode"], "in_progress");
  // The run was inserted without an invoice, and the list must still show it; a join that needs an
  // invoice would lose it.
  EXPECT_EQ(r.json[0]["invoiceId"], nullptr);
  EXPECT_EQ(r.json[1]["id"], "run-204");
  EXPECT_EQ(r.json[199]["id"], "run-6");
}

// Today's date in local time, like the 'localtime' date used in the test below. The buffer holds
// the ten characters of the date and the closing zero.
std::string local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[11];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

TEST_F(RecurringGeneration, TheStartUpPassGeneratesWhatIsDueInEveryCompany) {
  // Read once and used for the starts and for the expected runs, so the two agree even when
  // midnight passes during the test.
  const std::string today = local_today();
  // Made first, so that its refused issue has the chance to get in the way of the profiles made
  // after it.
  const std::string refused = make_profile(
      [&](Json& i) {
        i["autoIssue"] = true;
        i["template"]["lines"] = Json::array({unstocked_line()});
      },
      today);
  const std::string mine = make_profile({}, today);
  const std::string other_company = create_company(h, company_input("Other Co"));
  const std::string theirs = make_profile(
      [&](Json& i) {
        i["companyId"] = other_company;
        i["customerId"] = add_customer("Their Buyer", other_company);
      },
      today);
  // Two days ahead, so it is still not due when midnight passes before the pass runs.
  const std::string tomorrow = make_profile({}, sql_date(h, "'localtime', '+2 days'"));

  auto payload = h.call("bootstrap_get");
  ASSERT_TRUE(payload.ok()) << payload.text;
  // The active company is the one made last, yet the profiles of the first company are generated
  // too: the pass is not bound to the active company.
  EXPECT_EQ(payload.json["activeCompanyId"], other_company);
  // A refused issue is recorded on its run and does not count as a failure of the pass itself.
  EXPECT_TRUE(bootstrap::last_maintenance_failures().empty());
  EXPECT_EQ(runs_of(refused), (std::vector<std::string>{today + " failed issue_failed"}));
  EXPECT_EQ(runs_of(mine), (std::vector<std::string>{today + " created -"}));
  EXPECT_EQ(runs_of(theirs), (std::vector<std::string>{today + " created -"}));
  EXPECT_TRUE(runs_of(tomorrow).empty());

  ASSERT_TRUE(h.call("bootstrap_get").ok());
  EXPECT_EQ(count_rows(h, "recurring_runs"), 3) << "a second pass finds nothing new";
}

}  // namespace
}  // namespace tallowen::testing::recurring
