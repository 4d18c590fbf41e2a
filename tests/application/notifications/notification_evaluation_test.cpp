// Notification evaluation: the categories and their windows, event keys (a
// day, an ISO week, a reminder), once per event, at most eight per run, the
// re-arming of failed rows, the languages and the backup reminder.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>

#include "application/bootstrap/maintenance.hpp"
#include "application/notifications/notifications.hpp"
#include "application/reminders/reminder_test_support.hpp"
#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::testing::reminders {
namespace {

using namespace std::chrono;
using notifications::Language;
using Post = FakeNotifier::Post;

// Noon of a local calendar day.
system_clock::time_point local_noon(int y, int m, int d) {
  // std::tm counts years from 1900 and months from 0, so 4 January 2027 goes in as 127, 0 and 4.
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = 12;
  // A negative value has mktime work out whether daylight saving applies on that date; a fixed 0
  // would put summer dates an hour off noon in zones that observe it.
  t.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&t));
}

// Gives UTC text such as "2027-01-04 12:00:00", the form of SQLite's CURRENT_TIMESTAMP, so rows
// dated here sort and compare with rows dated by the database. Fractions of a second are lost.
std::string utc_text(system_clock::time_point at) {
  const std::time_t t = system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&t, &utc);
  // Nineteen characters and the terminating null fill this exactly; a longer format needs a larger
  // buffer, because strftime leaves the contents unspecified when the result does not fit.
  char text[20];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

TEST(NotificationKeys, TheBackupWeekIsTheIsoWeekOfTheIsoYear) {
  struct Case {
    int y, m, d;
    const char* key;
  };
  // An ISO week starts on Monday and belongs to the year that holds its Thursday. Monday
  // 2024-12-30 has its Thursday on 2025-01-02, hence 2025-01; Friday 2027-01-01 has its Thursday
  // on 2026-12-31, hence 2026-53, up to Sunday the 3rd.
  const std::vector<Case> cases{{2024, 12, 29, "2024-52"}, {2024, 12, 30, "2025-01"}, {2025, 1, 1, "2025-01"},
                                {2026, 12, 31, "2026-53"}, {2027, 1, 1, "2026-53"},   {2027, 1, 3, "2026-53"},
                                {2027, 1, 4, "2027-01"},   {2021, 1, 3, "2020-53"},   {2024, 1, 1, "2024-01"},
                                {2025, 6, 15, "2025-24"}};
  for (const auto& c : cases)
    EXPECT_EQ(notifications::iso_week_key(year{c.y} / c.m / c.d), c.key) << c.y << "-" << c.m << "-" << c.d;
}

TEST(NotificationTexts, TheLanguageIsChosenByTheExactLocale) {
  struct Case {
    const char* locale;
    const char* title;
    const char* body;
  };
  // The last two rows hold the rule: a bare "zh" or "ms" does not match by prefix and gets the
  // English text, the same as "en".
  const std::vector<Case> cases{
      {"en", "Invoices due soon", "2 invoice(s) are due within your reminder window."},
      {"ms-MY", "Invois hampir matang", "2 invois akan matang dalam tempoh peringatan."},
      {"zh-CN", "发票即将到期", "2 张发票即将在提醒期限内到期。"},
      {"zh", "Invoices due soon", "2 invoice(s) are due within your reminder window."},
      {"ms", "Invoices due soon", "2 invoice(s) are due within your reminder window."},
  };
  for (const auto& c : cases) {
    const auto text = notifications::catalog_text("invoice_due_soon", 2, notifications::language_of(c.locale));
    EXPECT_EQ(text.title, c.title) << c.locale;
    EXPECT_EQ(text.body, c.body) << c.locale;
  }
  EXPECT_EQ(notifications::catalog_text("recurring_created", 3, Language::Chinese).body,
            "今天已创建 3 张定期发票。");
  // This sentence has no place for a number, so the count of 0 leaves no trace in it.
  EXPECT_EQ(notifications::catalog_text("backup_reminder", 0, Language::Malay).body,
            "Tiada sandaran berjaya yang terkini ditemui.");
  // With no message of its own the reminder gets a standard body. That body is English in the
  // Malay case too, while the title is translated.
  const auto reminder = notifications::payment_reminder_text("Draft", std::nullopt, Language::Malay);
  EXPECT_EQ(reminder.title, "Peringatan bayaran");
  EXPECT_EQ(reminder.body, "Invoice Draft needs follow-up.");
}

// Adds a settings row with notifications enabled to the RemindersTest fixture, and helpers that
// evaluate at a chosen time and read back the recorded event keys. Tests pair these with the
// fixture's fake notifier: run() gives the number posted, take() the texts.
class NotificationEvaluation : public RemindersTest {
 protected:
  void SetUp() override {
    // The base has to come first: the insert below uses the database and the company it sets up.
    RemindersTest::SetUp();
    // Enabled, every category off; each test switches on what it looks at.
    sql_run(h,
            "INSERT INTO company_notification_settings (company_id, enabled, invoice_due_soon, invoice_overdue, "
            "quote_expiring, payment_reminders, recurring_activity, low_stock, backup_reminders, timer_reminders) "
            "VALUES (?, 1, 0, 0, 0, 0, 0, 0, 0, 0)",
            company);
  }

  // A column name cannot be bound as a parameter, so it is joined into the statement; pass a
  // literal column name of the settings table.
  void switch_on(const std::string& column) {
    sql_run(h, "UPDATE company_notification_settings SET " + column + " = 1 WHERE company_id = ?", company);
  }

  // Calls the evaluation directly instead of through the command, so that a test can choose the
  // time. A failure is reported here and comes back as -1, which no expected count matches. Tests
  // that run twice pass the same time to stay on the same day's keys.
  std::int64_t run(system_clock::time_point now = system_clock::now()) {
    auto posted = notifications::evaluate_notifications(h.pool(), &notifier, company, now);
    EXPECT_TRUE(posted) << posted.error().diagnostic();
    return posted ? *posted : -1;
  }

  std::vector<std::string> keys() {
    auto conn = h.pool().acquire();
    // Rows written in one run can share a created_at, so the key breaks the tie and keeps the
    // order fixed.
    auto stmt = db::run_query(**conn, "SELECT event_key FROM notification_history ORDER BY created_at, event_key");
    std::vector<std::string> out;
    while (*stmt->step()) out.emplace_back(stmt->column_text(0));
    return out;
  }

  // The keys carry the local day, not the UTC day, so the expected date is taken with 'localtime'
  // as well.
  std::string today() { return sql_value<std::string>(h, "SELECT date('now', 'localtime')"); }
};

TEST_F(NotificationEvaluation, DisabledOrWithoutServicePostsAndWritesNothing) {
  switch_on("invoice_overdue");
  open_invoice(sql_date(h, "'-1 day'"));
  sql_run(h, "UPDATE company_notification_settings SET enabled = 0");
  EXPECT_EQ(run(), 0);
  sql_run(h, "UPDATE company_notification_settings SET enabled = 1");
  notifier.set_available(false);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(count_rows(h, "notification_history"), 0);
  notifier.set_available(true);
  // The same invoice posts now, which shows that the zeros above came from the switch and the
  // absent service, and that neither run used up the day's key.
  EXPECT_EQ(run(), 1);

  auto command = h.call("notification_evaluate", {{"companyId", company}});
  ASSERT_TRUE(command.ok()) << command.text;
  // The run just before has recorded today's key, so the command finds nothing new and answers
  // zero instead of posting again.
  EXPECT_EQ(command.json, 0);
  // An unknown company is an error, unlike a known one with nothing to post.
  EXPECT_EQ(h.call("notification_evaluate", {{"companyId", "nobody"}}).json, not_found_error());
}

TEST_F(NotificationEvaluation, DueSoonAndOverduePostOncePerDay) {
  switch_on("invoice_due_soon");
  switch_on("invoice_overdue");
  open_invoice(sql_date(h));              // due today: due soon, not overdue
  open_invoice(sql_date(h, "'+3 days'"));  // the last day of the window
  open_invoice(sql_date(h, "'+4 days'"));  // outside it
  open_invoice(sql_date(h, "'-1 day'"));   // overdue
  const std::string paid = open_invoice(sql_date(h, "'-2 days'"));
  // Status and balance are both changed, as a settled invoice would have them; its date alone
  // would make it overdue.
  sql_run(h, "UPDATE invoices SET status = 'paid', balance_minor = 0 WHERE id = ?", paid);

  const auto now = system_clock::now();
  EXPECT_EQ(run(now), 2);
  // Due soon counts today and +3 days, which makes 2; overdue counts only -1 day, which makes 1,
  // since the invoice of -2 days is paid. The categories are posted in this order.
  EXPECT_EQ(notifier.take(),
            (std::vector<Post>{{"Invoices due soon", "2 invoice(s) are due within your reminder window."},
                               {"Overdue invoices", "1 invoice(s) have an outstanding overdue balance."}}));
  EXPECT_EQ(keys(), (std::vector<std::string>{"invoice_due_soon:" + today(), "invoice_overdue:" + today()}));
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM notification_history WHERE status = 'shown' AND "
                                       "shown_at IS NOT NULL"),
            2);

  open_invoice(sql_date(h, "'-5 days'"));
  EXPECT_EQ(run(now), 0) << "the same day's keys are posted once, even when the count changed";
  EXPECT_TRUE(notifier.posts().empty());

  // The window of zero days counts only today's.
  sql_run(h, "UPDATE company_notification_settings SET due_soon_days = 0");
  // Without this the day's keys would still block both categories and the run would post nothing.
  sql_run(h, "DELETE FROM notification_history");
  // Due soon falls from 2 to 1 because +3 days is now outside the window. Overdue posts as well,
  // with the invoices of -1 and -5 days.
  EXPECT_EQ(run(now), 2);
  EXPECT_EQ(notifier.take()[0].body, "1 invoice(s) are due within your reminder window.");
}

TEST_F(NotificationEvaluation, TextsFollowTheApplicationLanguage) {
  switch_on("invoice_overdue");
  open_invoice(sql_date(h, "'-1 day'"));
  // The upsert works whether or not a locale is already stored.
  sql_run(h, "INSERT INTO app_settings (key, value, updated_at) VALUES ('locale', 'ms-MY', CURRENT_TIMESTAMP) "
             "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(notifier.take(), (std::vector<Post>{{"Invois tertunggak", "1 invois mempunyai baki tertunggak."}}));
}

TEST_F(NotificationEvaluation, FailedRowsAreReArmedAndPostedAgain) {
  switch_on("invoice_overdue");
  open_invoice(sql_date(h, "'-1 day'"));
  const auto now = system_clock::now();
  EXPECT_EQ(run(now), 1);
  // The title is spoiled along with the status, so that the check below can tell a rewritten
  // snapshot from one that was merely marked as shown again.
  sql_run(h, "UPDATE notification_history SET status = 'failed', title_snapshot = 'old'");
  EXPECT_EQ(run(now), 1);
  // Nothing was taken after the first run, so the list holds its post and the one from the
  // re-armed row.
  EXPECT_EQ(notifier.take().size(), 2u);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status || ' ' || title_snapshot FROM notification_history"),
            "shown Overdue invoices");
  sql_run(h, "UPDATE notification_history SET status = 'pending'");
  EXPECT_EQ(run(now), 0) << "a pending row blocks its key";
}

TEST_F(NotificationEvaluation, APollWithNothingNewTakesNoWriteLock) {
  switch_on("invoice_overdue");
  switch_on("invoice_due_soon");
  open_invoice(sql_date(h, "'-1 day'"));
  open_invoice(sql_date(h));
  const auto now = system_clock::now();
  EXPECT_EQ(run(now), 2);
  // Emptied here so that the check after the poll sees only what the poll itself posted.
  notifier.take();

  // Another writer holds the write lock: a poll whose keys are all recorded
  // answers at once instead of waiting for it.
  auto writer = h.pool().acquire();
  ASSERT_TRUE(writer);
  // BEGIN IMMEDIATE takes the write lock at once, without needing a write. An evaluation that
  // opened a write transaction before looking at the keys would now wait or fail.
  ASSERT_TRUE((*writer)->exec_script("BEGIN IMMEDIATE"));
  EXPECT_EQ(run(now), 0);
  EXPECT_TRUE(notifier.posts().empty());
  // The lock has to be released before the next update, which needs it.
  ASSERT_TRUE((*writer)->exec_script("ROLLBACK"));

  // One failed key among them is re-armed and posted again.
  sql_run(h, "UPDATE notification_history SET status = 'failed' WHERE event_key = ?", "invoice_overdue:" + today());
  // Only the failed key is posted; the due soon row is still marked as shown and keeps blocking
  // its key.
  EXPECT_EQ(run(now), 1);
  EXPECT_EQ(notifier.take(), (std::vector<Post>{{"Overdue invoices", "1 invoice(s) have an outstanding overdue balance."}}));
}

// The start-up pass evaluates the active company's notifications after its
// answer; a failing evaluation is recorded as the pass's other failing steps
// are, and the payload is answered all the same.
TEST_F(NotificationEvaluation, TheStartUpPassRecordsAFailingEvaluation) {
  switch_on("invoice_overdue");
  open_invoice(sql_date(h, "'-1 day'"));
  // The trigger refuses the history row, so the failure comes from the database while the
  // notification service stays available.
  sql_run(h,
          "CREATE TRIGGER refuse_notifications BEFORE INSERT ON notification_history "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto payload = bootstrap::bootstrap_get(h.pool(), h.data_dir(), &notifier);
  ASSERT_TRUE(payload) << payload.error().diagnostic();
  EXPECT_EQ(payload->active_company_id, company);
  EXPECT_EQ(bootstrap::last_maintenance_failures(), (std::vector<std::string>{"evaluate_notifications: database"}));
  // A notification whose history row cannot be written is not posted either.
  EXPECT_TRUE(notifier.posts().empty());

  sql_run(h, "DROP TRIGGER refuse_notifications");
  ASSERT_TRUE(bootstrap::bootstrap_get(h.pool(), h.data_dir(), &notifier));
  // The list describes the latest pass, so a pass without failures leaves it empty.
  EXPECT_TRUE(bootstrap::last_maintenance_failures().empty());
  // The aborted insert left no row behind, so the day's key was still free and this pass could
  // post it.
  EXPECT_EQ(notifier.take().size(), 1u);
}

TEST_F(NotificationEvaluation, PaymentRemindersArePostedAndDeliveredAtMostEightPerRun) {
  switch_on("invoice_due_soon");
  switch_on("invoice_overdue");
  switch_on("payment_reminders");
  switch_on("low_stock");
  rule(0);
  std::vector<std::string> invoices;
  // The due dates run from 10 days ago for the first invoice to 5 days ago for the sixth. The
  // reminders are expected in that order, oldest first.
  for (int i = 0; i < 6; ++i) invoices.push_back(open_invoice(sql_date(h, "'-" + std::to_string(10 - i) + " days'")));
  // Gives the due soon category something to count; it gets no reminder today.
  open_invoice(sql_date(h, "'+1 day'"));
  // Without an invoice number the reminder's text says "Draft" in its place.
  sql_run(h, "UPDATE invoices SET invoice_number = NULL WHERE id = ?", invoices[0]);
  ASSERT_TRUE(evaluate(sql_date(h)).ok());
  // Done after the evaluation that creates the reminder rows. With no stored message the standard
  // sentence is used; the other reminders keep the message of their rule.
  sql_run(h, "UPDATE reminder_history SET message_snapshot = NULL WHERE invoice_id = ?", invoices[0]);
  add_item("tracked", {}, true);  // a tracked product without stock, reorder level 0
  add_item("stock-2", {}, true);

  const auto now = system_clock::now();
  // due soon, overdue, five reminders, then low stock: eight.
  EXPECT_EQ(run(now), 8);
  // Places 0 and 1 are due soon and overdue, 2 to 6 the reminders of the first five invoices, and
  // 7 low stock. The sixth reminder has to wait although low stock still gets a place.
  const auto posts = notifier.take();
  ASSERT_EQ(posts.size(), 8u);
  EXPECT_EQ(posts[2], (Post{"Payment reminder", "Invoice Draft needs follow-up."}));
  EXPECT_EQ(posts[3], (Post{"Payment reminder", "Please pay " + number_of(invoices[1]) + "."}));
  EXPECT_EQ(posts[7], (Post{"Low stock", "2 product(s) are at or below their reorder level."}));
  // Posting a reminder also marks its own row as delivered, and that mark keeps the five out of
  // the next run.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM reminder_history WHERE status = 'delivered' AND "
                                       "delivery_type = 'local_notification'"),
            5);
  // A reminder's key carries the id of its history row instead of a date, so it is posted once and
  // not again on another day.
  const std::string first_reminder =
      sql_value<std::string>(h, "SELECT id FROM reminder_history WHERE invoice_id = ?", invoices[0]);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM notification_history WHERE event_key = ?",
                                    "payment_reminder:" + first_reminder),
            1);

  // The sixth reminder comes in the next run; the day's keys stay posted.
  EXPECT_EQ(run(now), 1);
  EXPECT_EQ(notifier.take(), (std::vector<Post>{{"Payment reminder", "Please pay " + number_of(invoices[5]) + "."}}));
  EXPECT_EQ(run(now), 0);
}

TEST_F(NotificationEvaluation, RecurringRunsAndTimersOfToday) {
  // One switch governs two separate posts, one for created runs and one for failed runs, each with
  // its own key.
  switch_on("recurring_activity");
  switch_on("timer_reminders");
  sql_run(h,
          "INSERT INTO recurring_profiles (id, company_id, customer_id, name, frequency, interval_value, start_date, "
          "next_run_date, status, template_json, created_at, updated_at) VALUES ('profile-1', ?, ?, 'Monthly', "
          "'monthly', 1, '2025-01-01', '2025-02-01', 'active', '{}', 'now', 'now')",
          company, customer);
  // The day a run was created decides, not its scheduled date: run-1 counts as created today,
  // run-2 as failed today, and run-3 was created a day earlier and drops out.
  sql_run(h,
          "INSERT INTO recurring_runs (id, profile_id, scheduled_date, status, created_at) VALUES "
          "('run-1', 'profile-1', '2025-01-01', 'created', CURRENT_TIMESTAMP), "
          "('run-2', 'profile-1', '2025-01-02', 'failed', CURRENT_TIMESTAMP), "
          "('run-3', 'profile-1', '2025-01-03', 'created', datetime('now', '-1 day'))");
  sql_run(h,
          "INSERT INTO projects (id, company_id, name, status, created_at, updated_at) VALUES ('project-1', ?, "
          "'Build', 'active', 'now', 'now')",
          company);
  // Started exactly eight hours ago: it counts.
  sql_run(h,
          "INSERT INTO time_entries (id, company_id, project_id, started_at, created_at, updated_at) VALUES "
          "('timer-1', ?, 'project-1', datetime('now', '-8 hours'), 'now', 'now')",
          company);
  EXPECT_EQ(run(), 3);
  EXPECT_EQ(notifier.take(),
            (std::vector<Post>{{"Recurring invoices created", "1 recurring invoice(s) were created today."},
                               {"Recurring invoice needs attention", "1 recurring invoice run(s) failed today."},
                               {"Timer still running",
                                "1 project timer(s) have been running longer than configured."}}));
  EXPECT_EQ(keys(), (std::vector<std::string>{"recurring_created:" + today(), "recurring_failed:" + today(),
                                              "timer_running:" + today()}));
}

// Every counted category over a sequence of writes that move its count: after
// each write the day's keys are forgotten and a run posts what it finds then.
TEST_F(NotificationEvaluation, EachRunPostsTheCountsOfTheBooksAsTheyStand) {
  // backup_reminders stays off: there is no backup in this database, so it would add a post of its
  // own.
  for (const char* column : {"invoice_due_soon", "invoice_overdue", "quote_expiring", "payment_reminders",
                             "recurring_activity", "low_stock", "timer_reminders"})
    switch_on(column);
  const std::string other = create_company(h, company_input("Other Co", "MYR"));
  sql_run(h,
          "INSERT INTO projects (id, company_id, name, status, created_at, updated_at) VALUES "
          "('build', ?, 'Build', 'active', 'now', 'now'), ('other-build', ?, 'Other', 'active', 'now', 'now')",
          company, other);
  // Tracking and reorder level are set through the command, while some steps below write to the
  // tables directly; the counts have to follow both kinds of write.
  auto configure = [&](const std::string& item, bool track, std::int64_t reorder) {
    auto r = h.call("inventory_configure", {{"input",
                                             {{"companyId", company},
                                              {"itemId", item},
                                              {"trackInventory", track},
                                              {"reorderLevelScaled", reorder}}}});
    // A fatal assertion returns from this lambda only, so the step that called it goes on and its
    // expectations are still checked.
    ASSERT_TRUE(r.ok()) << r.text;
  };
  // The change is signed and is added to the stock: 1000, then -500, then -1 leaves 499.
  auto adjust = [&](const std::string& item, std::int64_t change) {
    auto r = h.call("inventory_adjust", {{"input",
                                          {{"companyId", company},
                                           {"itemId", item},
                                           {"quantityScaled", change},
                                           {"notes", "Stock count"}}}});
    ASSERT_TRUE(r.ok()) << r.text;
  };
  auto running_timer = [&](const std::string& id, const std::string& company_id, const std::string& project,
                           const std::string& started) {
    sql_run(h,
            "INSERT INTO time_entries (id, company_id, project_id, started_at, created_at, updated_at) VALUES "
            "(?, ?, ?, datetime('now', ?), 'now', 'now')",
            id, company_id, project, started);
  };
  // Shared by the steps, which look up invoices that earlier steps opened.
  std::map<std::string, std::string> invoices;
  // Records a payment and allocates the whole amount to a single invoice. The invoices here are of
  // 10000, so 4000 leaves 6000 due, still overdue, and a further 6000 clears it.
  auto pay = [&](const std::string& invoice_id, std::int64_t amount) {
    recorded(amount, Json::array({allocation(invoice_id, amount)}));
  };

  const Post low_one{"Low stock", "1 product(s) are at or below their reorder level."};
  const Post low_two{"Low stock", "2 product(s) are at or below their reorder level."};
  const Post due_one{"Invoices due soon", "1 invoice(s) are due within your reminder window."};
  auto overdue = [](int n) {
    return Post{"Overdue invoices", std::to_string(n) + " invoice(s) have an outstanding overdue balance."};
  };
  const Post timer{"Timer still running", "1 project timer(s) have been running longer than configured."};

  // A label for failure messages, the write to make, and the posts expected after it, in order.
  struct Step {
    const char* write;
    std::function<void()> run;
    std::vector<Post> posts;
  };
  // The steps build on one another's data, so moving or removing one changes what the later ones
  // should find.
  const std::vector<Step> steps{
      {"nothing that needs attention", [] {}, {}},
      {"two tracked products without stock, one of them with a reorder level",
       [&] {
         // Both products have a stock of 0, against levels of 500 for bolts and 0 for nuts. At the
         // level counts as low, so even 0 against 0 is reported and the count is 2.
         add_item("bolts", {}, true);
         add_item("nuts", {}, true);
         configure("bolts", true, 500);
       },
       {low_two}},
      {"stock above the reorder level", [&] { adjust("bolts", 1000); }, {low_one}},
      {"stock for the other one", [&] { adjust("nuts", 5); }, {}},
      {"stock taken down to the reorder level", [&] { adjust("bolts", -500); }, {low_one}},
      {"stock taken out again", [&] { adjust("bolts", -1); }, {low_one}},
      {"a movement taken out of the ledger",
       [&] { sql_run(h, "DELETE FROM inventory_movements WHERE item_id = 'nuts'"); },
       {low_two}},
      {"a movement moved to the other product",
       [&] {
         // The 1000 leaves bolts, whose remaining movements of -500 and -1 make -501, and gives
         // nuts a stock of 1000. Only bolts is low then, so both products' figures must have
         // moved.
         sql_run(h, "UPDATE inventory_movements SET item_id = 'nuts' WHERE item_id = 'bolts' AND quantity_scaled = 1000");
       },
       {low_one}},
      {"a product made inactive", [&] { sql_run(h, "UPDATE items SET is_active = 0 WHERE id = 'bolts'"); }, {}},
      {"it is active again, and the other one is no longer tracked",
       [&] {
         sql_run(h, "UPDATE items SET is_active = 1 WHERE id = 'bolts'");
         // Nuts has stock above its level, so untracking it changes no count; bolts, active again
         // at -501, is the one reported.
         configure("nuts", false, 0);
       },
       {low_one}},
      {"a deleted product and a service",
       [&] {
         // Bolts is still active and still low, so the deletion alone takes it out of the count.
         sql_run(h, "UPDATE items SET deleted_at = 'now' WHERE id = 'bolts'");
         // The service is added as tracked and without stock, so its kind is what keeps it out.
         add_item("repairs", {}, true, "service");
       },
       {}},
      {"another company's products and invoices",
       [&] {
         add_item("other-bolts", other, true);
         // Written directly because the invoice helper used elsewhere in this test takes no
         // company. It is unpaid and a day overdue, so a count that forgot the company would show
         // it.
         sql_run(h,
                 "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
                 "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, "
                 "paid_minor, credit_minor, balance_minor, revision, created_at, updated_at) VALUES ('other-due', ?, "
                 "?, 'O-1', 'issued', '2025-01-01', date('now', '-1 day'), 'MYR', 'Buyer', 'Other', 100, 100, 0, 0, "
                 "100, 1, 'now', 'now')",
                 other, add_customer("Other buyer", other));
       },
       {}},
      {"an invoice due today and one due yesterday",
       [&] {
         invoices["today"] = open_invoice(sql_date(h));
         invoices["yesterday"] = open_invoice(sql_date(h, "'-1 day'"));
       },
       {due_one, overdue(1)}},
      {"an invoice stored as overdue",
       [&] {
         invoices["stored"] = open_invoice(sql_date(h, "'-3 days'"));
         // The stored status may already say overdue, and such an invoice counts next to the one
         // that is overdue by its date alone.
         sql_run(h, "UPDATE invoices SET status = 'overdue' WHERE id = ?", invoices["stored"]);
       },
       {due_one, overdue(2)}},
      {"a part paid", [&] { pay(invoices["yesterday"], 4000); }, {due_one, overdue(2)}},
      {"the rest paid", [&] { pay(invoices["yesterday"], 6000); }, {due_one, overdue(1)}},
      {"an overdue balance without money due",
       [&] { sql_run(h, "UPDATE invoices SET balance_minor = 0 WHERE id = ?", invoices["stored"]); },
       {due_one}},
      {"it is due again, then archived",
       [&] {
         // The balance is restored first, so that archiving is the sole reason the invoice is not
         // counted.
         sql_run(h, "UPDATE invoices SET balance_minor = 10000 WHERE id = ?", invoices["stored"]);
         sql_run(h, "UPDATE invoices SET archived_at = 'now' WHERE id = ?", invoices["stored"]);
       },
       {due_one}},
      {"the invoice due today deleted",
       [&] { sql_run(h, "UPDATE invoices SET deleted_at = 'now' WHERE id = ?", invoices["today"]); },
       {}},
      {"a timer running for nine hours, another company's too",
       [&] {
         // Nine hours is past the limit of eight. The other company's timer is just as long, and
         // the count still has to be 1.
         running_timer("timer-1", company, "build", "-9 hours");
         running_timer("other-timer", other, "other-build", "-9 hours");
       },
       {timer}},
      {"the timer stopped",
       [&] { ASSERT_TRUE(h.call("timer_stop", {{"companyId", company}, {"entryId", "timer-1"}}).ok()); },
       {}},
      {"a timer running for seven hours", [&] { running_timer("timer-2", company, "build", "-7 hours"); }, {}},
      {"a timer that ran for nine hours, deleted",
       [&] {
         // Moved past the limit before it is deleted; at seven hours it would have been left out
         // anyway.
         sql_run(h, "UPDATE time_entries SET started_at = datetime('now', '-9 hours') WHERE id = 'timer-2'");
         sql_run(h, "UPDATE time_entries SET deleted_at = 'now' WHERE id = 'timer-2'");
       },
       {}},
      {"reminders of an invoice due today and of the archived one still due, oldest first",
       [&] {
         invoices["reminded"] = open_invoice(sql_date(h));
         rule(0, "Please follow up.");
         // Creates the pending reminder rows that the run then posts. The archived invoice has
         // 10000 due and gets a reminder although it is no longer counted as overdue; the one paid
         // in full gets none.
         ASSERT_TRUE(evaluate(sql_date(h)).ok());
       },
       {due_one, {"Payment reminder", "Please follow up."}, {"Payment reminder", "Please follow up."}}},
      {"the reminder delivered", [] {}, {due_one}},
  };

  const auto now = system_clock::now();
  for (const auto& step : steps) {
    step.run();
    // Frees the day's keys, so a category that still applies posts again. Reminders do not come
    // back, because their own rows say delivered; that is why the last step expects due soon
    // alone.
    sql_run(h, "DELETE FROM notification_history");
    EXPECT_EQ(run(now), static_cast<std::int64_t>(step.posts.size())) << step.write;
    EXPECT_EQ(notifier.take(), step.posts) << step.write;
    // No row may be left pending or failed once its run has ended.
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM notification_history WHERE status <> 'shown' OR "
                                         "shown_at IS NULL"),
              0)
        << step.write;
  }
  // Two for the whole sequence: the last step found nothing pending.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM reminder_history WHERE status = 'delivered' AND "
                                       "delivery_type = 'local_notification'"),
            2);
}

// The counts read kept figures and indexes, never a row per invoice, item
// movement or time entry of the company, also where the statistics of a long
// history would tempt the planner elsewhere.
TEST(NotificationCounts, EachCountReadsItsIndex) {
  namespace q = notifications::notification_sql;
  auto conn = db::schema_test::new_database();
  ASSERT_TRUE(conn);
  // Has to come before the plans are read, since the planner weighs its choices by these
  // statistics.
  db::schema_test::use_statistics(*conn, long_history_statistics());
  struct Case {
    const char* name;
    std::string_view sql;
    // The plan's lines in order, compared whole, so a renamed index, an extra scan or a change in
    // SQLite's own wording fails the case.
    std::vector<std::string> plan;
  };
  // Due soon is bounded on both sides of the due date and overdue on one. The LEFT-JOIN in the low
  // stock plan keeps a product that has no row in the joined table.
  const std::vector<Case> cases = {
      {"due soon", q::due_soon_sql,
       {"SEARCH invoices USING INDEX idx_invoices_list_past_due (company_id=? AND archived_at=? AND due_date>? AND "
        "due_date<?)"}},
      {"overdue", q::overdue_sql,
       {"SEARCH invoices USING COVERING INDEX idx_invoices_open_due (company_id=? AND archived_at=? AND due_date<?)"}},
      {"low stock", q::low_stock_sql,
       {"SEARCH i USING INDEX idx_items_company_status_updated (company_id=? AND is_active=?)",
        "SEARCH l USING PRIMARY KEY (company_id=? AND item_id=?) LEFT-JOIN"}},
      // Not the history's order: the pending ones are few.
      {"payment reminders", q::pending_reminders_sql,
       {"SCAN r", "SEARCH h USING INDEX idx_reminder_history_pending (status=? AND scheduled_date<?)",
        "SEARCH i USING INDEX sqlite_autoindex_invoices_1 (id=?)", "USE TEMP B-TREE FOR ORDER BY"}},
      {"running timers", q::timers_sql, {"SEARCH time_entries USING INDEX idx_time_entries_one_running (company_id=?)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(db::schema_test::plan_of(*conn, c.sql), c.plan);
  }
}

// Leaves the backup reminder as the one category switched on, so that run() gives 1 when no backup
// counts and 0 when one does or the week's key is taken.
class BackupReminder : public NotificationEvaluation {
 protected:
  void SetUp() override {
    NotificationEvaluation::SetUp();
    switch_on("backup_reminders");
  }

  // Writes one row of backup history with a chosen status and age. Without a path the column stays
  // NULL, which is a case of its own: a created backup still counts then, a validated one does
  // not.
  void backup(const std::string& company_id, const std::string& status, system_clock::time_point made,
              std::optional<std::string> file_path = std::nullopt) {
    sql_run(h,
            "INSERT INTO backup_history (id, file_name, backup_version, status, created_at, company_id, file_path) "
            "VALUES (?, 'backup.tallowen', 1, ?, ?, ?, ?)",
            "backup-" + std::to_string(++made_), status, utc_text(made), company_id, file_path);
  }

  // Numbers the rows so that their ids differ within a test; each test gets a new fixture and
  // starts again from 0.
  int made_ = 0;
};

TEST_F(BackupReminder, OncePerIsoWeekWithoutABackup) {
  const auto new_year = local_noon(2027, 1, 1);
  EXPECT_EQ(run(new_year), 1);
  EXPECT_EQ(notifier.take(), (std::vector<Post>{{"Backup reminder", "No recent successful backup was found."}}));
  EXPECT_EQ(keys(), (std::vector<std::string>{"backup_reminder:2026-53"}));
  // The key decides, not the order of the times: Thursday 2026-12-31 lies before the first run but
  // shares its key 2026-53, while Monday 2027-01-04 opens 2027-01.
  EXPECT_EQ(run(local_noon(2026, 12, 31)), 0) << "the same ISO week";
  EXPECT_EQ(run(local_noon(2027, 1, 4)), 1) << "the next week";
}

TEST_F(BackupReminder, CountsOnlyThisCompanysBackupsThatStillExist) {
  // Stored times have whole seconds, so a fraction in now would blur the border that the next
  // cases test to the second.
  const auto now = floor<seconds>(system_clock::now());
  // 604,800 is 7 times 86,400 seconds. At exactly that age a backup no longer counts, and the
  // reminder is posted.
  backup(company, "created", now - seconds{604'800});  // exactly a week old
  EXPECT_EQ(run(now), 1);

  const std::string other = create_company(h, company_input("Other Co", "MYR"));
  // Clears the week's key and the earlier backups, then tests a single backup one second inside
  // the week. The result is the number of posts, so 0 means that the backup counted.
  auto fresh = [&](const std::string& company_id, const std::string& status, std::optional<std::string> path = {}) {
    sql_run(h, "DELETE FROM notification_history");
    sql_run(h, "DELETE FROM backup_history");
    backup(company_id, status, now - seconds{604'799}, std::move(path));
    return run(now);
  };
  EXPECT_EQ(fresh(company, "created"), 0) << "one second younger than a week";
  EXPECT_EQ(fresh(other, "created"), 1) << "another company's backup";
  EXPECT_EQ(fresh(company, "validated"), 1) << "retention deleted its file";
  EXPECT_EQ(fresh(company, "failed"), 1);
  EXPECT_EQ(fresh(company, "restored"), 1) << "a restore is not a backup";
  EXPECT_EQ(fresh(company, "created", (h.data_dir() / "backups" / "gone.tallowen").string()), 1)
      << "its file is gone";
  const auto kept = h.data_dir() / "kept.tallowen";
  // The temporary stream closes the file at the end of this statement, so it exists before the
  // run. Its content is no real backup, and its presence is enough.
  std::ofstream(kept) << "backup";
  EXPECT_EQ(fresh(company, "created", kept.string()), 0) << "its file is there";

  sql_run(h, "DELETE FROM notification_history");
  sql_run(h, "DELETE FROM backup_history");
  // Such a backup has a negative age, and it counts as recent.
  backup(company, "created", now + hours{1});
  EXPECT_EQ(run(now), 0) << "a time in the future";
}

}  // namespace
}  // namespace tallowen::testing::reminders
