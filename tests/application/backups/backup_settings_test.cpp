// Backup settings and history commands, the automatic backups with their
// retention, and the automatic backups in the start-up pass.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "application/backups/backups.hpp"
#include "application/bootstrap/maintenance.hpp"
#include "backup_test_support.hpp"
#include "domain/rfc3339.hpp"

namespace tallowen::testing::backups {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// The lookup result is dereferenced unchecked, so the text must name a known frequency, as the
// literals in the tables below do.
tallowen::backups::BackupFrequency frequency_of(const std::string& text) {
  return *fields::enum_from_text<tallowen::backups::BackupFrequency>(text);
}

// 2026-03-01 08:00:00 UTC.
const Clock::time_point t0 = Clock::time_point(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1)) + 8h;

std::string utc(Clock::time_point t) { return rfc3339::format_utc(t); }

// Both texts have the form "field: message". The update test cuts them at the first colon, so a
// new refusal must keep a colon followed by one space.
const std::string frequency_refusal = "frequency: Choose a valid backup frequency.";
const std::string retention_refusal = "retentionCount: Keep between 1 and 90 backups.";

// The update command takes its fields nested under "input", while the get and history commands
// take companyId at the top level.
Json settings_input(const std::string& company, const std::string& frequency, std::int64_t retention) {
  return {{"input", {{"companyId", company}, {"frequency", frequency}, {"retentionCount", retention}}}};
}

// A failed ASSERT leaves only this helper, not the calling test, which then runs on with the
// settings it had before.
void save(CommandHarness& h, const std::string& company, const std::string& frequency, std::int64_t retention) {
  auto r = h.call("backup_settings_update", settings_input(company, frequency, retention));
  ASSERT_TRUE(r.ok()) << r.text;
}

// The caller supplies the time, so tests can step over a day or a week exactly, without waiting or
// depending on the real clock.
Status pass(CommandHarness& h, Clock::time_point now) {
  return tallowen::backups::run_automatic_backups(h.pool(), h.data_dir(), now);
}

// The status of each history row of the company, oldest first, with
// ":file" or ":no file" for a row that holds a path.
std::vector<std::string> history_rows(CommandHarness& h, const std::string& company) {
  std::vector<std::string> out;
  auto r = h.call("backup_history_list", {{"companyId", company}});
  EXPECT_TRUE(r.ok()) << r.text;
  for (const auto& row : r.json) {
    std::string entry = row["status"].get<std::string>();
    // The path is looked up on disk, so a row whose file has vanished shows as ":no file". A row
    // with a null path, such as a failed or trimmed backup, shows its bare status.
    if (!row["filePath"].is_null()) entry += fs::exists(row["filePath"].get<std::string>()) ? ":file" : ":no file";
    // The command answers newest first, so putting each row at the front turns the list round:
    // "created" then "failed" becomes "failed", "created".
    out.insert(out.begin(), entry);
  }
  return out;
}

// Lists everything in the folder, whatever its name, and sorts it because directory iteration has
// no fixed order. A folder not yet made gives an empty list, but a plain file at that path would
// make the iterator throw.
std::vector<std::string> backup_files(CommandHarness& h) {
  std::vector<std::string> out;
  if (!fs::exists(h.data_dir() / "backups")) return out;
  for (const auto& e : fs::directory_iterator(h.data_dir() / "backups")) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

OJson settings_of(CommandHarness& h, const std::string& company) {
  auto r = h.call("backup_settings_get", {{"companyId", company}});
  return must_succeed(r);
}

// GoogleTest builds a new fixture for each test, so no settings or history carry over between
// them. The tests that loop over cases needing an empty database use plain TEST and make a harness
// per case.
class BackupSettingsTest : public ::testing::Test {
 protected:
  CommandHarness h_;
};

TEST_F(BackupSettingsTest, ACompanyWithoutSettingsHasTheDefaults) {
  const auto company = create_company(h_);
  // Reading settings for an id that no company has gives the defaults too, whereas updating them
  // is refused as not found.
  for (const std::string& id : {company, std::string("no-such-company")}) {
    auto r = h_.call("backup_settings_get", {{"companyId", id}});
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"frequency", "retentionCount", "lastBackupAt"}));
    EXPECT_EQ(r.json["frequency"], "manual");
    EXPECT_EQ(r.json["retentionCount"], 7);
    EXPECT_TRUE(r.json["lastBackupAt"].is_null());
  }
}

// Runs all cases against one company, so each starts from what the last accepted case stored. The
// count of audit rows is taken after the company exists and must not move, whether a save is
// accepted or refused.
TEST_F(BackupSettingsTest, UpdateChecksFrequencyThenCountAndAnswersWhatItStored) {
  const auto company = create_company(h_);
  const auto audit_rows = count_rows(h_, "audit_logs");
  struct Case {
    std::string frequency;
    std::int64_t retention;
    std::string outcome;  // "" when saved
  };
  // 1 and 90 are accepted and 0 and 91 refused, so both ends of the range are included. "Daily" is
  // refused because names are matched by case. "hourly" with 0 is wrong twice and must report the
  // frequency, which proves the order of the checks.
  const std::vector<Case> cases{
      {"daily", 1, ""},       {"weekly", 90, ""},           {"monthly", 7, ""},
      {"manual", 3, ""},      {"Daily", 7, frequency_refusal}, {"disabled", 7, frequency_refusal},
      {"", 7, frequency_refusal}, {"daily", 0, retention_refusal}, {"daily", 91, retention_refusal},
      {"hourly", 0, frequency_refusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency + " " + std::to_string(c.retention));
    const auto before = settings_of(h_, company);
    auto r = h_.call("backup_settings_update", settings_input(company, c.frequency, c.retention));
    if (c.outcome.empty()) {
      ASSERT_TRUE(r.ok()) << r.text;
      EXPECT_EQ(r.json["frequency"], c.frequency);
      EXPECT_EQ(r.json["retentionCount"], c.retention);
      // The update's answer must equal a fresh read, so it can't merely echo the input while
      // storing something else.
      EXPECT_EQ(settings_of(h_, company), r.json);
    } else {
      ASSERT_TRUE(r.failed());
      // Cuts the outcome into field and message: "frequency: Choose..." has its colon at 9, so the
      // field is the first 9 characters and the message starts at 11, past the space.
      EXPECT_EQ(r.json, validation_error(c.outcome.substr(0, c.outcome.find(':')),
                                         c.outcome.substr(c.outcome.find(':') + 2)));
      // A refused save changes nothing. The last accepted case is "manual" with 3, so that is what
      // every refused row here must still read.
      EXPECT_EQ(settings_of(h_, company), before);
    }
  }
  EXPECT_EQ(count_rows(h_, "audit_logs"), audit_rows);
}

TEST_F(BackupSettingsTest, AnUnknownCompanyIsNotFound) {
  auto r = h_.call("backup_settings_update", settings_input("no-such-company", "daily", 7));
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.json, not_found_error());
  // The refusal must come without a settings row being left behind for the unknown id.
  EXPECT_EQ(count_rows(h_, "backup_settings"), 0);
}

TEST_F(BackupSettingsTest, SavingKeepsTheLastBackupTime) {
  const auto company = create_company(h_);
  save(h_, company, "weekly", 7);
  // With no earlier backup the weekly company is due at once, and this pass sets lastBackupAt to
  // t0. The save that follows must not reset it, or the company would look as if it had never been
  // backed up.
  ASSERT_TRUE(pass(h_, t0));
  save(h_, company, "daily", 5);
  auto r = h_.call("backup_settings_get", {{"companyId", company}});
  EXPECT_EQ(r.json["lastBackupAt"], utc(t0));
  EXPECT_EQ(r.json["frequency"], "daily");
  // Now daily: due one day after the last backup, not seven.
  ASSERT_TRUE(pass(h_, t0 + 24h - 1s));
  EXPECT_EQ(backup_files(h_).size(), 1u);
  ASSERT_TRUE(pass(h_, t0 + 24h));
  EXPECT_EQ(backup_files(h_).size(), 2u);
}

TEST_F(BackupSettingsTest, HistoryHoldsTheCompanysRowsAndRestoresNewestFirstAtMost100) {
  const auto a = create_company(h_, company_input("Alpha"));
  const auto b = create_company(h_, company_input("Beta"));
  // Binds id, company, file name, status, encrypted and creation time, in that order. Version 1,
  // size 10 and the null hash are fixed, and file_path is left out, so no row here points to a
  // file.
  const std::string insert =
      "INSERT INTO backup_history(id,company_id,file_name,backup_version,status,encrypted,size_bytes,sha256,"
      "created_at) VALUES(?,?,?,1,?,?,10,NULL,?)";
  sql_run(h_, insert, crypto::uuid_v7(), a, "a-old.tallowen", "created", 1, "2026-01-01 10:00:00");
  // A restore row belongs to no company, so it is listed for each one: Alpha sees its two rows
  // plus this one, Beta its one row plus this one.
  sql_run(h_, "INSERT INTO backup_history(id,company_id,file_name,backup_version,status,encrypted,created_at) "
              "VALUES(?,NULL,'staged-restore.tallowen',1,'restored',0,'2026-01-02 10:00:00')",
          crypto::uuid_v7());
  sql_run(h_, insert, crypto::uuid_v7(), b, "b.tallowen", "created", 0, "2026-01-03 10:00:00");
  sql_run(h_, insert, crypto::uuid_v7(), a, "a-new.tallowen", "created", 0, "2026-01-04 10:00:00");

  auto r = h_.call("backup_history_list", {{"companyId", a}});
  ASSERT_TRUE(r.ok()) << r.text;
  ASSERT_EQ(r.json.size(), 3u);
  EXPECT_EQ(keys_of(r.json[0]), (std::vector<std::string>{"id", "fileName", "backupVersion", "status", "encrypted",
                                                          "sizeBytes", "sha256", "filePath", "errorCode",
                                                          "createdAt"}));
  EXPECT_EQ(r.json[0]["fileName"], "a-new.tallowen");
  EXPECT_EQ(r.json[1]["fileName"], "staged-restore.tallowen");
  EXPECT_EQ(r.json[1]["status"], "restored");
  EXPECT_TRUE(r.json[1]["sizeBytes"].is_null());
  EXPECT_EQ(r.json[2]["fileName"], "a-old.tallowen");
  EXPECT_EQ(r.json[2]["encrypted"], true);
  EXPECT_EQ(r.json[2]["sizeBytes"], 10);
  EXPECT_EQ(h_.call("backup_history_list", {{"companyId", b}}).json.size(), 2u);

  // 120 rows newer than all the earlier ones fill the limit of 100 by themselves, so the older
  // backups and the restore row drop off the end.
  for (int i = 0; i < 120; ++i)
    sql_run(h_, insert, crypto::uuid_v7(), a, "bulk.tallowen", "created", 0, "2026-02-01 10:00:00");
  auto full = h_.call("backup_history_list", {{"companyId", a}});
  ASSERT_EQ(full.json.size(), 100u);
  EXPECT_EQ(full.json[0]["fileName"], "bulk.tallowen");
  EXPECT_EQ(full.json[99]["fileName"], "bulk.tallowen");
}

TEST(AutomaticBackupDue, FollowsTheFrequencyPeriod) {
  struct Case {
    std::string frequency;
    std::optional<std::string> last;
    bool due;
  };
  // The period's end is included: exactly 24 hours is due, one second less is not. No last backup,
  // or one that can't be parsed, makes any frequency but manual due. 07:00+01:00 is 06:00 UTC, two
  // hours before t0; the answer false also shows the offset was understood, since an unreadable
  // time would have been due.
  const std::vector<Case> cases{
      {"manual", std::nullopt, false},
      {"daily", std::nullopt, true},
      {"weekly", std::string("not a time"), true},
      {"daily", utc(t0 - 24h + 1s), false},
      {"daily", utc(t0 - 24h), true},
      {"daily", std::string("2026-03-01T07:00:00+01:00"), false},  // an offset other than zero
      {"daily", std::string("2026-02-28T08:00:00Z"), true},
      {"weekly", utc(t0 - (6 * 24h + 23h)), false},
      {"weekly", utc(t0 - 7 * 24h), true},
      {"monthly", utc(t0 - 29 * 24h), false},
      {"monthly", utc(t0 - 30 * 24h), true},  // 30 days, not a calendar month: 30 January
      {"monthly", utc(t0 + 1h), false},       // a last backup in the future
      {"daily", utc(t0 + 10 * 24h), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency + " " + c.last.value_or("null"));
    EXPECT_EQ(tallowen::backups::automatic_backup_due({frequency_of(c.frequency), 7, c.last}, t0), c.due);
  }
  // A failed attempt counts like a backup; one in the future does not hold a backup back.
  struct FailedCase {
    std::string frequency;
    Clock::time_point failed_at;
    bool due;
  };
  // None of these has a last backup, so the failed attempt alone decides. Daily failing 24 hours
  // ago is due, one second later is not. An attempt dated an hour ahead is ignored, unlike a last
  // backup in the future, which does hold the next one back.
  for (const auto& c : std::vector<FailedCase>{{"daily", t0 - 24h + 1s, false},
                                               {"daily", t0 - 24h, true},
                                               {"weekly", t0 - 6 * 24h, false},
                                               {"daily", t0 + 1h, true}}) {
    SCOPED_TRACE(c.frequency + " failed " + utc(c.failed_at));
    EXPECT_EQ(tallowen::backups::automatic_backup_due({frequency_of(c.frequency), 7, std::nullopt}, t0, c.failed_at), c.due);
  }
}

// Four companies cover the ways to be due or not: daily and monthly with no earlier backup are
// due, weekly backed up two days ago is not, and manual is not due at all.
TEST_F(BackupSettingsTest, EachDueCompanyGetsItsOwnBackupAndTheOthersNone) {
  const auto daily = create_company(h_, company_input("Daily Co"));
  const auto weekly = create_company(h_, company_input("Weekly Co"));
  const auto manual = create_company(h_, company_input("Manual Co"));
  const auto deleted = create_company(h_, company_input("Deleted Co"));
  save(h_, daily, "daily", 7);
  save(h_, weekly, "weekly", 7);
  save(h_, manual, "manual", 7);
  save(h_, deleted, "monthly", 7);
  sql_run(h_, "UPDATE backup_settings SET last_backup_at=? WHERE company_id=?", utc(t0 - 2 * 24h), weekly);
  // Marking the company deleted doesn't stop its automatic backup: its file is among those
  // expected below.
  sql_run(h_, "UPDATE companies SET deleted_at=CURRENT_TIMESTAMP WHERE id=?", deleted);

  ASSERT_TRUE(pass(h_, t0));
  // The stamp is the pass time t0 in UTC, and with the company id it forms the file name. Two
  // companies served in one pass therefore get different names.
  const std::string stamp = "-20260301-080000.tallowen";
  std::vector<std::string> expected{"auto-" + daily + stamp, "auto-" + deleted + stamp};
  // The ids decide which name comes first, so this list is sorted the way backup_files sorts its
  // own.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(backup_files(h_), expected);
  auto history = h_.call("backup_history_list", {{"companyId", daily}});
  ASSERT_EQ(history.json.size(), 1u);
  const auto& row = history.json[0];
  EXPECT_EQ(row["fileName"], "auto-" + daily + stamp);
  EXPECT_EQ(row["status"], "created");
  EXPECT_EQ(row["backupVersion"], 1);
  EXPECT_EQ(row["encrypted"], false);
  const fs::path file = h_.data_dir() / "backups" / ("auto-" + daily + stamp);
  EXPECT_EQ(row["filePath"], file.string());
  const std::string bytes = read_file(file);
  // Size and hash are compared with the bytes read back from disk, so the history row must
  // describe the finished file.
  EXPECT_EQ(row["sizeBytes"], static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(row["sha256"], crypto::sha256_hex(bytes));
  // The comparison is exact: any right for the group or others, or an execute bit for the owner,
  // fails it.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(entry_names(archive_of(bytes)).size(), 2u);  // the manifest and the database

  EXPECT_EQ(h_.call("backup_settings_get", {{"companyId", daily}}).json["lastBackupAt"], utc(t0));
  EXPECT_EQ(h_.call("backup_settings_get", {{"companyId", weekly}}).json["lastBackupAt"], utc(t0 - 2 * 24h));
  EXPECT_TRUE(h_.call("backup_settings_get", {{"companyId", manual}}).json["lastBackupAt"].is_null());
  EXPECT_EQ(h_.call("backup_history_list", {{"companyId", weekly}}).json.size(), 0u);

  // A second pass right after finds nothing due.
  ASSERT_TRUE(pass(h_, t0 + 1min));
  EXPECT_EQ(backup_files(h_).size(), 2u);
  // Two rows, one for each company that was due. A company that is not due leaves no trace in the
  // history.
  EXPECT_EQ(count_rows(h_, "backup_history"), 2);
}

TEST(AutomaticBackups, RetentionKeepsTheNewestAutomaticFiles) {
  struct Case {
    std::int64_t retention;
    int runs;
    std::vector<std::string> rows;  // oldest first
  };
  // With 3 kept of 5 runs, the two oldest rows lose their file and path but stay in the history as
  // "validated". When there are no more runs than places, as with 7 and 4 or 2 and 2, nothing is
  // trimmed.
  const std::vector<Case> cases{
      {3, 5, {"validated", "validated", "created:file", "created:file", "created:file"}},
      {1, 3, {"validated", "validated", "created:file"}},
      {7, 4, {"created:file", "created:file", "created:file", "created:file"}},
      {2, 2, {"created:file", "created:file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.retention) + " of " + std::to_string(c.runs));
    CommandHarness h;
    const auto company = create_company(h);
    save(h, company, "daily", c.retention);
    // A backup made by hand counts for nothing.
    ASSERT_TRUE(h.call("backup_create", {{"input", {{"companyId", company}}}}).ok());
    // The first pass is due because nothing was backed up yet, and each later one falls exactly 24
    // hours after the last, so every pass adds one backup.
    for (int i = 0; i < c.runs; ++i) ASSERT_TRUE(pass(h, t0 + i * 24h));
    auto rows = history_rows(h, company);
    ASSERT_EQ(rows.size(), c.rows.size() + 1);
    // The hand-made row holds no path, so it reads "created" without ":file". It takes no
    // retention place and isn't trimmed, even with a retention of 1.
    EXPECT_EQ(rows.front(), "created");  // the hand-made backup
    rows.erase(rows.begin());
    EXPECT_EQ(rows, c.rows);
    // The smaller of the two numbers: 3 of 5 leaves 3 files, 7 of 4 leaves 4. The hand-made backup
    // adds none to this folder.
    EXPECT_EQ(backup_files(h).size(), static_cast<std::size_t>(std::min<std::int64_t>(c.retention, c.runs)));
  }
}

TEST_F(BackupSettingsTest, RetentionRemovesOnlyItsOwnFiles) {
  const auto company = create_company(h_);
  // With one place, the backup made by the pass takes it, so every older row planted below is
  // surplus and has to go through removal.
  save(h_, company, "daily", 1);
  TempDir elsewhere;
  const fs::path backups = h_.data_dir() / "backups";
  fs::create_directories(backups);
  write_file(elsewhere.path() / "auto-outside.tallowen", "outside");
  write_file(backups / "notes.txt", "mine");
  write_file(backups / "auto-dotted.tallowen", "dotted");
  write_file(backups / "auto-linked.tallowen", "linked");
  // Two links test opposite directions: this one sits in the backups folder and points out of it,
  // the next sits outside and leads back in.
  fs::create_symlink(elsewhere.path() / "auto-outside.tallowen", backups / "auto-link.tallowen");
  fs::create_directory_symlink(backups, elsewhere.path() / "to-backups");
  struct Case {
    fs::path stored;
    std::string status;
    std::string error_code;
    fs::path remains;  // the file that must still be there ("" for none)
    fs::path removed;  // the file that must be gone ("" for none)
  };
  // What counts is where the path really leads and how the file is named. A file outside the
  // folder, a name like notes.txt and a relative path are refused and left alone. A path through
  // ".." or a linked directory that ends in the folder is followed and its file removed. A file
  // already gone counts as removed.
  const std::vector<Case> cases{
      {elsewhere.path() / "auto-outside.tallowen", "failed", "unsafe_retention_path",
       elsewhere.path() / "auto-outside.tallowen", {}},
      {backups / "notes.txt", "failed", "unsafe_retention_path", backups / "notes.txt", {}},
      {"auto-relative.tallowen", "failed", "unsafe_retention_path", {}, {}},
      {backups / ".." / "backups" / "auto-dotted.tallowen", "validated", "", {}, backups / "auto-dotted.tallowen"},
      {elsewhere.path() / "to-backups" / "auto-linked.tallowen", "validated", "", {}, backups / "auto-linked.tallowen"},
      // A link in the folder goes; what it points to stays.
      {backups / "auto-link.tallowen", "validated", "", elsewhere.path() / "auto-outside.tallowen",
       backups / "auto-link.tallowen"},
      {backups / "auto-gone.tallowen", "validated", "", {}, {}},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    ids.push_back(crypto::uuid_v7());
    // Dated 2020 and marked "created" with a path, these rows look like old automatic backups and
    // are older than the one made at t0.
    sql_run(h_,
            "INSERT INTO backup_history(id,company_id,file_name,backup_version,status,encrypted,file_path,created_at) "
            "VALUES(?,?,?,1,'created',0,?,'2020-01-01 00:00:00')",
            ids.back(), company, c.stored.filename().string(), c.stored.string());
  }
  // The pass succeeds even though some paths are refused: a refusal is recorded on its history row
  // and isn't an error of the pass.
  ASSERT_TRUE(pass(h_, t0));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.stored.string());
    EXPECT_EQ(sql_value<std::string>(h_, "SELECT status FROM backup_history WHERE id=?", ids[i]), c.status);
    EXPECT_EQ(sql_value<std::string>(h_, "SELECT COALESCE(error_code,'') FROM backup_history WHERE id=?", ids[i]),
              c.error_code);
    // The path is cleared in every case, refused ones included, even where the file itself stays
    // on disk.
    EXPECT_EQ(sql_value<std::int64_t>(h_, "SELECT file_path IS NULL FROM backup_history WHERE id=?", ids[i]), 1);
    if (!c.remains.empty()) {
      // symlink_status looks at the entry itself. Plain exists would follow a link, and a leftover
      // link with a missing target would then pass for removed.
      EXPECT_TRUE(fs::exists(fs::symlink_status(c.remains)));
    }
    if (!c.removed.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.removed)));
    }
  }
  // The new backup is the one kept.
  EXPECT_EQ(history_rows(h_, company).back(), "created:file");
}

TEST(AutomaticBackups, ABackupThatCannotBeMadeIsRecordedAsFailedAndTriedAgainOnItsSchedule) {
  // The error is what the pass answers, while break_it returns what the history rows must hold.
  // The two differ: an unusable folder answers "file" but is recorded as
  // "automatic_backup_failed".
  struct Case {
    std::string name;
    std::string error;
    std::function<std::string(CommandHarness&, const std::string&)> break_it;  // the error code it records
    std::function<void(CommandHarness&)> mend_it;
  };
  const std::vector<Case> cases{
      {"missing attachment", "validation",
       [](CommandHarness& h, const std::string& company) {
         // The attachment has a database row but no file until mend_it writes one. Its id is part
         // of the error code and exists only after the insert, which is why the code is returned
         // and not listed in the table.
         store_attachment(h, company, "attachments/receipt.pdf", "receipt", false);
         return "attachment_missing:" +
                sql_value<std::string>(h, "SELECT id FROM attachments WHERE relative_path='attachments/receipt.pdf'");
       },
       [](CommandHarness& h) { write_file(h.data_dir() / "attachments/receipt.pdf", "receipt"); }},
      {"backups folder unusable", "file",
       [](CommandHarness& h, const std::string&) {
         // A plain file in the folder's place keeps the folder from being created; mend_it removes
         // it so that a later pass can make the folder.
         write_file(h.data_dir() / "backups", "not a folder");
         return std::string("automatic_backup_failed");
       },
       [](CommandHarness& h) { fs::remove(h.data_dir() / "backups"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    const auto a = create_company(h, company_input("Alpha"));
    const auto b = create_company(h, company_input("Beta"));
    save(h, a, "daily", 7);
    save(h, b, "weekly", 7);
    const std::string code = c.break_it(h, a);

    auto failed = pass(h, t0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), c.error);
    // One failure doesn't end the pass: both companies get their own failed row. In the first case
    // the attachment is Alpha's, yet Beta's backup fails on it with the same code.
    for (const auto& company : {a, b}) {
      auto history = h.call("backup_history_list", {{"companyId", company}});
      ASSERT_EQ(history.json.size(), 1u);
      EXPECT_EQ(history.json[0]["status"], "failed");
      EXPECT_EQ(history.json[0]["errorCode"], code);
      EXPECT_EQ(history.json[0]["fileName"], "auto-" + company + "-20260301-080000.tallowen");
      EXPECT_EQ(history.json[0]["createdAt"], "2026-03-01 08:00:00");
      EXPECT_TRUE(history.json[0]["filePath"].is_null());
      // A failed attempt doesn't set lastBackupAt; the wait until the next try comes from the
      // failed history row.
      EXPECT_TRUE(settings_of(h, company)["lastBackupAt"].is_null());
    }
    // Nothing half-made may be left in the temporary folder after a failure.
    EXPECT_TRUE(fs::is_empty(h.data_dir() / "tmp"));
    // Later starts the same day do not try again.
    ASSERT_TRUE(pass(h, t0 + 1h));
    // With both companies still waiting, the pass has nothing to do and succeeds, although the
    // latest attempts failed.
    ASSERT_TRUE(pass(h, t0 + 24h - 1s));
    EXPECT_EQ(count_rows(h, "backup_history"), 2);

    // A day on, the daily company is tried again (and fails again while
    // nothing is mended); the weekly one waits for its week.
    ASSERT_FALSE(pass(h, t0 + 24h));
    EXPECT_EQ(history_rows(h, a), (std::vector<std::string>{"failed", "failed"}));
    EXPECT_EQ(history_rows(h, b), (std::vector<std::string>{"failed"}));

    c.mend_it(h);
    // Alpha last failed at t0 + 24h, so it is due again exactly now. Beta failed at t0 and has
    // waited only two of its seven days.
    ASSERT_TRUE(pass(h, t0 + 48h));
    EXPECT_EQ(history_rows(h, a), (std::vector<std::string>{"failed", "failed", "created:file"}));
    EXPECT_EQ(history_rows(h, b), (std::vector<std::string>{"failed"}));
    EXPECT_EQ(settings_of(h, a)["lastBackupAt"], utc(t0 + 48h));
    // Seven days after Beta's only attempt it is due, and its first backup succeeds.
    ASSERT_TRUE(pass(h, t0 + 7 * 24h));
    EXPECT_EQ(history_rows(h, b), (std::vector<std::string>{"failed", "created:file"}));
  }
}

TEST_F(BackupSettingsTest, TheStartUpPassAnswersThePayloadWhenABackupFails) {
  const auto company = create_company(h_);
  save(h_, company, "daily", 7);
  store_attachment(h_, company, "attachments/receipt.pdf", "receipt", false);

  auto payload = h_.call("bootstrap_get");
  ASSERT_TRUE(payload.ok()) << payload.text;
  EXPECT_EQ(payload.json["activeCompanyId"], company);
  // The start-up command still answers its payload, and the failure shows up here as the step's
  // name followed by the error code.
  EXPECT_EQ(bootstrap::last_maintenance_failures(), (std::vector<std::string>{"automatic backups: validation"}));
  EXPECT_EQ(history_rows(h_, company), (std::vector<std::string>{"failed"}));

  // Mended, and its schedule comes round: a day after the failed attempt.
  write_file(h_.data_dir() / "attachments/receipt.pdf", "receipt");
  // The start-up call takes no time from the test, so the failed row is moved back a day instead.
  // Together with the time that has really passed, this completes the daily period.
  sql_run(h_, "UPDATE backup_history SET created_at=datetime(created_at,'-1 day')");
  ASSERT_TRUE(h_.call("bootstrap_get").ok());
  // The list describes the latest pass: the failure from the first start is gone once a later one
  // succeeds.
  EXPECT_TRUE(bootstrap::last_maintenance_failures().empty());
  EXPECT_EQ(history_rows(h_, company), (std::vector<std::string>{"failed", "created:file"}));
  EXPECT_FALSE(settings_of(h_, company)["lastBackupAt"].is_null());
}

}  // namespace
}  // namespace tallowen::testing::backups
