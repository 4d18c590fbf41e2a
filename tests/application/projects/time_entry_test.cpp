// time_entry_add, timer_start, timer_stop and time_entry_list: duration and
// timestamp rules with the written end at the start's offset, the targets an
// entry may name, the one running timer per company (also under concurrent
// starts), stopping, the order of the lists by instant across both stored
// forms, and answers read by id however many newer entries exist.

#include <latch>
#include <thread>

#include "application/projects/project_test_support.hpp"

namespace tallowen::testing::projects {
namespace {

// Gives each test one active project of the fixture's company, besides the helper that reduces a
// list answer to its ids.
class TimeEntries : public ProjectsTest {
 protected:
  void SetUp() override {
    ProjectsTest::SetUp();
    // Has to follow the base SetUp, since the project is saved under the company made there.
    project = new_project()["id"].get<std::string>();
  }

  // Takes the complete arguments, so a test can leave projectId out, set it to null or name
  // another company. The ids keep the order of the answer, which the ordering tests rely on.
  std::vector<std::string> listed_ids(const Json& args) {
    auto r = h.call("time_entry_list", args);
    EXPECT_TRUE(r.ok()) << r.text;
    std::vector<std::string> ids;
    for (const auto& e : r.json) ids.push_back(e["id"].get<std::string>());
    return ids;
  }

  std::string project;
};

TEST_F(TimeEntries, DurationRules) {
  // Both limits are tried from either side. One year is 365 * 86400 = 31,536,000 seconds, which is
  // accepted, and one second more is refused, just as 1 is accepted and 0 is not.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "duration: Enter a duration between one second and one year."},
      {-5, "duration: Enter a duration between one second and one year."},
      {31'536'001, "duration: Enter a duration between one second and one year."},
      {1, "ok"},
      {31'536'000, "ok"},
  };
  for (const auto& [seconds, expected] : cases)
    EXPECT_EQ(outcome(add_time(manual_input(project, "2026-03-02T09:00:00Z", seconds))), expected) << seconds;
  // Two of the five cases are accepted, so two rows show that a refused duration writes nothing.
  EXPECT_EQ(count_rows(h, "time_entries"), 2);
}

TEST_F(TimeEntries, StartIsKeptAsSentAndTheEndIsWrittenAtItsOffset) {
  struct Case {
    std::string started_at;
    std::int64_t seconds;
    std::string ended_at;
  };
  // The end is the start plus the seconds on the start's own clock: 09:15 plus 5400 seconds is
  // 10:45 at +08:00. Z, z and -00:00 are all written as +00:00. A zero fraction is dropped, .5
  // becomes .500, six and nine digits are kept, and a tenth digit is cut. Further cases carry over
  // a year's end and into 29 February.
  const std::vector<Case> cases = {
      {"2026-03-02T09:15:00+08:00", 5400, "2026-03-02T10:45:00+08:00"},
      {"2026-03-02T09:15:00.000Z", 60, "2026-03-02T09:16:00+00:00"},
      {"2026-03-02T09:15:00z", 60, "2026-03-02T09:16:00+00:00"},
      {"2026-03-02T09:15:00-00:00", 60, "2026-03-02T09:16:00+00:00"},
      {"2026-03-02T09:15:00.5Z", 1, "2026-03-02T09:15:01.500+00:00"},
      {"2026-03-02T09:15:00.000001-05:30", 1, "2026-03-02T09:15:01.000001-05:30"},
      {"2026-03-02T09:15:00.123456789+01:00", 1, "2026-03-02T09:15:01.123456789+01:00"},
      {"2026-03-02T09:15:00.1234567891+01:00", 1, "2026-03-02T09:15:01.123456789+01:00"},
      {"2026-12-31T23:30:00-03:00", 3600, "2027-01-01T00:30:00-03:00"},
      {"2024-02-28T23:00:00+14:00", 7200, "2024-02-29T01:00:00+14:00"},
      {"2026-03-02T09:15:00-12:45", 86400, "2026-03-03T09:15:00-12:45"},
      {"2999-06-01T10:00:00.25+08:00", 60, "2999-06-01T10:01:00.250+08:00"},
      {"1900-01-01T00:00:00Z", 60, "1900-01-01T00:01:00+00:00"},
  };
  for (const auto& c : cases) {
    auto r = add_time(manual_input(project, c.started_at, c.seconds));
    ASSERT_TRUE(r.ok()) << c.started_at << ": " << r.text;
    // The start comes back letter for letter, even where the end is normalised, as with a
    // lower-case z or ten digits of fraction.
    EXPECT_EQ(r.json["startedAt"], c.started_at);
    EXPECT_EQ(r.json["endedAt"], c.ended_at) << c.started_at;
    EXPECT_EQ(r.json["durationSeconds"], c.seconds);
    // The database reads both ends as the same span.
    EXPECT_EQ(sql_value<std::int64_t>(h,
                                      "SELECT CAST(ROUND((julianday(ended_at) - julianday(started_at)) * 86400) AS "
                                      "INTEGER) FROM time_entries WHERE id = ?",
                                      r.json["id"].get<std::string>()),
              c.seconds)
        << c.started_at;
  }
}

TEST_F(TimeEntries, TextsThatAreNoOffsetDateTimeAreRefused) {
  const std::vector<std::string> refused = {
      "2026-03-02T09:15:00",          // no offset
      "2026-03-02",                   // a bare date
      "2026-03-02 09:15:00Z",         // a blank for the T
      "2026-03-02t09:15:00Z",         // a lower-case t, which the database cannot read
      "2026-02-29T09:00:00Z",         // no such day
      "2026-13-01T09:00:00Z",         // no such month
      "2026-03-02T24:00:00Z",         // no such hour
      "2026-03-02T09:60:00Z",         // no such minute
      "2026-03-02T09:15:60Z",         // a leap second
      "2026-03-02T09:15:00+15:00",    // beyond the offsets in use
      "2026-03-02T09:15:00+08:60",    // no such minute of offset
      "2026-03-02T09:15:00+0800",     // an offset without its colon
      "2026-3-2T09:15:00Z",           // short fields
      "2026-03-02T09:15:00.Z",        // a point without digits
      " 2026-03-02T09:15:00Z",        // a leading blank
      "2026-03-02T09:15:00Z ",        // a trailing blank
      "9999-12-31T23:00:00Z",         // its end would fall after the year 9999
      "",
  };
  // The 7200 seconds matter for the case in 9999: 23:00 plus two hours falls in the year 10000.
  // That text gets the timestamp message although its year is also past 2999. In the second group
  // the year of the start as written decides: 3000-01-01T00:30:00+08:00 is still 2999 in UTC, yet
  // it is refused.
  for (const auto& text : refused)
    EXPECT_EQ(outcome(add_time(manual_input(project, text, 7200))), "startedAt: Use a valid timestamp.") << text;
  // A start on a day in a year a person would not mean, read on its own clock.
  for (const char* text : {"1899-03-02T09:15:00+08:00", "3000-01-01T00:30:00+08:00", "0055-03-02T09:15:00Z",
                           "0001-01-01T00:00:00Z", "1899-12-31T23:59:59Z"})
    EXPECT_EQ(outcome(add_time(manual_input(project, text, 7200))), "startedAt: Use a date between 1900 and 2999.")
        << text;
  // Refused starts of both groups must leave no row behind.
  EXPECT_EQ(count_rows(h, "time_entries"), 0);
}

TEST_F(TimeEntries, TargetsAndNotes) {
  const std::string paused = new_project("Paused", "paused")["id"].get<std::string>();
  const std::string other = new_project("Other")["id"].get<std::string>();
  const auto archived_project = new_project("Archived");
  ASSERT_TRUE(set_archived(archived_project, true).ok());
  const std::string archived = archived_project["id"].get<std::string>();
  // The task is completed and belongs to the project "Other". It serves two cases: with the
  // fixture's project it is a foreign task and refused, with its own project it is accepted
  // although completed.
  const auto task =
      h.call("project_task_save",
             {{"input", {{"companyId", company}, {"projectId", other}, {"name", "Theirs"}, {"status", "completed"}}}});
  ASSERT_TRUE(task.ok()) << task.text;
  const std::string foreign_task = task.json["id"].get<std::string>();
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));

  // changes is laid over an otherwise valid input, so the outcome comes from that one difference.
  // manual and timer are apart because the two commands do not agree everywhere: a paused project
  // still takes a manual entry but no timer.
  struct Case {
    const char* what;
    Json changes;
    std::string manual;
    std::string timer;
  };
  const std::vector<Case> cases = {
      {"paused project", {{"projectId", paused}}, "ok", "not_found"},
      {"archived project", {{"projectId", archived}}, "not_found", "not_found"},
      {"unknown project", {{"projectId", "no-such-project"}}, "not_found", "not_found"},
      {"another company", {{"companyId", other_company}}, "not_found", "not_found"},
      {"task of another project", {{"taskId", foreign_task}}, "not_found", "not_found"},
      {"notes over 500", {{"notes", std::string(501, 'n')}}, "notes: " + length_sentence(500),
       "notes: " + length_sentence(500)},
      {"completed task of the project", {{"projectId", other}, {"taskId", foreign_task}}, "ok", "ok"},
  };
  for (const auto& c : cases) {
    Json manual = manual_input(project, "2026-03-02T09:00:00Z", 60);
    // update replaces the keys that are present and adds those that are not, such as taskId or
    // notes.
    manual.update(c.changes);
    EXPECT_EQ(outcome(add_time(manual)), c.manual) << c.what;
    // A timer input has neither a start nor a duration, so it is built separately before the same
    // changes are applied.
    Json timer = {{"companyId", company}, {"projectId", project}, {"isBillable", true}};
    timer.update(c.changes);
    auto started = h.call("timer_start", {{"input", timer}});
    EXPECT_EQ(outcome(started), c.timer) << c.what;
    // A timer left running would make later starts answer "conflict" and hide the outcome their
    // case is about.
    if (started.ok()) {
      ASSERT_TRUE(stop_timer(started.json["id"].get<std::string>()).ok());
    }
  }

  Json with_notes = manual_input(project, "2026-03-02T09:00:00Z", 60);
  // Blanks around the notes are trimmed. Notes made of blanks alone end up as null and not as an
  // empty text, as the second save with the same input shows.
  with_notes["notes"] = "  Call with client  ";
  with_notes["isBillable"] = false;
  auto r = add_time(with_notes);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["notes"], "Call with client");
  EXPECT_EQ(r.json["isBillable"], false);
  with_notes["notes"] = "   ";
  EXPECT_EQ(add_time(with_notes).json["notes"], nullptr);
}

TEST_F(TimeEntries, OneTimerRunsPerCompanyAndStopsOnce) {
  const std::string second_project = new_project("Second")["id"].get<std::string>();
  const auto started = start_timer(project);
  ASSERT_TRUE(started.ok()) << started.text;
  // Compares the full list of names, so a key that is added or lost fails here.
  EXPECT_EQ(keys_of(started.json),
            (std::vector<std::string>{"id", "projectId", "projectName", "taskId", "taskName", "startedAt", "endedAt",
                                      "durationSeconds", "notes", "isBillable", "invoiceId", "revision"}));
  // A running entry is recognised by these nulls: it has neither an end nor a duration until it is
  // stopped.
  EXPECT_EQ(started.json["endedAt"], nullptr);
  EXPECT_EQ(started.json["durationSeconds"], nullptr);
  EXPECT_EQ(started.json["projectName"], "Website rebuild");
  EXPECT_EQ(started.json["revision"], 1);

  // The second start is refused for the same project and for another one alike, because the limit
  // holds for the company and not for the project.
  EXPECT_EQ(outcome(start_timer(project)), "conflict");
  EXPECT_EQ(outcome(start_timer(second_project)), "conflict");
  // Another company's timer is its own.
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));
  // The input is written out because project_input() fills in the fixture's company.
  const auto elsewhere = saved({{"companyId", other_company}, {"name", "Elsewhere"}, {"status", "active"}});
  EXPECT_EQ(outcome(start_timer(elsewhere["id"].get<std::string>(), other_company)), "ok");
  // A manual entry neither needs nor disturbs the timer.
  EXPECT_EQ(outcome(add_time(manual_input(project, "2026-03-02T09:00:00Z", 60))), "ok");

  const std::string id = started.json["id"].get<std::string>();
  // The entry must belong to the company that is named. The other company has a running timer of
  // its own here, and the stop is still refused for an id that is not its own.
  EXPECT_EQ(outcome(h.call("timer_stop", {{"companyId", other_company}, {"entryId", id}})), "conflict");
  const auto stopped = stop_timer(id);
  ASSERT_TRUE(stopped.ok()) << stopped.text;
  // At least 1, even though start and stop may well fall into the same second.
  EXPECT_GE(stopped.json["durationSeconds"].get<std::int64_t>(), 1);
  // Stopping raises the revision from 1 to 2 and leaves the start untouched.
  EXPECT_EQ(stopped.json["revision"], 2);
  EXPECT_EQ(stopped.json["startedAt"], started.json["startedAt"]);
  EXPECT_NE(stopped.json["endedAt"], nullptr);

  // An entry that is already stopped and an id that does not exist give the same answer.
  EXPECT_EQ(outcome(stop_timer(id)), "conflict");
  EXPECT_EQ(outcome(stop_timer("no-such-entry")), "conflict");
  // Read from the table, since the refused second stop answers no entry whose duration could be
  // compared.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT duration_seconds FROM time_entries WHERE id = ?", id),
            stopped.json["durationSeconds"].get<std::int64_t>())
      << "the second stop changed the first one's duration";
  // Stopping frees the place: the project refused above can now start its timer.
  EXPECT_EQ(outcome(start_timer(second_project)), "ok");
}

TEST_F(TimeEntries, AStoppedTimerCountsTheSecondsBetweenItsDatabaseTimes) {
  const auto started = start_timer(project);
  ASSERT_TRUE(started.ok()) << started.text;
  const std::string id = started.json["id"].get<std::string>();
  // Moves the start back by the database's own clock, so a long run is tested without waiting for
  // it.
  sql_run(h, "UPDATE time_entries SET started_at = datetime('now', '-90 seconds') WHERE id = ?", id);
  const auto stopped = stop_timer(id);
  ASSERT_TRUE(stopped.ok()) << stopped.text;
  const std::int64_t counted = stopped.json["durationSeconds"].get<std::int64_t>();
  // The expected value comes from the two stored times themselves, so the check holds however long
  // the machine took.
  EXPECT_EQ(counted, sql_value<std::int64_t>(h,
                                             "SELECT strftime('%s', ended_at) - strftime('%s', started_at) FROM "
                                             "time_entries WHERE id = ?",
                                             id));
  // 90 seconds, plus whatever a loaded machine took between the two statements.
  EXPECT_GE(counted, 90);
  // The upper limit leaves ten seconds for a slow run, and would still catch a difference that is
  // off by minutes or hours.
  EXPECT_LE(counted, 100);

  // A timer stopped in the second it started (here: a start that the clock
  // has not reached yet) counts the minimum of one second.
  const auto quick = start_timer(project);
  ASSERT_TRUE(quick.ok()) << quick.text;
  // With a start three seconds ahead the plain difference is negative, and it must still be
  // answered as 1.
  sql_run(h, "UPDATE time_entries SET started_at = datetime('now', '+3 seconds') WHERE id = ?",
          quick.json["id"].get<std::string>());
  EXPECT_EQ(stop_timer(quick.json["id"].get<std::string>()).json["durationSeconds"], 1);
}

TEST_F(TimeEntries, ConcurrentStartsLeaveOneTimerAndAnswerTheOtherWithTheConflict) {
  const std::string second_project = new_project("Second")["id"].get<std::string>();
  // A race shows in some schedules and not in others, so the pair of starts is repeated.
  for (int round = 0; round < 20; ++round) {
    // Holds each thread until both have arrived, so that the two starts overlap as closely as
    // possible. A new latch is needed in each round because a latch cannot be reset.
    std::latch ready(2);
    Reply replies[2];
    std::thread threads[2];
    const std::string targets[2] = {project, second_project};
    for (int i = 0; i < 2; ++i) {
      // i is captured by value because the loop changes it while the thread may already be
      // running. Each thread writes its own slot of replies, so the array needs no lock.
      threads[i] = std::thread([&, i] {
        ready.arrive_and_wait();
        replies[i] = start_timer(targets[i]);
      });
    }
    // Both joins come before any reply is read and before any ASSERT. An early return with a
    // thread still joinable would end the program through std::terminate.
    for (auto& t : threads) t.join();
    std::vector<std::string> outcomes = {outcome(replies[0]), outcome(replies[1])};
    // Either thread may win, so the outcomes are sorted before they are compared with the expected
    // pair.
    std::sort(outcomes.begin(), outcomes.end());
    ASSERT_EQ(outcomes, (std::vector<std::string>{"conflict", "ok"})) << "round " << round;
    const Reply& winner = replies[0].ok() ? replies[0] : replies[1];
    // The winner is stopped so that the next round starts without a running timer. Otherwise both
    // of its starts would be refused.
    ASSERT_TRUE(stop_timer(winner.json["id"].get<std::string>()).ok());
  }
  // One row per round, so a refused start left nothing in the table.
  EXPECT_EQ(count_rows(h, "time_entries"), 20);
}

TEST_F(TimeEntries, ListsOrderByTheInstantWhicheverFormTheStartIsStoredIn) {
  const std::string second_project = new_project("Second")["id"].get<std::string>();
  // Timer rows in UTC without a zone beside manual rows with offsets; their
  // texts sort otherwise than their instants.
  insert_entry("b-manual-0000z", project, "2026-03-02T08:00:00+08:00", 60);
  // The digits in each id give the start in UTC, and the letters differ from the order by time, so
  // sorting by id would fail as well.
  insert_entry("a-timer-0100z", project, "2026-03-02 01:00:00", 60);
  insert_entry("c-manual-0230z", second_project, "2026-03-02T02:30:00Z", 60);
  // 21:45 at -05:00 is 02:45 UTC on the next day. As text it would be the oldest of all because of
  // its date, while by instant it ranks third from the top.
  insert_entry("d-manual-0245z", project, "2026-03-01T21:45:00-05:00", 60);
  insert_entry("f-manual-0800z", second_project, "2026-03-02T08:00:00.5+00:00", 60);
  // The newest instant of the six. As text it would come before each start on that day written
  // with a T, because a blank sorts below the letter.
  insert_entry("e-timer-1700z", project, "2026-03-02 17:00:00", 60);

  EXPECT_EQ(listed_ids({{"companyId", company}}),
            (std::vector<std::string>{"e-timer-1700z", "f-manual-0800z", "d-manual-0245z", "c-manual-0230z",
                                      "a-timer-0100z", "b-manual-0000z"}));
  EXPECT_EQ(listed_ids({{"companyId", company}, {"projectId", project}}),
            (std::vector<std::string>{"e-timer-1700z", "d-manual-0245z", "a-timer-0100z", "b-manual-0000z"}));
  // A projectId of null means the same as leaving it out: all six entries of the company.
  EXPECT_EQ(listed_ids({{"companyId", company}, {"projectId", nullptr}}).size(), 6u);
  // An unknown company gets an empty list and not an error, since listed_ids() expects a
  // successful answer.
  EXPECT_TRUE(listed_ids({{"companyId", "no-such-company"}}).empty());
}

TEST_F(TimeEntries, ListsKeepTheNewest200AndShowArchivedProjects) {
  // The starts are one minute apart, from 00:00 for entry-1000 to 03:24 for entry-1204, so the
  // order is beyond doubt. The formatted text has 25 characters and fits the buffer.
  for (int i = 0; i < 205; ++i) {
    char start[32];
    std::snprintf(start, sizeof start, "2026-03-02T%02d:%02d:00+08:00", i / 60, i % 60);
    insert_entry("entry-" + std::to_string(1000 + i), project, start, 60);
  }
  // The fixture's project is the company's only one, so it is the first in the active list.
  // Archiving it must not hide its entries.
  ASSERT_TRUE(set_archived(list_projects(false).json[0], true).ok());
  const auto ids = listed_ids({{"companyId", company}});
  ASSERT_EQ(ids.size(), 200u);
  // Newest first and cut at 200: of 1000 to 1204, the five oldest, 1000 to 1004, drop out, which
  // makes 1005 the last.
  EXPECT_EQ(ids.front(), "entry-1204");
  EXPECT_EQ(ids.back(), "entry-1005");
}

TEST_F(TimeEntries, WritersAnswerTheirEntryBehindTwoHundredNewerOnes) {
  // These rows of 2099 fill the list's limit of 200, so neither the entry of 2020 nor a timer
  // started today would appear in it. An answer looked up in the list would miss the entry just
  // written.
  for (int i = 0; i < 200; ++i) insert_entry("later-" + std::to_string(i), project, "2099-01-01 00:00:00", 60);

  auto added = add_time(manual_input(project, "2020-01-01T09:00:00+08:00", 60));
  ASSERT_TRUE(added.ok()) << added.text;
  EXPECT_EQ(added.json["startedAt"], "2020-01-01T09:00:00+08:00");

  auto started = start_timer(project);
  ASSERT_TRUE(started.ok()) << started.text;
  auto stopped = stop_timer(started.json["id"].get<std::string>());
  ASSERT_TRUE(stopped.ok()) << stopped.text;
  // The stop has to answer the very entry it closed, although 200 others are newer.
  EXPECT_EQ(stopped.json["id"], started.json["id"]);
}

}  // namespace
}  // namespace tallowen::testing::projects
