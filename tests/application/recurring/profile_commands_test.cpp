// Recurring profiles: save (checks, the stored template, the schedule of a
// profile that has run), list, archive and restore.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "application/recurring/recurring_test_support.hpp"
#include "support/intruding_writer.hpp"

namespace tallowen::testing::recurring {
namespace {

using RecurringProfiles = RecurringTest;

// Saves one profile and checks the whole answer, then compares it with the list, so that the two
// commands cannot drift apart in what they say of a profile.
TEST_F(RecurringProfiles, ANewProfileIsAnsweredAsStored) {
  Json input = profile_input("2023-06-30");
  // The spaces around the name are cut off before it is stored, as the answer shows.
  input["name"] = "  Monthly retainer  ";
  input["endDate"] = nullptr;
  input["template"]["terms"] = "Net 14";
  const OJson saved = saved_profile(input);

  EXPECT_EQ(keys_of(saved), (std::vector<std::string>{"id", "customerId", "customerName", "name", "frequency",
                                                      "intervalValue", "startDate", "endDate", "nextRunDate",
                                                      "lastRunDate", "status", "autoIssue", "revision",
                                                      "templateJson", "runCount", "updatedAt", "isArchived"}));
  EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(saved["customerId"], customer);
  EXPECT_EQ(saved["customerName"], "Bright Buyer");
  EXPECT_EQ(saved["name"], "Monthly retainer");
  EXPECT_EQ(saved["intervalValue"], 1);
  EXPECT_EQ(saved["startDate"], "2023-06-30");
  EXPECT_EQ(saved["endDate"], nullptr);
  EXPECT_EQ(saved["nextRunDate"], "2023-06-30") << "a past start is still the first occurrence";
  EXPECT_EQ(saved["lastRunDate"], nullptr);
  EXPECT_EQ(saved["status"], "active");
  EXPECT_EQ(saved["autoIssue"], false);
  EXPECT_EQ(saved["revision"], 1);
  EXPECT_EQ(saved["runCount"], 0);
  EXPECT_EQ(saved["isArchived"], false);
  // Compared as text, so the order of the keys is fixed as well. Fields without a value are stored
  // as null and not left out, and the terms set above appear in their place.
  EXPECT_EQ(saved["templateJson"],
            "{\"currencyCode\":\"MYR\",\"dueDays\":14,\"customerReference\":null,\"customerNotes\":null,"
            "\"internalNotes\":null,\"terms\":\"Net 14\",\"lines\":[{\"id\":null,\"itemId\":null,"
            "\"description\":\"Retainer\",\"subDescription\":null,\"unit\":null,\"quantityScaled\":1000,"
            "\"quantityScale\":1000,\"unitPriceMinor\":50000,\"discountBasisPoints\":0,\"taxId\":null}]}");

  const OJson listed = list_profiles();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], saved);
}

TEST_F(RecurringProfiles, SaveChecksItsInputInOrder) {
  // One change to an input that is otherwise accepted, with the outcome it must give: "ok", an
  // error code such as not_found, a field with its sentence, or "rejected" for an input that
  // cannot be read at all.
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string outcome;
  };
  // A wrong due-day offset and an empty list of lines give this one sentence, so the message does
  // not tell which of them was wrong.
  const std::string bad_template = "template: Add at least one line and a valid due-day offset.";
  const std::string bad_interval = "intervalValue: Interval must be between 1 and 365.";
  // Limits are tried on both sides: a name of 160 characters passes and 161 fails, an offset of
  // 3650 days passes and 3651 fails. Where two fields are wrong, as in "frequency before
  // interval", the one checked first gives the answer, so changing the order of the checks changes
  // the outcomes here.
  const std::vector<Case> cases = {
      {"blank company", [](Json& i) { i["companyId"] = "  "; }, "companyId: " + required_sentence},
      {"long company", [](Json& i) { i["companyId"] = std::string(65, 'c'); }, "companyId: " + length_sentence(64)},
      {"blank name", [](Json& i) { i["name"] = " "; }, "name: " + required_sentence},
      {"long name", [](Json& i) { i["name"] = std::string(161, 'n'); }, "name: " + length_sentence(160)},
      {"name of 160", [](Json& i) { i["name"] = std::string(160, 'n'); }, "ok"},
      {"bad start", [](Json& i) { i["startDate"] = "2024-02-30"; }, "startDate: Use a valid ISO date."},
      {"bad end", [](Json& i) { i["endDate"] = "2024-13-01"; }, "endDate: Use a valid ISO date."},
      {"start in 1824", [](Json& i) { i["startDate"] = "1824-01-15"; }, "startDate: Use a date between 1900 and 2999."},
      {"end in 3024", [](Json& i) { i["endDate"] = "3024-01-15"; }, "endDate: Use a date between 1900 and 2999."},
      {"end before start", [](Json& i) { i["endDate"] = "2024-01-14"; },
       "endDate: End date must not be before the start date."},
      {"end on start", [](Json& i) { i["endDate"] = "2024-01-15"; }, "ok"},
      {"frequency", [](Json& i) { i["frequency"] = "daily"; }, "frequency: Choose a valid recurring frequency."},
      {"interval 0", [](Json& i) { i["intervalValue"] = 0; }, bad_interval},
      {"interval 366", [](Json& i) { i["intervalValue"] = 366; }, bad_interval},
      {"interval -1", [](Json& i) { i["intervalValue"] = -1; }, bad_interval},
      {"interval 365", [](Json& i) { i["intervalValue"] = 365; }, "ok"},
      {"status", [](Json& i) { i["status"] = "archived"; }, "status: Choose a valid recurring status."},
      {"due days 3651", [](Json& i) { i["template"]["dueDays"] = 3651; }, bad_template},
      {"due days -1", [](Json& i) { i["template"]["dueDays"] = -1; }, bad_template},
      {"due days 0", [](Json& i) { i["template"]["dueDays"] = 0; }, "ok"},
      {"due days 3650", [](Json& i) { i["template"]["dueDays"] = 3650; }, "ok"},
      {"no lines", [](Json& i) { i["template"]["lines"] = Json::array(); }, bad_template},
      {"two-letter currency", [](Json& i) { i["template"]["currencyCode"] = "MY"; },
       "currencyCode: Use a three-letter currency code."},
      {"lower-case currency", [](Json& i) { i["template"]["currencyCode"] = "usd"; }, "ok"},
      {"frequency before interval", [](Json& i) { i["frequency"] = "x"; i["intervalValue"] = 0; },
       "frequency: Choose a valid recurring frequency."},
      {"unknown customer", [](Json& i) { i["customerId"] = "nobody"; }, "not_found"},
      {"input without autoIssue", [](Json& i) { i.erase("autoIssue"); }, "rejected"},
      {"interval as text", [](Json& i) { i["intervalValue"] = "1"; }, "rejected"},
      {"template without lines", [](Json& i) { i["template"].erase("lines"); }, "rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh input, so no change carries over to the next one.
    Json input = profile_input();
    c.change(input);
    auto r = save_profile(input);
    // A missing field or a text in place of a number stops the command before any field check.
    // There is no field sentence to compare then, only a message that names the input.
    if (c.outcome == "rejected") {
      EXPECT_TRUE(r.rejected()) << r.text;
      EXPECT_NE(r.text.find("input"), std::string::npos) << r.text;
    } else {
      EXPECT_EQ(outcome_of(r), c.outcome);
    }
  }
  // The accepted ones are the name of 160, the end on the start, the interval of 365, the offsets
  // of 0 and 3650, and the lower-case currency. A refused case that still left a row would raise
  // the count.
  EXPECT_EQ(count_rows(h, "recurring_profiles"), 6) << "only the accepted cases were stored";
}

TEST_F(RecurringProfiles, TheCustomerMustBeALiveCustomerOfTheCompany) {
  // Three customers that exist as rows but cannot be used: one archived, one marked as deleted and
  // one of another company. All three get the same not_found as an unknown id.
  const std::string archived = add_customer("Archived Buyer");
  sql_run(h, "UPDATE customers SET is_archived = 1 WHERE id = ?", archived);
  const std::string deleted = add_customer("Deleted Buyer");
  sql_run(h, "UPDATE customers SET deleted_at = 'now' WHERE id = ?", deleted);
  const std::string other_company = create_company(h, company_input("Other Co"));
  const std::string foreign = add_customer("Foreign Buyer", other_company);
  for (const auto& id : {archived, deleted, foreign}) {
    SCOPED_TRACE(id);
    Json input = profile_input();
    input["customerId"] = id;
    EXPECT_EQ(outcome_of(save_profile(input)), "not_found");
  }
  EXPECT_EQ(count_rows(h, "recurring_profiles"), 0);
}

TEST_F(RecurringProfiles, AnUpdateNamesItsRevision) {
  const OJson first = saved_profile(profile_input());
  Json change = profile_input("2024-03-01");
  change["id"] = first["id"];
  // An update is recognised by its id and revision together, and the revision must be the stored
  // one.
  change["revision"] = first["revision"];
  change["name"] = "Quarterly retainer";
  change["frequency"] = "quarterly";
  change["autoIssue"] = true;
  change["endDate"] = "2025-12-31";
  const OJson updated = saved_profile(change);
  EXPECT_EQ(updated["id"], first["id"]);
  EXPECT_EQ(updated["revision"], 2);
  EXPECT_EQ(updated["name"], "Quarterly retainer");
  EXPECT_EQ(updated["frequency"], "quarterly");
  EXPECT_EQ(updated["autoIssue"], true);
  EXPECT_EQ(updated["endDate"], "2025-12-31");
  EXPECT_EQ(updated["nextRunDate"], "2024-03-01") << "a profile that never ran starts at its start date";

  // The first update raised the stored revision to 2, while this input still carries 1.
  EXPECT_EQ(outcome_of(save_profile(change)), "conflict") << "the revision is stale";
  Json unknown = change;
  // An update for an id that does not exist is refused as a conflict; it neither creates the
  // profile nor answers not_found.
  unknown["id"] = "no-such-profile";
  unknown["revision"] = 2;
  EXPECT_EQ(outcome_of(save_profile(unknown)), "conflict");
  Json other_company = change;
  // The revision is the current one and the customer belongs to the named company, so the company
  // itself is the only thing that does not match.
  other_company["revision"] = 2;
  other_company["companyId"] = create_company(h, company_input("Other Co"));
  other_company["customerId"] = add_customer("Their Buyer", other_company["companyId"]);
  EXPECT_EQ(outcome_of(save_profile(other_company)), "conflict");

  // Without a revision the save is taken as a new profile under the given id, and that id is in
  // use already.
  Json taken = profile_input();
  taken["id"] = first["id"];
  EXPECT_EQ(outcome_of(save_profile(taken)), "conflict") << "an id without a revision that is already used";
  // After four refused saves the stored profile must still equal the answer of the one that was
  // accepted.
  EXPECT_EQ(list_profiles()[0], updated);
}

TEST_F(RecurringProfiles, AProfileThatHasRunKeepsItsPlaceUnderANewSchedule) {
  const OJson first = saved_profile(profile_input("2024-01-31"));
  const std::string id = first["id"];
  // Puts the profile in the state of one that has run, without generating anything. The last run
  // date is the one the new schedules must count from.
  sql_run(h, "UPDATE recurring_profiles SET last_run_date = '2024-03-31', next_run_date = '2024-04-30' WHERE id = ?",
          id);
  struct Case {
    const char* frequency;
    int interval;
    // Counted from the last run on 31 March: a month gives 30 April since April has no 31st, two
    // weeks give 14 April, a year gives 31 March 2025, and a quarter gives 30 June.
    const char* next;
  };
  std::int64_t revision = 1;
  for (const Case& c : std::vector<Case>{{"monthly", 1, "2024-04-30"}, {"weekly", 2, "2024-04-14"},
                                         {"yearly", 1, "2025-03-31"}, {"quarterly", 1, "2024-06-30"}}) {
    SCOPED_TRACE(c.frequency);
    // The new start date is stored but has no say in the next run date once the profile has run;
    // otherwise each case would answer a date in 2030.
    Json change = profile_input("2030-01-01");
    change["id"] = id;
    change["revision"] = revision;
    change["frequency"] = c.frequency;
    change["intervalValue"] = c.interval;
    const OJson saved = saved_profile(change);
    EXPECT_EQ(saved["nextRunDate"], c.next);
    EXPECT_EQ(saved["lastRunDate"], "2024-03-31");
    EXPECT_EQ(saved["startDate"], "2030-01-01");
    // Each save raises the revision, so the next case must send the one just answered or be
    // refused as a conflict.
    revision = saved["revision"];
  }

  // One month after this date falls in the year 10000, which no longer fits a date with a
  // four-digit year, so the save is refused and nothing is changed.
  sql_run(h, "UPDATE recurring_profiles SET last_run_date = '9999-12-15' WHERE id = ?", id);
  Json change = profile_input();
  change["id"] = id;
  change["revision"] = revision;
  EXPECT_EQ(outcome_of(save_profile(change)),
            "schedule: The recurring schedule is outside the supported date range.");
  // The same input is sent again: the refused save did not raise the revision, so it still
  // matches. This time the stored last run date cannot be read, and the error names "date", not a
  // field of the input.
  sql_run(h, "UPDATE recurring_profiles SET last_run_date = 'yesterday' WHERE id = ?", id);
  EXPECT_EQ(outcome_of(save_profile(change)), "date: Use a valid date.");
}

TEST_F(RecurringProfiles, TheSavedAnswerIsReadInsideTheSavingTransaction) {
  const OJson first = saved_profile(profile_input());
  // The intruder's update would rename the profile and raise its revision. Had it come between the
  // save and the reading of the answer, the answer would show "Intruder" and revision 3 in place
  // of "Mine" and 2.
  IntrudingWriter intruder(h.pool(), "SELECT rp.id, rp.customer_id",
                           "UPDATE recurring_profiles SET name = 'Intruder', revision = revision + 1 WHERE id = ?",
                           first["id"].get<std::string>());
  Json change = profile_input();
  change["id"] = first["id"];
  change["revision"] = first["revision"];
  change["name"] = "Mine";
  // Armed only now, after the first save, so that the one attempt counted below belongs to the
  // save under test.
  intruder.arm();
  auto r = save_profile(change);
  ASSERT_TRUE(r.ok()) << r.text;
  // Shows that the intruder did try. Without an attempt, zero intrusions would prove nothing about
  // the lock.
  ASSERT_EQ(intruder.attempts(), 1);
  EXPECT_EQ(intruder.intrusions(), 0) << "the answer was read after the write lock was given up";
  EXPECT_EQ(r.json["name"], "Mine");
  EXPECT_EQ(r.json["revision"], 2);
}

TEST_F(RecurringProfiles, ListsByStatusThenNextRunDate) {
  auto make = [&](const char* name, const char* status, const char* start) {
    Json input = profile_input(start);
    input["name"] = name;
    input["status"] = status;
    return saved_profile(input)["id"].get<std::string>();
  };
  // Made in an order that matches neither the status nor the date, so a list in order of creation
  // would not pass.
  make("completed", "completed", "2024-01-01");
  make("paused late", "paused", "2024-09-01");
  const std::string active_late = make("active late", "active", "2024-08-01");
  make("paused early", "paused", "2024-02-01");
  make("active early", "active", "2024-03-01");
  sql_run(h,
          "INSERT INTO recurring_runs (id, profile_id, scheduled_date, status, error_code, created_at) VALUES "
          "('run-1', ?, '2024-08-01', 'failed', 'generation_failed', 'now'), "
          "('run-2', ?, '2024-09-01', 'failed', 'in_progress', 'now')",
          active_late, active_late);
  const std::string other_company = create_company(h, company_input("Other Co"));
  Json foreign = profile_input();
  foreign["companyId"] = other_company;
  foreign["customerId"] = add_customer("Their Buyer", other_company);
  saved_profile(foreign);

  std::vector<std::string> names;
  for (const auto& p : list_profiles()) names.push_back(p["name"]);
  // Active comes first, then paused, then completed, which is not the alphabetical order of the
  // words. Within a status the earlier next run date comes first. The other company's profile must
  // not appear.
  EXPECT_EQ(names, (std::vector<std::string>{"active early", "active late", "paused early", "paused late",
                                             "completed"}));
  EXPECT_EQ(list_profiles()[1]["runCount"], 2) << "failed runs count too";
  EXPECT_TRUE(list_profiles(true).empty());

  // Without the archived flag the command lists the live profiles, the same five as above.
  auto absent_flag = h.call("recurring_profile_list", {{"companyId", company}});
  ASSERT_TRUE(absent_flag.ok()) << absent_flag.text;
  EXPECT_EQ(absent_flag.json.size(), 5u);
}

TEST_F(RecurringProfiles, ArchiveAndRestoreLeaveTheProfilePaused) {
  const OJson profile = saved_profile(profile_input());
  const std::string id = profile["id"];

  // None of these three refusals may change the profile: the archive below still succeeds with
  // revision 1.
  EXPECT_EQ(outcome_of(archive_action("recurring_profile_restore", id, 1)), "conflict") << "not archived";
  EXPECT_EQ(outcome_of(archive_action("recurring_profile_archive", id, 7)), "conflict") << "stale revision";
  EXPECT_EQ(outcome_of(archive_action("recurring_profile_archive", " ", 1)), "id: " + required_sentence);

  auto archived = archive_action("recurring_profile_archive", id, 1);
  ASSERT_TRUE(archived.ok()) << archived.text;
  EXPECT_EQ(archived.json, nullptr);
  EXPECT_TRUE(list_profiles().empty());
  const OJson in_archive = list_profiles(true);
  ASSERT_EQ(in_archive.size(), 1u);
  EXPECT_EQ(in_archive[0]["isArchived"], true);
  // Archiving also pauses a profile that was active, so it does not start to generate again by
  // being restored.
  EXPECT_EQ(in_archive[0]["status"], "paused");
  EXPECT_EQ(in_archive[0]["revision"], 2);

  Json edit = profile_input();
  edit["id"] = id;
  // This is the current revision, so only the archived state can cause the refusal. The same holds
  // for the second archive.
  edit["revision"] = 2;
  EXPECT_EQ(outcome_of(save_profile(edit)), "conflict") << "an archived profile is not edited";
  EXPECT_EQ(outcome_of(archive_action("recurring_profile_archive", id, 2)), "conflict") << "already archived";

  auto restored = archive_action("recurring_profile_restore", id, 2);
  ASSERT_TRUE(restored.ok()) << restored.text;
  EXPECT_EQ(restored.json, nullptr);
  const OJson live = list_profiles();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0]["isArchived"], false);
  // A restore brings the profile back but not its old status. A paused profile generates nothing,
  // so the dates missed in the archive are not caught up at once.
  EXPECT_EQ(live[0]["status"], "paused");
  // Archive and restore add one revision each, 1 to 2 to 3, and the refused calls in between add
  // none.
  EXPECT_EQ(live[0]["revision"], 3);

  // Only the two actions that succeeded have left an entry for this profile; the first save and
  // the refused calls have none. The inner query sorts by rowid so that the entries are joined in
  // the order they were written.
  EXPECT_EQ(sql_value<std::string>(
                h, "SELECT group_concat(action || ':' || summary, '|') FROM (SELECT action, summary FROM audit_logs "
                   "WHERE entity_type = 'recurring_profile' AND entity_id = ? ORDER BY rowid)",
                id),
            "archived:Recurring profile archived|restored:Recurring profile restored in paused state");
}

}  // namespace
}  // namespace tallowen::testing::recurring
