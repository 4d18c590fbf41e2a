/*
 * Makes backups through the backup_create command, opens the resulting file and compares the
 * archive, its manifest and the backup_history row with one another. Two tests call the functions
 * beneath the command instead, because those take a callback that lets the test step in: one
 * damages the finished file before it is read back, the other changes the live data after the
 * snapshot. Throughout, a refused backup must leave no history row. A finished file can be fetched
 * once, so tests keep its bytes when they need them again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "application/backups/backup_test_support.hpp"
#include "application/backups/backups.hpp"

namespace tallowen::testing::backups {
namespace {

using Json = nlohmann::json;

struct BackupCreateTest : ::testing::Test {
  CommandHarness h;
  // Uses `h` in its initializer, so it must stay declared after it: members are built in the order
  // of declaration.
  std::string company = create_company(h);

  // A null password leaves the key out of the request. PasswordRule sends an explicit null by
  // hand, since this helper cannot.
  Reply create(const Json& password = nullptr) {
    Json input{{"companyId", company}};
    if (!password.is_null()) input["password"] = password;
    return h.call("backup_create", {{"input", input}});
  }
  // Uses up the download, so call it once per reply.
  std::string file_of(const Reply& r) { return downloaded_file(h, r.json); }
  // Gives "ok", then "field: message" where the failure names a field, and otherwise the bare
  // code, such as not_found.
  std::string outcome(const Reply& r) {
    if (r.ok()) return "ok";
    if (r.json.contains("field")) return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
    return r.json["code"].get<std::string>();
  }
};

TEST_F(BackupCreateTest, ABackupWithoutAttachmentsHoldsTheManifestAndTheDatabaseAndIsRecorded) {
  auto r = create();
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json),
            (std::vector<std::string>{"fileName", "mediaType", "sizeBytes", "sha256", "downloadId"}));
  EXPECT_TRUE(std::regex_match(r.json["fileName"].get<std::string>(),
                               std::regex(R"(tallowen-backup-\d{8}-\d{6}\.tallowen)")));
  EXPECT_EQ(r.json["mediaType"], "application/vnd.tallowen.backup");
  // The file waits in the working folder for its one download.
  EXPECT_EQ(std::distance(fs::directory_iterator(h.data_dir() / "tmp"), fs::directory_iterator()), 1);
  const std::string file = file_of(r);
  EXPECT_EQ(r.json["sizeBytes"], file.size());
  EXPECT_EQ(r.json["sha256"], crypto::sha256_hex(file));
  // The download was taken by file_of above, so the same id must yield nothing now.
  EXPECT_FALSE(h.state().transfers.take_download(r.json["downloadId"].get<std::string>()));

  const std::string archive = archive_of(file);
  EXPECT_EQ(entry_names(archive), (std::vector<std::string>{"manifest.json", "database.sqlite"}));
  const auto manifest = Json::parse(entry_text(archive, "manifest.json"));
  EXPECT_EQ(manifest["format"], "tallowen-backup");
  EXPECT_EQ(manifest["applicationVersion"], "1.0.5");
  EXPECT_EQ(manifest["schemaVersion"], 9);
  EXPECT_EQ(manifest["attachmentCount"], 0);
  // The time is in UTC with a written offset; the fraction may be absent or have 3, 6 or 9 digits.
  EXPECT_TRUE(std::regex_match(manifest["createdAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
  const std::string database = entry_text(archive, "database.sqlite");
  EXPECT_EQ(manifest["databaseSha256"], crypto::sha256_hex(database));
  // The header is 15 characters and a NUL. The length is given because a string made from the bare
  // literal would stop before the NUL and never match.
  EXPECT_EQ(database.substr(0, 16), std::string("SQLite format 3\0", 16));

  // Joins the row into one text. The closing "11" is two flags, file_path IS NULL and error_code
  // IS NULL; they are tested this way because joining a NULL column would turn the whole text into
  // NULL.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT company_id||'|'||file_name||'|'||backup_version||'|'||status||'|'||"
                                      "encrypted||'|'||size_bytes||'|'||sha256||'|'||(file_path IS NULL)||"
                                      "(error_code IS NULL) FROM backup_history"),
            company + "|" + r.json["fileName"].get<std::string>() + "|1|created|0|" + std::to_string(file.size()) +
                "|" + crypto::sha256_hex(file) + "|11");
  // The working folder stays, empty.
  EXPECT_TRUE(fs::is_directory(h.data_dir() / "tmp"));
  // The download also took the file away from the working folder, where one entry was counted
  // before.
  EXPECT_TRUE(fs::is_empty(h.data_dir() / "tmp"));
}

TEST_F(BackupCreateTest, AttachmentsOfEveryCompanyFollowInPathOrderWithTheirNamesKept) {
  const std::string other = create_company(h, company_input("Other Sdn Bhd"));
  store_attachment(h, company, "attachments/b.pdf", "bee");
  store_attachment(h, other, "attachments/收据-一月.png", "receipt");
  store_attachment(h, company, "attachments/a\\b.txt", "backslash");
  store_attachment(h, company, "attachments/product-sync/p1.jpg", "image");
  // This file is never written, yet the backup succeeds: a deleted attachment is neither archived
  // nor looked for on disk.
  store_attachment(h, company, "attachments/gone.pdf", "gone", /*write=*/false);
  sql_run(h, "UPDATE attachments SET deleted_at=CURRENT_TIMESTAMP WHERE relative_path='attachments/gone.pdf'");

  auto r = create();
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string archive = archive_of(file_of(r));
  // The order is that of the path's bytes, whatever the company or the order of adding: "a", "b",
  // "p", then the Chinese name, whose bytes all lie above ASCII. The backslash is part of a name
  // and is not turned into a separator.
  EXPECT_EQ(entry_names(archive),
            (std::vector<std::string>{"manifest.json", "database.sqlite", "files/attachments/a\\b.txt",
                                      "files/attachments/b.pdf", "files/attachments/product-sync/p1.jpg",
                                      "files/attachments/收据-一月.png"}));
  EXPECT_EQ(entry_text(archive, "files/attachments/收据-一月.png"), "receipt");
  EXPECT_EQ(entry_text(archive, "files/attachments/a\\b.txt"), "backslash");
  EXPECT_EQ(Json::parse(entry_text(archive, "manifest.json"))["attachmentCount"], 4);
}

// Length is counted in characters: seven Chinese characters are 21 bytes and still too short,
// eight are enough. Both limits are tried from each side, 7 and 8, 128 and 129. An empty password
// is not an error but means an unencrypted backup.
TEST_F(BackupCreateTest, PasswordRule) {
  const std::string too_short = "password: Encrypted backups require a password between 8 and 128 characters.";
  struct Case {
    Json password;
    std::string outcome;
    bool encrypted;
  };
  const std::vector<Case> cases{
      {"", "ok", false},
      {"1234567", too_short, false},
      {std::string(129, 'p'), too_short, false},
      {"密码密码密码密", too_short, false},  // 7 characters of three bytes each
      {"密码密码密码密码", "ok", true},
      {std::string(128, 'p'), "ok", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password.dump());
    auto r = create(c.password);
    ASSERT_EQ(outcome(r), c.outcome);
    if (r.ok()) {
      EXPECT_EQ(Json::parse(file_of(r))["encrypted"], c.encrypted);
    }
  }
  // Three accepted cases are recorded, two of them encrypted; the refused passwords left no row.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM backup_history"), 3);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT SUM(encrypted) FROM backup_history"), 2);

  // A null password reads as no password.
  auto r = h.call("backup_create", {{"input", {{"companyId", company}, {"password", nullptr}}}});
  ASSERT_TRUE(r.ok()) << r.text;

  // Spaces around a password are part of it.
  auto spaced = create("  spaced out  ");
  ASSERT_TRUE(spaced.ok());
  const std::string spaced_file = file_of(spaced);
  // The trimmed password must fail. If the command trimmed it before encrypting, this would open
  // the file and the next line would not.
  EXPECT_FALSE(open_backup_file(spaced_file, std::string("spaced out")));
  EXPECT_TRUE(open_backup_file(spaced_file, std::string("  spaced out  ")));
}

TEST_F(BackupCreateTest, AMissingOrDeletedCompanyIsNotFoundAndNothingIsRecorded) {
  // The password "1" is too short as well, so the answer not_found shows that the company is
  // checked before the password.
  const Json unknown = {{"input", {{"companyId", "no-such-company"}, {"password", "1"}}}};
  EXPECT_EQ(outcome(h.call("backup_create", unknown)), "not_found");
  sql_run(h, "UPDATE companies SET deleted_at=CURRENT_TIMESTAMP WHERE id=?", company);
  EXPECT_EQ(outcome(create()), "not_found");
  EXPECT_EQ(count_rows(h, "backup_history"), 0);
}

// A backup is read back before it is offered: a file that does not open,
// or whose contents do not match its own digests, is refused and recorded
// nowhere.
TEST_F(BackupCreateTest, AFileThatDoesNotReadBackIsNeverOfferedNorRecorded) {
  // The search text is 17 characters long, so 40 past its start is the payload's character at
  // index 23. It is swapped for another base64 letter, and 'A' becomes 'B' so that the byte
  // changes in any case; the file still parses and only its contents are wrong.
  const auto flip_payload = [](std::string& file) {
    const auto at = file.find("\"payloadBase64\":\"") + 40;
    file[at] = file[at] == 'A' ? 'B' : 'A';
  };
  struct Case {
    std::string name;
    Json password;
    std::function<void(std::string&)> damage;
    std::string outcome;
  };
  const std::vector<Case> cases{
      {"untouched", nullptr, [](std::string&) {}, "ok"},
      {"untouched, encrypted", "correct horse", [](std::string&) {}, "ok"},
      {"payload changed", nullptr, flip_payload, "internal"},
      {"ciphertext changed", "correct horse", flip_payload, "internal"},
      {"cut short", nullptr, [](std::string& file) { file.resize(file.size() / 2); }, "internal"},
  };
  // Counts the accepted cases so far, so a refused one must leave the number of history rows as it
  // was.
  std::int64_t rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tallowen::backups::CreateBackupInput input{company, std::nullopt};
    if (!c.password.is_null()) input.password = c.password.get<std::string>();
    // The callback gets the finished file before it is read back. The untouched cases are
    // rewritten through it too, which shows that rewriting alone does not cause a refusal.
    const auto made = tallowen::backups::create_backup_file(h.state(), input, [&](const fs::path& file) {
      std::string bytes = read_file(file);
      c.damage(bytes);
      write_file(file, bytes);
    });
    if (c.outcome == "ok") {
      ASSERT_TRUE(made.has_value());
      rows += 1;
    } else {
      ASSERT_FALSE(made.has_value());
      EXPECT_EQ(made.error().kind, AppError::Kind::Internal);
    }
    EXPECT_EQ(count_rows(h, "backup_history"), rows);
  }
}

TEST_F(BackupCreateTest, AttachmentsThatCannotBeArchivedSafelyAreRefused) {
  const std::string unsafe = "attachment: An attachment has an unsafe managed path. Repair it before backing up.";
  const std::string missing = "attachment: An attachment is missing. Repair it before backing up.";
  const std::string outside = "attachment: An attachment is outside Tallowen storage.";
  TempDir elsewhere;
  write_file(elsewhere.path() / "secret.txt", "secret");
  struct Case {
    std::string relative_path;
    std::string outcome;
    std::function<void(const fs::path&)> prepare;
  };
  // The first six paths are refused by their form: they must be relative, without "." or ".."
  // parts, and lead to something beneath attachments/, so "attachments" alone does not do. The
  // others are well formed, and it is what lies on disk that decides. A link and a directory get
  // the same message.
  const std::vector<Case> cases{
      {"../outside.pdf", unsafe, nullptr},
      {"/etc/passwd", unsafe, nullptr},
      {"attachments/../tallowen.sqlite", unsafe, nullptr},
      {"./attachments/a.pdf", unsafe, nullptr},
      {"attachments", unsafe, nullptr},
      {"other/a.pdf", unsafe, nullptr},
      {"attachments/missing.pdf", missing, nullptr},
      {"attachments/link.txt", outside,
       [&](const fs::path& dir) {
         fs::create_directories(dir / "attachments");
         fs::create_symlink(elsewhere.path() / "secret.txt", dir / "attachments/link.txt");
       }},
      {"attachments/folder", outside, [](const fs::path& dir) { fs::create_directories(dir / "attachments/folder"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative_path);
    // One bad attachment refuses the whole backup, so each case gets a harness of its own; in a
    // shared one the first case would decide all the later ones.
    CommandHarness fresh;
    const std::string id = create_company(fresh);
    if (c.prepare) c.prepare(fresh.data_dir());
    // Only the row is made. What lies at the path, if anything, comes from `prepare`.
    store_attachment(fresh, id, c.relative_path, "x", /*write=*/false);
    auto r = fresh.call("backup_create", {{"input", {{"companyId", id}}}});
    EXPECT_EQ(outcome(r), c.outcome);
    EXPECT_EQ(count_rows(fresh, "backup_history"), 0);
    EXPECT_TRUE(fs::is_empty(fresh.data_dir() / "tmp"));
  }
}

TEST_F(BackupCreateTest, TheArchivedAttachmentsAreThoseOfTheSnapshotEvenWhenTheLiveListChanges) {
  store_attachment(h, company, "attachments/kept.pdf", "kept");
  // The callback runs between the snapshot and the archiving. Were the list read from the live
  // database, the archive would hold late.pdf and lack kept.pdf, the reverse of what is expected
  // below.
  auto built = tallowen::backups::build_backup_file(h.state(), std::nullopt, [&] {
    // Committed after the snapshot: neither in the snapshot nor in the archive.
    store_attachment(h, company, "attachments/late.pdf", "late");
    sql_run(h, "UPDATE attachments SET deleted_at=CURRENT_TIMESTAMP WHERE relative_path='attachments/kept.pdf'");
  });
  ASSERT_TRUE(built) << built.error().diagnostic();
  const std::string archive = archive_of(read_file(built->file->path()));
  EXPECT_EQ(entry_names(archive),
            (std::vector<std::string>{"manifest.json", "database.sqlite", "files/attachments/kept.pdf"}));
}

}  // namespace
}  // namespace tallowen::testing::backups
