// Notification settings: defaults before the first save, revisions, the
// window ranges, the permission state and the test notification.

#include <gtest/gtest.h>

#include "application/reminders/reminder_test_support.hpp"
#include "support/intruding_writer.hpp"

namespace tallowen::testing::reminders {
namespace {

using NotificationSettings = RemindersTest;

// The same sentence answers for each of the three windows, so the error does not tell which one
// was out of range.
const std::string windows_sentence = "Choose reminder windows within the supported range.";

// A complete input whose values differ from the defaults in several places, such as 5 days instead
// of 3 and 12 hours instead of 8, so an answer made of defaults would be noticed.
Json settings_input(const std::string& company_id, std::int64_t revision) {
  return {{"companyId", company_id},   {"enabled", true},         {"invoiceDueSoon", true},
          {"invoiceOverdue", false},   {"quoteExpiring", true},   {"paymentReminders", true},
          {"recurringActivity", false}, {"lowStock", true},       {"backupReminders", false},
          {"timerReminders", true},    {"dueSoonDays", 5},        {"quoteExpiryDays", 2},
          {"timerHours", 12},          {"revision", revision}};
}

TEST_F(NotificationSettings, NeverSavedReadsTheDefaults) {
  auto r = h.call("notification_settings_get", {{"companyId", company}});
  ASSERT_TRUE(r.ok()) << r.text;
  // The whole answer is compared, so a field added to it or dropped from it fails here too.
  OJson expected = OJson::object();
  expected["companyId"] = company;
  expected["enabled"] = false;
  for (const char* key : {"invoiceDueSoon", "invoiceOverdue", "quoteExpiring", "paymentReminders",
                          "recurringActivity", "lowStock", "backupReminders", "timerReminders"})
    expected[key] = true;
  expected["dueSoonDays"] = 3;
  expected["quoteExpiryDays"] = 3;
  expected["timerHours"] = 8;
  // Zero stands for a company without a saved row, and it is the revision that a first save has to
  // send.
  expected["revision"] = 0;
  expected["permissionState"] = "granted";
  EXPECT_EQ(r.json, expected);
}

TEST_F(NotificationSettings, SavesAreGuardedByTheRevisionAndAnswerTheStoredRow) {
  auto first = h.call("notification_settings_update", {{"input", settings_input(company, 0)}});
  ASSERT_TRUE(first.ok()) << first.text;
  EXPECT_EQ(first.json["revision"], 1);
  EXPECT_EQ(first.json["invoiceOverdue"], false);
  EXPECT_EQ(first.json["dueSoonDays"], 5);
  EXPECT_EQ(first.json["timerHours"], 12);
  EXPECT_EQ(first.json["permissionState"], "granted");
  // The save answers with the same record that a read gives afterwards.
  EXPECT_EQ(first.json, h.call("notification_settings_get", {{"companyId", company}}).json);

  // The row is at revision 1 by now, so a save that still sends 0 is refused instead of
  // overwriting it.
  EXPECT_EQ(h.call("notification_settings_update", {{"input", settings_input(company, 0)}}).json, conflict_error())
      << "a second first save";

  // The page sends back the record it read, permission state included.
  Json again = settings_input(company, 1);
  // The input may carry this extra field, and the save goes through with it.
  again["permissionState"] = "granted";
  again["enabled"] = false;
  auto second = h.call("notification_settings_update", {{"input", again}});
  ASSERT_TRUE(second.ok()) << second.text;
  EXPECT_EQ(second.json["revision"], 2);
  EXPECT_EQ(second.json["enabled"], false);

  EXPECT_EQ(h.call("notification_settings_update", {{"input", settings_input(company, 1)}}).json, conflict_error())
      << "a stale revision";
  const std::string other = create_company(h, company_input("Other Co", "MYR"));
  // Without a row only revision 0 can begin one; 4 refers to a row that does not exist.
  EXPECT_EQ(h.call("notification_settings_update", {{"input", settings_input(other, 4)}}).json, conflict_error())
      << "a revision for a company without a row";
  // A company that never existed fails as a database error, unlike a deleted one, which is
  // answered as not found.
  EXPECT_EQ(failure_of(h.call("notification_settings_update", {{"input", settings_input("nobody", 0)}})), "database");

  Json missing = settings_input(company, 2);
  // The revision sent is the current one, so the absent field is the sole reason for the refusal:
  // it is not filled in from the stored row or the defaults.
  missing.erase("lowStock");
  EXPECT_TRUE(h.call("notification_settings_update", {{"input", missing}}).rejected());
}

TEST_F(NotificationSettings, TheAnswerIsReadInsideTheSavingTransaction) {
  // Creates the row first, so that the intruder's update has something to change.
  ASSERT_TRUE(h.call("notification_settings_update", {{"input", settings_input(company, 0)}}).ok());
  IntrudingWriter intruder(h.pool(), "SELECT company_id, enabled",
                           "UPDATE company_notification_settings SET timer_hours = 70, revision = revision + 1 "
                           "WHERE company_id = ?",
                           company);
  intruder.arm();
  auto r = h.call("notification_settings_update", {{"input", settings_input(company, 1)}});
  ASSERT_TRUE(r.ok()) << r.text;
  // Shows that the intruder did try; otherwise zero intrusions would prove nothing.
  ASSERT_EQ(intruder.attempts(), 1);
  EXPECT_EQ(intruder.intrusions(), 0) << "the answer was read after the write lock was given up";
  // Had the intruder's write come between the save and the read, the answer would show 70 hours
  // and revision 3.
  EXPECT_EQ(r.json["timerHours"], 12);
  EXPECT_EQ(r.json["revision"], 2);
}

TEST_F(NotificationSettings, WindowsOutsideTheirRangesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* key;
    std::int64_t value;
    bool accepted;
  };
  // Both ends of each range are accepted and the next value outside is refused. The two day
  // windows may be 0, while the timer needs at least 1 hour.
  const std::vector<Case> cases{{"dueSoonDays", 0, true},      {"dueSoonDays", 30, true},
                                {"dueSoonDays", 31, false},    {"dueSoonDays", -1, false},
                                {"quoteExpiryDays", 0, true},  {"quoteExpiryDays", 30, true},
                                {"quoteExpiryDays", 31, false}, {"quoteExpiryDays", -1, false},
                                {"timerHours", 1, true},       {"timerHours", 72, true},
                                {"timerHours", 0, false},      {"timerHours", 73, false}};
  std::int64_t revision = 0;
  for (const auto& c : cases) {
    Json input = settings_input(company, revision);
    input[c.key] = c.value;
    auto r = h.call("notification_settings_update", {{"input", input}});
    if (c.accepted) {
      ASSERT_TRUE(r.ok()) << c.key << " " << c.value << ": " << r.text;
      // Each accepted save moves the revision on and the next one has to send it. A refused save
      // leaves it as it was, so the case that follows would get a conflict if anything had been
      // written.
      revision = r.json["revision"].get<std::int64_t>();
    } else {
      EXPECT_EQ(r.json, validation_error("notificationSettings", windows_sentence)) << c.key << " " << c.value;
    }
  }
  // Six of the twelve cases are accepted, and each adds one.
  EXPECT_EQ(revision, 6);
}

TEST_F(NotificationSettings, ADeletedCompanyIsNotFoundAndGetsNoRow) {
  sql_run(h, "UPDATE companies SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", company);
  EXPECT_EQ(h.call("notification_settings_get", {{"companyId", company}}).json, not_found_error());
  EXPECT_EQ(h.call("notification_settings_update", {{"input", settings_input(company, 0)}}).json, not_found_error());
  // The update was refused before it stored anything.
  EXPECT_EQ(count_rows(h, "company_notification_settings"), 0);
}

TEST_F(NotificationSettings, PermissionAndTestFollowTheNotificationService) {
  EXPECT_EQ(h.call("notification_permission_request").json, "granted");
  auto test = h.call("notification_test");
  ASSERT_TRUE(test.ok()) << test.text;
  // Success is a plain null; the post itself is the result to look at.
  EXPECT_TRUE(test.json.is_null());
  EXPECT_EQ(notifier.take(),
            (std::vector<FakeNotifier::Post>{{"Tallowen notifications are ready",
                                              "Desktop reminders will appear here when an enabled event needs "
                                              "your attention."}}))
      << "posted although the company's notifications are off";
  // The test notification is not recorded, so it takes no event key.
  EXPECT_EQ(count_rows(h, "notification_history"), 0);

  // No notification service: the test says so, and nothing is posted.
  notifier.set_available(false);
  // The state is asked of the service at each call and is not stored: both answers change as soon
  // as the service is gone.
  EXPECT_EQ(h.call("notification_permission_request").json, "unsupported");
  EXPECT_EQ(h.call("notification_settings_get", {{"companyId", company}}).json["permissionState"], "unsupported");
  EXPECT_EQ(h.call("notification_test").json,
            plain_error("unsupported_platform", "This operation is not supported on the current platform."));
  EXPECT_TRUE(notifier.posts().empty());
}

}  // namespace
}  // namespace tallowen::testing::reminders
