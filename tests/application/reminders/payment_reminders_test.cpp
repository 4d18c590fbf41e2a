// Payment reminders: scheduled days, which invoices and rules count, the
// message placeholders, the history list, delivery by notification or by
// sharing, and the start-up pass.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "application/bootstrap/maintenance.hpp"
#include "application/reminders/reminder_test_support.hpp"
#include "application/reminders/reminders.hpp"
#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::testing::reminders {
namespace {

using PaymentReminders = RemindersTest;

// A failed reply is reported with its text and counted as -1, a value no caller expects, so the
// comparison or the greater-than-zero check around the call fails as well instead of passing by
// chance.
std::int64_t count_of(const Reply& r) {
  EXPECT_TRUE(r.ok()) << r.text;
  return r.ok() ? r.json.get<std::int64_t>() : -1;
}

// Every pair of an active rule and an unpaid invoice of company ?1 whose day
// has come by ?2 and has no reminder yet, read at once over the rules and
// the invoices: what the evaluation's reads must find between them.
constexpr std::string_view every_new_pair_sql =
    "SELECT r.id AS rule_id, i.id AS invoice_id, date(i.due_date, printf('%+d days', r.offset_days)) AS day "
    "FROM reminder_rules r JOIN invoices i ON i.company_id = r.company_id WHERE r.company_id = ?1 "
    "AND r.is_active = 1 AND r.deleted_at IS NULL AND i.status IN ('issued', 'partially_paid', 'overdue') "
    "AND i.balance_minor > 0 AND i.deleted_at IS NULL AND date(i.due_date, printf('%+d days', r.offset_days)) <= ?2 "
    "AND NOT EXISTS (SELECT 1 FROM reminder_history h WHERE h.rule_id = r.id AND h.invoice_id = i.id "
    "AND h.scheduled_date = date(i.due_date, printf('%+d days', r.offset_days)))";
// The wrapped query keeps its ?1 and ?2, so a caller binds the company and then the last day. A
// result of 0 means that a pass over every pair would have nothing left to write.
const std::string count_new_pairs_sql = "SELECT COUNT(*) FROM (" + std::string(every_new_pair_sql) + ")";

// Both spellings of a placeholder are covered, {invoice} with {invoice_number} and {dueDate} with
// {due_date}. Matching is case-sensitive, and text in braces that is not known stays as it stands.
TEST(ReminderMessage, PlaceholdersAreFilledInOrder) {
  struct Case {
    const char* template_text;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"Invoice {invoice_number} is due on {due_date}.", "Invoice INV-7 is due on 2025-05-01."},
      // A replacement holding a later placeholder is replaced again.
      {"{invoice} for {customer}, due {dueDate}", "INV-7 for Ann 2025-05-01, due 2025-05-01"},
      {"{INVOICE} {Invoice} {invoice_Number} {other}", "{INVOICE} {Invoice} {invoice_Number} {other}"},
      {"{invoice}{invoice}", "INV-7INV-7"},
      {"no placeholders", "no placeholders"},
  };
  // The customer is given as "Ann {dueDate}", so the second case shows the order of the
  // replacements: {customer} first brings in "Ann {dueDate}", then the date is filled into both
  // places, giving "Ann 2025-05-01, due 2025-05-01".
  for (const auto& c : cases)
    EXPECT_EQ(tallowen::reminders::fill_reminder_message(c.template_text, "INV-7", "Ann {dueDate}", "2025-05-01"),
              c.expected)
        << c.template_text;
}

// Each case makes one rule and one invoice and evaluates on both sides of the expected day, so a
// day counted one too early or one too late changes a count.
TEST_F(PaymentReminders, ScheduledDaysFollowTheCalendar) {
  struct Case {
    std::int64_t offset;
    const char* due;
    const char* scheduled;
  };
  // The offsets are calendar days that cross month, year and leap-day borders. 30 days from
  // 2025-01-31 use up the 28 days of February and end on 2025-03-02; one day before 2024-03-01 is
  // 2024-02-29.
  const std::vector<Case> cases{{-3, "2025-03-10", "2025-03-07"}, {0, "2025-03-10", "2025-03-10"},
                                {30, "2025-01-31", "2025-03-02"}, {5, "2024-12-30", "2025-01-04"},
                                {-1, "2024-03-01", "2024-02-29"}, {365, "2025-06-15", "2026-06-15"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.due);
    // The cases share one database. Without clearing the history and switching off the earlier
    // rules, the counts of 1 and 0 below would include pairs left by the case before.
    sql_run(h, "DELETE FROM reminder_history");
    sql_run(h, "UPDATE reminder_rules SET is_active = 0");
    const std::string rule_id = rule(c.offset);
    const std::string invoice_id = open_invoice(c.due);
    const std::string day_before =
        sql_value<std::string>(h, "SELECT date(?, '-1 day')", std::string(c.scheduled));
    // The scheduled day itself counts as come: nothing is written through the day before, and one
    // reminder through the day.
    EXPECT_EQ(count_of(evaluate(day_before)), 0);
    EXPECT_EQ(count_of(evaluate(c.scheduled)), 1);
    EXPECT_EQ(count_of(evaluate("2030-01-01")), 0) << "a later run writes nothing again";
    EXPECT_EQ(sql_value<std::string>(
                  h, "SELECT scheduled_date FROM reminder_history WHERE rule_id = ? AND invoice_id = ?", rule_id,
                  invoice_id),
              c.scheduled);
    // Paying the invoice takes it out of the next case, whose new rule would otherwise match it
    // too.
    sql_run(h, "UPDATE invoices SET status = 'paid', balance_minor = 0 WHERE id = ?", invoice_id);
  }
}

// Three rules and nine invoices are set up so that one rule and four invoices qualify. Every
// exclusion has its own row, so a condition dropped from the evaluation raises the count above
// four.
TEST_F(PaymentReminders, OnlyUnpaidInvoicesAndActiveRulesCount) {
  rule(0, "Pay {invoice_number} by {due_date}, {customer}.");
  // The paused and the archived rule have the same offset as the active one, so only their state
  // can keep them from writing.
  auto paused = save_rule(rule_input("Paused", 0, "m", false));
  ASSERT_TRUE(paused.ok());
  const std::string archived = rule(0, "m", "Archived");
  ASSERT_TRUE(
      h.call("reminder_rule_archive", {{"input", {{"companyId", company}, {"id", archived}, {"revision", 1}}}}).ok());

  const std::string issued = open_invoice("2025-03-10");
  const std::string partly = open_invoice("2025-03-10");
  sql_run(h, "UPDATE invoices SET status = 'partially_paid', balance_minor = 4000 WHERE id = ?", partly);
  const std::string overdue = open_invoice("2025-03-10");
  sql_run(h, "UPDATE invoices SET status = 'overdue' WHERE id = ?", overdue);
  // Archiving sets archived_at and does not stop reminders, unlike deleted_at in the list below.
  // An archived invoice that is still unpaid is the fourth one expected.
  const std::string archived_invoice = open_invoice("2025-03-10");
  sql_run(h, "UPDATE invoices SET archived_at = CURRENT_TIMESTAMP WHERE id = ?", archived_invoice);
  // Each change is applied to an invoice of its own. The fourth clears only the balance and leaves
  // the status alone, so status and balance are shown to be checked separately.
  for (const char* change : {"UPDATE invoices SET status = 'paid', balance_minor = 0 WHERE id = ?",
                             "UPDATE invoices SET status = 'void' WHERE id = ?",
                             "UPDATE invoices SET status = 'draft' WHERE id = ?",
                             "UPDATE invoices SET balance_minor = 0 WHERE id = ?",
                             "UPDATE invoices SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?"})
    sql_run(h, change, open_invoice("2025-03-10"));

  // One active rule times four unpaid invoices gives 4.
  EXPECT_EQ(count_of(evaluate("2025-03-10")), 4);
  const auto history = h.call("reminder_history_list", {{"companyId", company}});
  ASSERT_TRUE(history.ok()) << history.text;
  // The ids are compared as a set because all four reminders fall on the same day and their order
  // among themselves is not under test here.
  std::set<std::string> invoices;
  for (const auto& row : history.json) invoices.insert(row["invoiceId"].get<std::string>());
  EXPECT_EQ(invoices, (std::set<std::string>{issued, partly, overdue, archived_invoice}));

  // Any of the four rows will do, since they come from the same rule and customer. Only the
  // invoice number differs, so it is looked up from the row's own invoice below.
  const auto& row = history.json[0];
  // The comparison is between vectors, so the order of the keys is fixed along with their names.
  EXPECT_EQ(keys_of(row), (std::vector<std::string>{"id", "ruleId", "ruleName", "invoiceId", "invoiceNumber",
                                                    "customerName", "scheduledDate", "deliveredAt", "deliveryType",
                                                    "status", "messageSnapshot", "createdAt"}));
  const std::string number = number_of(row["invoiceId"].get<std::string>());
  EXPECT_EQ(row["messageSnapshot"], "Pay " + number + " by 2025-03-10, Bright Buyer.");
  EXPECT_EQ(row["invoiceNumber"], number);
  EXPECT_EQ(row["customerName"], "Bright Buyer");
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["deliveryType"], "local_notification");
  EXPECT_TRUE(row["deliveredAt"].is_null());

  // A day that is well formed but not in the calendar is refused with a field error, while an
  // unknown company is no error and simply has nothing to write.
  EXPECT_EQ(failure_of(evaluate("2025-02-30")), "throughDate: Use a valid ISO date.");
  EXPECT_EQ(count_of(evaluate("2025-03-10", "another-company")), 0);
}

// Two rules and three invoices make six pairs, with days 2025-03-10 and 2025-03-15, all before the
// date passed to the evaluation.
TEST_F(PaymentReminders, APassReadsNoRecordedPairAgainAndWritesAllOrNothing) {
  rule(0);
  rule(5);
  for (int i = 0; i < 3; ++i) open_invoice("2025-03-10");
  // The second insert of a pass fails: the pass writes nothing.
  sql_run(h,
          "CREATE TRIGGER refuse_second BEFORE INSERT ON reminder_history "
          "WHEN (SELECT COUNT(*) FROM reminder_history) >= 1 BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The trigger lets the first insert through, as it sees an empty table, and refuses the next.
  // RAISE(ABORT) undoes only the statement it stops, so an empty table afterwards needs the whole
  // pass to be rolled back.
  EXPECT_EQ(failure_of(evaluate("2025-03-31")), "database");
  EXPECT_EQ(count_rows(h, "reminder_history"), 0);
  sql_run(h, "DROP TRIGGER refuse_second");

  // All six are written on the retry, so the failed pass did not leave the company marked as
  // evaluated through 2025-03-31 with its pairs missing.
  EXPECT_EQ(count_of(evaluate("2025-03-31")), 6);
  // Recorded pairs are not even read again.
  EXPECT_EQ(sql_value<std::int64_t>(h, count_new_pairs_sql, company, std::string("2025-03-31")), 0);
}

// After a first pass a company is evaluated through its date; later passes
// read only the days come since and the invoices changed since, and must
// still write everything a pass over every pair would.
TEST_F(PaymentReminders, LaterPassesFindEverythingThatChangedSince) {
  // The first pass must write nothing: one invoice is paid, and the other two are due after
  // 2025-03-10. Each then becomes due for a reminder in a different way in the steps below.
  rule(0);
  const std::string paid = open_invoice("2025-03-05");
  sql_run(h, "UPDATE invoices SET status = 'paid', balance_minor = 0 WHERE id = ?", paid);
  const std::string moved = open_invoice("2025-04-20");
  open_invoice("2025-03-20");
  EXPECT_EQ(count_of(evaluate("2025-03-10")), 0);
  // A step makes its change, evaluates through its date and expects that many new reminders. The
  // steps build on each other, so adding, removing or reordering one shifts the counts that
  // follow.
  struct Step {
    std::string name;
    std::function<void()> change;
    std::string through;
    std::int64_t written;
  } steps[] = {
      {"nothing changed", [] {}, "2025-03-10", 0},
      {"a day came", [] {}, "2025-03-20", 1},
      {"an invoice unpaid again",
       [&] { sql_run(h, "UPDATE invoices SET status = 'issued', balance_minor = 10000 WHERE id = ?", paid); },
       "2025-03-20", 1},
      {"a due date moved back", [&] { sql_run(h, "UPDATE invoices SET due_date = '2025-03-01' WHERE id = ?", moved); },
       "2025-03-20", 1},
      {"a new invoice past due", [&] { open_invoice("2025-02-01"); }, "2025-03-20", 1},
      {"a new rule", [&] { rule(-3); }, "2025-03-20", 4},
      {"an earlier day, before a new invoice's days", [&] { open_invoice("2025-03-19"); }, "2025-03-15", 0},
      {"the recorded day again, the new invoice still seen", [] {}, "2025-03-20", 2},
      {"nothing changed again", [] {}, "2025-03-20", 0},
  };
  // The new rule writes 4 because four unpaid invoices exist by then, due 2025-02-01, 2025-03-01,
  // 2025-03-05 and 2025-03-20, and three days earlier is past for each. The invoice due 2025-03-19
  // has days 2025-03-16 and 2025-03-19: none through 2025-03-15, but both through 2025-03-20,
  // hence 0 and then 2.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(count_of(evaluate(step.through)), step.written);
  }
  // The step counts alone could miss a pair that no step names, so the final state is also held
  // against the query that reads every pair.
  EXPECT_EQ(sql_value<std::int64_t>(h, count_new_pairs_sql, company, std::string("2025-03-20")), 0)
      << "a pass over every pair finds nothing left";
}

// The statistics the planner can have when the pairs are read: none, those
// of a long history, and those without the rules' (a database whose large
// tables were analysed before its first rule existed).
std::vector<std::pair<std::string, std::vector<db::schema_test::StatisticsRow>>> statistics_cases() {
  // A fresh copy is thinned out here, so the full statistics stay available for the second case.
  auto without_rules = long_history_statistics();
  std::erase_if(without_rules, [](const auto& row) { return std::string_view(row.table) == "reminder_rules"; });
  return {{"no statistics", {}},
          {"a long history", long_history_statistics()},
          {"a long history without the rules'", without_rules}};
}

// A rule's pairs are read from one table whatever the statistics: every
// pair from the index of the unpaid invoices, the pairs since a date from
// the due dates between two days (with the rules joined in, rules without
// statistics had the planner build a Bloom filter over every invoice of the
// company, and the due dates were read to the end of the company's).
TEST(ReminderPairReads, EachRuleReadsItsInvoicesThroughOneIndexWhateverTheStatistics) {
  // These two plan rows belong to the NOT EXISTS check against the history. They are kept apart
  // because the number in the first depends on the subquery's place in the statement, while the
  // search row is the same everywhere.
  const std::vector<std::string> not_recorded{
      "CORRELATED SCALAR SUBQUERY 1",
      "SEARCH h USING COVERING INDEX sqlite_autoindex_reminder_history_2 (rule_id=? AND invoice_id=? AND "
      "scheduled_date=?)"};
  std::vector<std::string> every_pair{"SEARCH i USING COVERING INDEX idx_invoices_report_open (company_id=?)"};
  every_pair.insert(every_pair.end(), not_recorded.begin(), not_recorded.end());
  // The pairs since a date come from two reads joined by UNION: invoices whose due date lies in a
  // range, and changed invoices fetched by id. The temporary B-tree drops a pair found by both.
  // The history check of the second half is numbered 3, so only its search row is reused.
  const std::vector<std::string> since{
      "COMPOUND QUERY", "LEFT-MOST SUBQUERY",
      "SEARCH i USING INDEX idx_invoices_company_due (company_id=? AND due_date>? AND due_date<?)",
      not_recorded[0], not_recorded[1], "UNION USING TEMP B-TREE", "SEARCH c USING PRIMARY KEY (company_id=?)",
      "SEARCH i USING INDEX sqlite_autoindex_invoices_1 (id=?)", "CORRELATED SCALAR SUBQUERY 3", not_recorded[1]};
  // Each set of statistics gets a new database, so nothing the planner learned in one case carries
  // over to the next.
  for (const auto& [name, rows] : statistics_cases()) {
    SCOPED_TRACE(name);
    auto conn = db::schema_test::new_database();
    ASSERT_TRUE(conn);
    db::schema_test::use_statistics(*conn, rows);
    // Plans are compared row by row as text. A changed index, query or schema that alters how the
    // invoices are read shows up here even when the results stay the same.
    EXPECT_EQ(db::schema_test::plan_of(*conn, tallowen::reminders::reminder_sql::candidates), every_pair);
    EXPECT_EQ(db::schema_test::plan_of(*conn, tallowen::reminders::reminder_sql::candidates_since), since);
  }
}

// The pairs the evaluation's reads find, rule by rule, on a connection of
// their own (which loads the statistics the file holds), as "rule invoice
// day" texts: those of every pair through `through`, or those since
// `evaluated`.
std::set<std::string> pairs_read(const std::filesystem::path& file, const std::string& company,
                                 const std::string& through, const std::optional<std::string>& evaluated) {
  namespace sql = tallowen::reminders::reminder_sql;
  std::set<std::string> pairs;
  auto conn = db::Connection::open(file.string());
  // The function returns a value, so the ASSERT macros cannot be used in it. The failure is
  // recorded by hand and an empty set returned, which then also differs from the expected pairs.
  if (!conn) {
    ADD_FAILURE() << conn.error().diagnostic();
    return pairs;
  }
  // The rules are read to the end first, because the pair queries take one rule at a time, with
  // its id and offset as parameters.
  auto rules = db::run_query(**conn, sql::active_rules, company);
  std::vector<std::pair<std::string, std::int64_t>> active;
  while (rules && *rules->step()) active.emplace_back(std::string(rules->column_text(0)), rules->column_int(1));
  for (const auto& [rule, offset] : active) {
    // Both reads take the company, the last day, the rule and its offset in the same order; the
    // one since a date takes the evaluated date as a fifth value.
    auto read = evaluated ? db::run_query(**conn, sql::candidates_since, company, through, rule, offset, *evaluated)
                          : db::run_query(**conn, sql::candidates, company, through, rule, offset);
    if (!read) {
      ADD_FAILURE() << read.error().diagnostic();
      continue;
    }
    // Columns 0 and 4 are the invoice and the scheduled day. The text must be put together exactly
    // as in the oracle of the test below, or equal pairs would compare as different.
    for (auto row = read->step(); row && *row; row = read->step())
      pairs.insert(rule + " " + std::string(read->column_text(0)) + " " + std::string(read->column_text(4)));
  }
  return pairs;
}

// The evaluation's own reads are compared with one plain query over all rules and invoices, under
// each set of statistics, so that a different plan can change the speed but not the pairs.
TEST_F(PaymentReminders, EachRulesPairsAreTheSameWhateverTheStatistics) {
  for (std::int64_t offset : {-3, 0, 30}) rule(offset);
  ASSERT_TRUE(save_rule(rule_input("Paused", 0, "m", false)).ok());
  // The due dates lie around both limits. With offset -3, 2025-03-13 falls on 2025-03-10, the date
  // evaluated first, and 2025-03-23 on 2025-03-20, the last day read. One due date carries a time,
  // which date() cuts off before the offset is applied.
  for (const char* due : {"2025-01-15", "2025-02-10", "2025-03-05", "2025-03-08", "2025-03-10", "2025-03-12",
                          "2025-03-13", "2025-03-20", "2025-03-23", "2025-04-01", "2025-03-14T09:30:00"})
    open_invoice(due);
  const std::string paid = open_invoice("2025-03-06");
  sql_run(h, "UPDATE invoices SET status = 'paid', balance_minor = 0 WHERE id = ?", paid);
  const std::string moved = open_invoice("2025-04-20");
  ASSERT_GT(count_of(evaluate("2025-03-10")), 0);
  // Changed since: an invoice unpaid again and a due date moved back, both
  // with days before the date evaluated through. And a reminder of an
  // earlier day removed, which a pass over every pair finds missing and the
  // pairs since that date do not.
  sql_run(h, "UPDATE invoices SET status = 'issued', balance_minor = 10000 WHERE id = ?", paid);
  sql_run(h, "UPDATE invoices SET due_date = '2025-03-01' WHERE id = ?", moved);
  // The earliest reminder is that of the invoice due 2025-01-15 under the offset -3, scheduled for
  // 2025-01-12. No other pair shares that day, so the choice is definite.
  sql_run(h, "DELETE FROM reminder_history WHERE id = (SELECT id FROM reminder_history ORDER BY scheduled_date LIMIT 1)");

  const std::string through = "2025-03-20", evaluated = "2025-03-10";
  // Takes its rows as rule, invoice and day, the first three columns, and binds the arguments in
  // the order given.
  auto oracle = [&](const std::string& sql, auto... args) {
    std::set<std::string> pairs;
    auto conn = h.pool().acquire();
    auto rows = db::run_query(**conn, sql, args...);
    while (rows && *rows->step())
      pairs.insert(std::string(rows->column_text(0)) + " " + std::string(rows->column_text(1)) + " " +
                   std::string(rows->column_text(2)));
    return pairs;
  };
  const auto every = oracle(std::string(every_new_pair_sql), company, through);
  // A pair belongs here if its day is after the evaluated date or if its invoice is noted as
  // changed, whatever the day. The second half is what brings in the two updated invoices with
  // days before 2025-03-10.
  const auto since = oracle("SELECT * FROM (" + std::string(every_new_pair_sql) +
                                ") WHERE day > ?3 OR invoice_id IN (SELECT invoice_id FROM reminder_changed_invoices "
                                "WHERE company_id = ?1)",
                            company, through, evaluated);
  // Guards against a comparison that proves little: the set must hold more than a couple of pairs,
  // and differ from the full one by exactly the removed reminder.
  ASSERT_GT(since.size(), 2u);
  ASSERT_EQ(since.size() + 1, every.size());

  const auto file = h.data_dir() / "tallowen.sqlite";
  for (const auto& [name, rows] : statistics_cases()) {
    SCOPED_TRACE(name);
    // ANALYZE is run first because SQLite creates sqlite_stat1 only then. Its rows are replaced by
    // those of the case, and the planner of a connection uses them once it has loaded them, which
    // is why pairs_read opens a new one.
    sql_run(h, "ANALYZE");
    sql_run(h, "DELETE FROM sqlite_stat1");
    for (const auto& row : rows)
      sql_run(h, "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)", std::string(row.table),
              std::string(row.index), std::string(row.stat));
    EXPECT_EQ(pairs_read(file, company, through, std::nullopt), every);
    EXPECT_EQ(pairs_read(file, company, through, evaluated), since);
  }
  // Until here the pairs were only read. The real pass now has to write exactly the pairs since
  // the evaluated date, and the removed reminder stays missing because its day was already
  // evaluated and its invoice has not changed.
  EXPECT_EQ(count_of(evaluate(through)), static_cast<std::int64_t>(since.size()));
  EXPECT_EQ(sql_value<std::int64_t>(h, count_new_pairs_sql, company, through), 1) << "the removed one";
}

// A reminder is known by rule, invoice and scheduled day together. Moving the offset from 0 to 2
// turns 2025-03-10 into 2025-03-12, which is a new reminder for the same rule and invoice.
TEST_F(PaymentReminders, AChangedOffsetAddsRemindersForTheNewDayAndKeepsTheOld) {
  auto saved = save_rule(rule_input("Rule", 0, "First {invoice}"));
  ASSERT_TRUE(saved.ok());
  open_invoice("2025-03-10");
  EXPECT_EQ(count_of(evaluate("2025-03-31")), 1);
  Json changed = rule_input("Rule", 2, "Second {invoice}");
  changed["id"] = saved.json["id"];
  // The save of an existing rule names the revision it is based on, here the first one.
  changed["revision"] = 1;
  ASSERT_TRUE(save_rule(changed).ok());
  EXPECT_EQ(count_of(evaluate("2025-03-31")), 1);
  // The message is fixed when the reminder is written, so the old row keeps the text "First" after
  // the rule has been changed.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM reminder_history WHERE message_snapshot LIKE 'First%' "
                                       "AND scheduled_date = '2025-03-10'"),
            1);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM reminder_history WHERE message_snapshot LIKE 'Second%' "
                                       "AND scheduled_date = '2025-03-12'"),
            1);
}

// A reminder leaves the pending state once, by sharing or by notifying. Refused calls must change
// nothing, which the posts and the audit counts at the end confirm.
TEST_F(PaymentReminders, SharingAndNotifyingDeliverOnce) {
  rule(0, "Please pay {invoice}.");
  const std::string invoice_id = open_invoice("2025-03-10");
  const std::string draft_invoice = open_invoice("2025-03-10");
  // Only the number is removed; status and balance stay as they were, so the invoice still gets
  // its reminder and the count below is 2.
  sql_run(h, "UPDATE invoices SET invoice_number = NULL WHERE id = ?", draft_invoice);
  ASSERT_EQ(count_of(evaluate("2025-03-10")), 2);
  const std::string shared =
      sql_value<std::string>(h, "SELECT id FROM reminder_history WHERE invoice_id = ?", invoice_id);
  const std::string notified =
      sql_value<std::string>(h, "SELECT id FROM reminder_history WHERE invoice_id = ?", draft_invoice);
  auto share = [&](const std::string& id, const std::string& company_id) {
    return h.call("reminder_mark_shared", {{"companyId", company_id}, {"historyId", id}});
  };
  auto notify = [&](const std::string& id, const std::string& company_id) {
    return h.call("reminder_notify", {{"companyId", company_id}, {"historyId", id}});
  };

  // Sharing answers a conflict alike for another company's reminder, one already delivered and one
  // that does not exist. Notifying tells them apart: not found for the first and the last, a
  // conflict for a delivered one.
  EXPECT_EQ(share(shared, "other-company").json, conflict_error());
  auto first = share(shared, company);
  ASSERT_TRUE(first.ok()) << first.text;
  EXPECT_TRUE(first.json.is_null());
  EXPECT_EQ(share(shared, company).json, conflict_error()) << "shared twice";
  EXPECT_EQ(share("no-such-reminder", company).json, conflict_error());
  EXPECT_EQ(sql_value<std::string>(h, "SELECT delivery_type FROM reminder_history WHERE id = ?", shared),
            "manual_share");
  EXPECT_EQ(notify(shared, company).json, conflict_error()) << "a delivered reminder is not posted";
  EXPECT_TRUE(notifier.posts().empty());

  EXPECT_EQ(notify(notified, "other-company").json, not_found_error());
  EXPECT_EQ(notify("no-such-reminder", company).json, not_found_error());
  // The invoice has no number; the snapshot was written with "Draft".
  sql_run(h, "UPDATE reminder_history SET message_snapshot = NULL WHERE id = ?", notified);
  // With the snapshot gone there is no stored message to post, so the notification falls back to
  // general texts, with "Draft" in place of the missing number.
  auto posted = notify(notified, company);
  ASSERT_TRUE(posted.ok()) << posted.text;
  EXPECT_EQ(notifier.take(), (std::vector<FakeNotifier::Post>{{"Invoice Draft", "Payment reminder"}}));
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status || ' ' || delivery_type FROM reminder_history WHERE id = ?",
                                   notified),
            "delivered local_notification");
  // One entry for each invoice: sharing and notifying are recorded under the same action, and the
  // refused attempts before and after left none.
  EXPECT_EQ(audit_count(invoice_id, "reminder_delivered"), 1);
  EXPECT_EQ(audit_count(draft_invoice, "reminder_delivered"), 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE action = 'reminder_delivered' LIMIT 1"),
            "Payment reminder delivered");
}

// The order matters when a reminder is posted: marking it delivered before the service has
// accepted it would lose the reminder here, as a delivered one is not posted again.
TEST_F(PaymentReminders, NotifyWithoutANotificationServiceIsRefusedAndLeavesTheReminderPending) {
  rule(0, "Please pay {invoice}.");
  const std::string invoice_id = open_invoice("2025-03-10");
  ASSERT_EQ(count_of(evaluate("2025-03-10")), 1);
  const std::string id = sql_value<std::string>(h, "SELECT id FROM reminder_history WHERE invoice_id = ?", invoice_id);
  notifier.set_available(false);
  const auto refusal = plain_error("unsupported_platform", "This operation is not supported on the current platform.");
  EXPECT_EQ(h.call("notification_test").json, refusal);
  EXPECT_EQ(h.call("reminder_notify", {{"companyId", company}, {"historyId", id}}).json, refusal);
  // COALESCE is needed because joining text with NULL gives NULL in SQL; the "-" makes an unset
  // delivery time visible in the comparison.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status || ' ' || COALESCE(delivered_at, '-') FROM reminder_history "
                                      "WHERE id = ?",
                                   id),
            "pending -");
  EXPECT_EQ(audit_count(invoice_id, "reminder_delivered"), 0);

  // Once the service answers, the same reminder is posted and delivered.
  notifier.set_available(true);
  auto posted = h.call("reminder_notify", {{"companyId", company}, {"historyId", id}});
  ASSERT_TRUE(posted.ok()) << posted.text;
  EXPECT_EQ(notifier.take().size(), 1u);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status FROM reminder_history WHERE id = ?", id), "delivered");
}

// Notifying must look the reminder up by its id. A search through the history list would not find
// one that lies beyond the list's limit.
TEST_F(PaymentReminders, NotifyFindsAReminderBeyondTheListedOnes) {
  // One rule and one invoice are enough for all the rows, since each row has a day of its own and
  // so does not break the uniqueness of rule, invoice and day.
  const std::string rule_id = rule(0);
  const std::string invoice_id = open_invoice("2025-01-01");
  // 251 reminders: the oldest scheduled one is not among the 250 listed.
  sql_run(h,
          "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 250) "
          "INSERT INTO reminder_history (id, rule_id, invoice_id, scheduled_date, delivery_type, status, "
          "message_snapshot, created_at) SELECT printf('r-%03d', k), ?, ?, date('2025-01-01', printf('+%d days', k)), "
          "'local_notification', 'pending', 'Pay', CURRENT_TIMESTAMP FROM n",
          rule_id, invoice_id);
  auto list = h.call("reminder_history_list", {{"companyId", company}});
  ASSERT_EQ(list.json.size(), 250u);
  // The latest scheduled day comes first. k runs from 0 to 250, so r-250 is on 2025-09-08 and
  // leads, r-001 closes the page, and r-000 on 2025-01-01 is left out.
  EXPECT_EQ(list.json[0]["id"], "r-250");
  EXPECT_EQ(list.json[249]["id"], "r-001");

  auto posted = h.call("reminder_notify", {{"companyId", company}, {"historyId", "r-000"}});
  ASSERT_TRUE(posted.ok()) << posted.text;
  EXPECT_EQ(notifier.take().size(), 1u);
}

TEST(ReminderHistoryOrder, TheListReadsItsPageFromTheTopOfItsOrder) {
  auto conn = db::schema_test::new_database();
  ASSERT_TRUE(conn);
  // Those of a long history, which would have the planner start at the rules.
  db::schema_test::use_statistics(*conn, long_history_statistics());
  // The history is scanned in the order of its index and the plan has no sorting step, so the read
  // can stop once the page is full. Starting from the rules would mean collecting and sorting the
  // whole history first.
  EXPECT_EQ(db::schema_test::plan_of(*conn, tallowen::reminders::reminder_sql::history),
            (std::vector<std::string>{"SCAN h USING INDEX idx_reminder_history_latest", "BLOOM FILTER ON r (id=?)",
                                      "SEARCH r USING INDEX sqlite_autoindex_reminder_rules_1 (id=?)",
                                      "SEARCH i USING INDEX sqlite_autoindex_invoices_1 (id=?)"}));
}

TEST_F(PaymentReminders, TheStartUpPassWritesEveryCompanysReminders) {
  rule(0);
  // A due date years back has come on whatever day the test is run, as the start-up pass is given
  // no date here.
  open_invoice("2020-01-01");
  // A second company with its own rule and open invoice.
  const std::string other = create_company(h, company_input("Other Co", "MYR"));
  // The draft is built for the fixture's company, so company, customer and lines are all replaced
  // to make the document belong to the other company.
  Json input = draft();
  input["companyId"] = other;
  input["customerId"] = add_customer("Other Buyer", other);
  input["lines"] = Json::array({documents::line_input()});
  const OJson other_draft = saved(input);
  // The invoice has to be issued, since drafts get no reminders. The revision comes from the saved
  // draft, not from a fixed number.
  auto issued = h.call("document_issue", {{"input",
                                           {{"companyId", other},
                                            {"kind", "invoice"},
                                            {"documentId", other_draft["id"]},
                                            {"revision", other_draft["revision"]}}}});
  ASSERT_TRUE(issued.ok()) << issued.text;
  Json other_rule = rule_input("Other rule", 1);
  other_rule["companyId"] = other;
  ASSERT_TRUE(save_rule(other_rule).ok());

  auto payload = bootstrap::bootstrap_get(h.pool(), h.data_dir(), &notifier);
  ASSERT_TRUE(payload) << payload.error().diagnostic();
  // Checked besides the payload, so that a failure noted during the start-up work is not hidden by
  // a successful answer.
  EXPECT_TRUE(bootstrap::last_maintenance_failures().empty());
  // Two different companies here and two rows in total below mean exactly one reminder for each
  // company.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(DISTINCT r.company_id) FROM reminder_history h "
                                       "JOIN reminder_rules r ON r.id = h.rule_id"),
            2);
  EXPECT_EQ(count_rows(h, "reminder_history"), 2);
  ASSERT_TRUE(bootstrap::bootstrap_get(h.pool(), h.data_dir(), &notifier));
  EXPECT_EQ(count_rows(h, "reminder_history"), 2) << "a second pass writes nothing";
}

}  // namespace
}  // namespace tallowen::testing::reminders
