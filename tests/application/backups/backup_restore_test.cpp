/*
 * Drives a restore through the same commands the program answers, then plays the next start, when
 * the staged files take the place of the live ones. A restore only checks the backup and leaves a
 * database and an attachments folder beside the live data; apply_pending_restore swaps them in,
 * and it has to run before the database is opened. The later tests make staging fail step by step
 * and feed in damaged or forged backups. Those must give their exact message and leave neither
 * staged files, working files nor a history row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "application/backups/backup_test_support.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/migrations.hpp"
#include "shell/restore.hpp"

namespace tallowen::testing::backups {
namespace {

using Json = nlohmann::json;

// Every file and folder below `dir`, relative ("a/b", folders ending in "/").
std::vector<std::string> listing(const fs::path& dir) {
  // Sorted because directory iteration has no fixed order. An absent folder and an empty one both
  // give an empty list, so a check for absence needs fs::exists as well.
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

// Reduces a reply to one comparable string: "ok", "field: message" for a refusal tied to an input
// field, or the bare error code, such as "conflict", for a failure without a field.
std::string outcome(const Reply& r) {
  if (r.ok()) return "ok";
  if (r.failed() && r.json.contains("field"))
    return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
  return r.failed() ? r.json["code"].get<std::string>() : r.text;
}

Reply restore(CommandHarness& h, const std::string& file, const Json& password = nullptr) {
  return h.call("backup_restore", {{"input", {{"bytesBase64", crypto::base64_encode(file)}, {"password", password}}}});
}

// Nothing staged and no working folder left.
void expect_nothing_staged(CommandHarness& h) {
  EXPECT_FALSE(fs::exists(h.data_dir() / "restore.pending.sqlite"));
  EXPECT_FALSE(fs::exists(h.data_dir() / "restore.pending.attachments"));
  EXPECT_EQ(listing(h.data_dir() / "tmp"), std::vector<std::string>{});
}

// The database start of the next run, after the swap.
std::shared_ptr<db::Pool> next_start(const fs::path& dir) {
  // The swap comes first because initialize_database opens whatever lies at the live path. In the
  // other order it would open the old database and have its file replaced underneath it.
  EXPECT_TRUE(shell::apply_pending_restore(dir));
  auto pool = db::initialize_database((dir / "tallowen.sqlite").string());
  EXPECT_TRUE(pool) << pool.error().diagnostic();
  return pool ? *pool : nullptr;
}

template <class T>
T value_of(db::Pool& pool, std::string_view sql) {
  auto conn = pool.acquire();
  // The result has two layers: the outer one is empty when the query failed, the inner one when it
  // gave no value. Both are recorded as a failure with the SQL text, and a default value is
  // returned so that the test can go on.
  auto v = db::query_value<T>(**conn, sql);
  EXPECT_TRUE(v && *v) << sql;
  return v && *v ? **v : T{};
}

// Follows one backup through its whole life, once plain and once encrypted: made in one data
// folder, staged in another, then swapped in by the next start. The second restore in between
// sends an empty file on purpose. It must answer "conflict" and not complain about the file, so
// the check for a waiting restore comes before the file is looked at.
TEST(BackupRestore, ABackupMadeHereRestoresElsewhereWithItsAttachmentsAfterTheNextStart) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    CommandHarness source;
    const std::string company = create_company(source);
    store_attachment(source, company, "attachments/收据 一月.pdf", "receipt bytes");
    store_attachment(source, company, "attachments/product-sync/p1.jpg", "image bytes");
    // The backslash is part of the file name and not a separator. It has to survive the archive,
    // the staging and the swap unchanged.
    store_attachment(source, company, "attachments/a\\b.txt", "backslash bytes");
    const Json password = encrypted ? Json("密码 with spaces") : Json(nullptr);
    auto made = source.call("backup_create", {{"input", {{"companyId", company}, {"password", password}}}});
    ASSERT_TRUE(made.ok()) << made.text;
    const std::string file = *crypto::base64_decode(made.json["bytesBase64"].get<std::string>());

    CommandHarness target;
    // Gives the target an attachment of its own, which must end up in the pre-restore folder and
    // not among the restored files.
    write_file(target.data_dir() / "attachments/old.pdf", "old bytes");
    auto r = restore(target, file, password);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"restartRequired", "safetyBackupCreated",
                                                         "manifestCreatedAt", "attachmentCount"}));
    EXPECT_EQ(r.json["restartRequired"], true);
    EXPECT_EQ(r.json["safetyBackupCreated"], true);
    // Opened here only to read the manifest's creation time, which the reply has to repeat.
    auto opened = open_backup_file(file, encrypted ? std::optional<std::string>("密码 with spaces") : std::nullopt);
    ASSERT_TRUE(opened);
    EXPECT_EQ(r.json["manifestCreatedAt"], Json::parse(entry_text(opened->archive, "manifest.json"))["createdAt"]);
    EXPECT_EQ(r.json["attachmentCount"], 3);

    // The staged folder stands for "attachments" itself, so that prefix is gone from the names.
    // Strings compare by unsigned byte, which puts the Chinese name after the ASCII ones.
    EXPECT_EQ(listing(target.data_dir() / "restore.pending.attachments"),
              (std::vector<std::string>{"a\\b.txt", "product-sync/", "product-sync/p1.jpg", "收据 一月.pdf"}));
    EXPECT_EQ(read_file(target.data_dir() / "restore.pending.attachments/收据 一月.pdf"), "receipt bytes");
    EXPECT_EQ(listing(target.data_dir() / "tmp"), std::vector<std::string>{});
    // The live database shows the restore until the restart.
    EXPECT_EQ(sql_value<std::string>(target, "SELECT status||'|'||file_name||'|'||encrypted||'|'||size_bytes||'|'||"
                                             "sha256||'|'||(company_id IS NULL) FROM backup_history"),
              "restored|staged-restore.tallowen|" + std::string(encrypted ? "1" : "0") + "|" +
                  std::to_string(file.size()) + "|" + crypto::sha256_hex(file) + "|1");

    // A second restore waits for the restart.
    EXPECT_EQ(outcome(restore(target, "")), "conflict");

    // The next start swaps the pair in; the history still shows the restore.
    const fs::path dir = target.data_dir();
    auto pool = next_start(dir);
    ASSERT_TRUE(pool);
    // group_concat would join several rows with commas, so the bare word also shows that the
    // restored history holds a single status.
    EXPECT_EQ(value_of<std::string>(*pool, "SELECT group_concat(status) FROM backup_history"), "restored");
    // This test created no company in the target, so the one counted here came with the backup.
    EXPECT_EQ(value_of<std::int64_t>(*pool, "SELECT COUNT(*) FROM companies"), 1);
    EXPECT_EQ(read_file(dir / "attachments/收据 一月.pdf"), "receipt bytes");
    EXPECT_EQ(read_file(dir / "attachments/a\\b.txt"), "backslash bytes");
    EXPECT_EQ(read_file(dir / "attachments.pre-restore/old.pdf"), "old bytes");
    EXPECT_TRUE(fs::exists(dir / "tallowen.pre-restore.sqlite"));
  }
}

// The live database keeps a write-ahead log: what is committed but still in
// the log is in the backup, and the restored database starts with it.
TEST(BackupRestore, ABackupOfALiveDatabaseHoldsWhatIsStillInItsWriteAheadLog) {
  CommandHarness source;
  const std::string company = create_company(source);
  sql_run(source, "UPDATE companies SET name = 'Logged Name' WHERE id = ?", company);
  const fs::path log = source.data_dir() / "tallowen.sqlite-wal";
  // Checks the premise: the renamed company has to be at hand in a log that is not empty.
  // Otherwise a backup that copied only the main database file could pass as well.
  ASSERT_TRUE(fs::exists(log));
  ASSERT_GT(fs::file_size(log), 0u);
  auto made = source.call("backup_create", {{"input", {{"companyId", company}}}});
  ASSERT_TRUE(made.ok()) << made.text;

  CommandHarness target;
  const fs::path dir = target.data_dir();
  auto r = restore(target, *crypto::base64_decode(made.json["bytesBase64"].get<std::string>()));
  ASSERT_TRUE(r.ok()) << r.text;
  // The live database's log goes with it to its safety copy.
  sql_run(target, "UPDATE app_settings SET updated_at = updated_at");
  // The update before this writes a row back unchanged, just to give the target a log. The final
  // check on the safety copy depends on that log being there before the swap.
  ASSERT_TRUE(fs::exists(dir / "tallowen.sqlite-wal"));
  auto pool = next_start(dir);
  ASSERT_TRUE(pool);
  EXPECT_EQ(value_of<std::string>(*pool, "SELECT name FROM companies"), "Logged Name");
  EXPECT_EQ(value_of<std::string>(*pool, "PRAGMA journal_mode"), "wal");
  // A log left under the live name would lie beside a database it does not belong to, so it has to
  // move together with the old one.
  EXPECT_TRUE(fs::exists(dir / "tallowen.pre-restore.sqlite-wal"));
}

TEST(BackupRestore, AFirstRestoreHasNoSafetyCopyAndAPlainBackupIgnoresThePassword) {
  CommandHarness source;
  const std::string db = database_snapshot(source);
  const std::string file = backup_file_of(zip_of({{"manifest.json", manifest_for(db, 0)}, {"database.sqlite", db}}));
  CommandHarness target;
  // With the live database gone there is nothing to keep a copy of, and the reply must say so
  // instead of failing.
  fs::remove(target.data_dir() / "tallowen.sqlite");
  auto r = restore(target, file, "not needed at all");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["safetyBackupCreated"], false);
  EXPECT_EQ(r.json["attachmentCount"], 0);
  EXPECT_EQ(listing(target.data_dir() / "restore.pending.attachments"), std::vector<std::string>{});
}

TEST(BackupRestore, AStagedFolderLeftAloneByAnInterruptedRestoreIsClearedAndTheRestoreGoesOn) {
  CommandHarness h;
  // Staging moves the attachments before the database, so a folder without a pending database is
  // the trace of a restore that stopped halfway. It must not count as a waiting restore, which
  // would block each new one with a conflict.
  write_file(h.data_dir() / "restore.pending.attachments/stale.pdf", "stale");
  const std::string db = database_snapshot(h);
  const std::string file = backup_file_of(zip_of({{"manifest.json", manifest_for(db, 0)}, {"database.sqlite", db}}));
  auto r = restore(h, file);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(listing(h.data_dir() / "restore.pending.attachments"), std::vector<std::string>{});
}

TEST(BackupRestore, OnceStagedTheRestoreSucceedsEvenWhenTheLiveHistoryCannotBeWritten) {
  CommandHarness h;
  const std::string db = database_snapshot(h);
  // The snapshot was taken before the table is dropped, so the backup itself still passes
  // validation. Only the history entry in the live database, written after staging, can fail.
  sql_run(h, "DROP TABLE backup_history");
  auto r = restore(h, backup_file_of(zip_of({{"manifest.json", manifest_for(db, 0)}, {"database.sqlite", db}})));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_TRUE(fs::exists(h.data_dir() / "restore.pending.sqlite"));
  // Asks for the folder itself, since a staged restore has one even when the backup holds no
  // attachments.
  EXPECT_TRUE(fs::is_directory(h.data_dir() / "restore.pending.attachments"));
}

TEST(BackupRestore, ABackupOfAnOlderSchemaStepIsStagedAndBroughtUpToDateAtTheNextStart) {
  TempDir old_dir;
  const auto& all = db::schema_migrations();
  // The first twenty steps stand for the schema of an earlier release. The checksums in the
  // resulting database still match this build's list, which is what lets it be accepted and
  // continued.
  const std::vector<db::Migration> older(all.begin(), all.begin() + 20);
  std::string db;
  {
    auto pool = db::initialize_database(old_dir.file("old.sqlite"), older);
    ASSERT_TRUE(pool) << pool.error().diagnostic();
    auto conn = (*pool)->acquire();
    // VACUUM INTO writes one complete database file, including what is committed but still in the
    // log. Copying old.sqlite while the pool is open could miss that.
    ASSERT_TRUE(db::execute(**conn, "VACUUM INTO ?", old_dir.file("snapshot.sqlite")));
    db = read_file(old_dir.path() / "snapshot.sqlite");
  }
  CommandHarness h;
  auto r = restore(h, backup_file_of(zip_of({{"manifest.json", manifest_for(db, 0)}, {"database.sqlite", db}})));
  ASSERT_TRUE(r.ok()) << r.text;
  auto pool = next_start(h.data_dir());
  ASSERT_TRUE(pool);
  // The start after the swap has to run the steps after the twentieth, so the highest recorded
  // version becomes that of the full list.
  EXPECT_EQ(value_of<std::int64_t>(*pool, "SELECT MAX(version) FROM _schema_migrations"), all.back().version);
  EXPECT_EQ(value_of<std::string>(*pool, "SELECT group_concat(status) FROM backup_history"), "restored");
}

// Staging flushes the data folder after each rename; a rename or a flush
// that fails leaves nothing staged that the disk may not keep.
TEST(BackupRestore, StagingThatCannotBeRenamedOrFlushedLeavesNothingStaged) {
  struct Case {
    std::string name;
    // The failing call is counted from 0, and -1 lets them pass. Rename 0 moves the attachments
    // and rename 1 the database; flush 0 follows the first move and flush 1 the second. With
    // failing_flush at 1 both moves are already done and both have to be undone.
    int failing_rename = -1;
    int failing_flush = -1;
  };
  for (const Case& c : {Case{"nothing fails"}, Case{"the attachments cannot be moved", 0},
                        Case{"the moved attachments cannot be flushed", -1, 0},
                        Case{"the database cannot be moved", 1}, Case{"the moved database cannot be flushed", -1, 1}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path work = dir.path() / "tmp" / "restore-0193";
    write_file(work / "database.sqlite", "checked database");
    write_file(work / "attachments" / "a.pdf", "checked attachment");
    int renames = 0;
    int flushes = 0;
    auto steps = files::FileSteps::real();
    // A second set of the real steps, because the replacements below are stored in the first one.
    // Calling through that one would make them call themselves.
    const auto real = files::FileSteps::real();
    const auto io = std::make_error_code(std::errc::io_error);
    // A failing call returns the error without touching the disk. The counter goes on afterwards,
    // so renames made to undo the staging reach the real function.
    steps.rename = [&](const fs::path& a, const fs::path& b) {
      return renames++ == c.failing_rename ? io : real.rename(a, b);
    };
    steps.sync_folder = [&](const fs::path& p) { return flushes++ == c.failing_flush ? io : real.sync_folder(p); };

    const auto staged = stage_restore(dir.path(), work / "database.sqlite", work / "attachments", steps);
    if (c.failing_rename < 0 && c.failing_flush < 0) {
      ASSERT_TRUE(staged) << staged.error().diagnostic();
      EXPECT_EQ(read_file(dir.path() / "restore.pending.sqlite"), "checked database");
      EXPECT_EQ(read_file(dir.path() / "restore.pending.attachments/a.pdf"), "checked attachment");
      continue;
    }
    ASSERT_FALSE(staged);
    // Compares the code alone: whichever step failed, the caller sees the general file error.
    EXPECT_EQ(staged.error().code(), AppError::file().code());
    EXPECT_FALSE(fs::exists(dir.path() / "restore.pending.sqlite"));
    EXPECT_FALSE(fs::exists(dir.path() / "restore.pending.attachments"));
  }
}

// --- hostile and damaged files --------------------------------------------------------------

struct Pieces {
  // Must be set before good() or entries() is used, since the manifest digest is worked out from
  // these bytes.
  std::string db;  // a snapshot with rows for the two files below
  Entries files{{"files/attachments/a.pdf", "alpha"}, {"files/attachments/收据.png", "receipt"}};

  // Takes the manifest as text, so a case can pair the real database and files with a manifest
  // that is wrong, too long or not JSON at all.
  Entries entries(std::string manifest) const {
    Entries out{{"manifest.json", std::move(manifest)}, {"database.sqlite", db}};
    out.insert(out.end(), files.begin(), files.end());
    return out;
  }
  // Digest and count agree with the pieces, so this is the one set that restores. Cases that
  // damage the finished archive start from it.
  Entries good() const { return entries(manifest_for(db, files.size())); }
};

// The manifest of a backup made by another release of the program.
std::string manifest_of_version(std::string_view database, std::uint64_t attachments, std::string version) {
  // Digest, count and schema version are all acceptable, so a manifest made here is not refused
  // itself. The version text matters only when the database turns out to be newer, and is then
  // named in the message.
  BackupManifest m;
  m.application_version = std::move(version);
  m.schema_version = current_schema_version;
  m.created_at = "2026-03-01T08:15:30.250+00:00";
  m.database_sha256 = crypto::sha256_hex(database);
  m.attachment_count = attachments;
  return write_manifest(m);
}

// A database snapshot changed by the given SQL.
std::string changed_database(const std::string& db, const std::string& sql) {
  TempDir dir;
  const fs::path file = dir.path() / "changed.sqlite";
  write_file(file, db);
  {
    // The connection lives in its own block and is closed before the file is read back. Until then
    // part of the change might not be in the main file.
    auto conn = db::Connection::open(file.string());
    EXPECT_TRUE(conn);
    auto done = (*conn)->exec_script(sql);
    EXPECT_TRUE(done) << done.error().diagnostic();
  }
  return read_file(file);
}

// Each case starts from a backup that would restore and spoils one thing, with digests and counts
// made to match wherever the fault lies deeper. Without that an earlier check would refuse the
// file and the intended one would never run. The untouched pieces are restored at the end, which
// shows that the refusals come from the damage and not from the pieces.
TEST(BackupRestore, HostileOrDamagedFilesAreRefusedWithTheirMessageAndLeaveNothingBehind) {
  CommandHarness source;
  const std::string company = create_company(source);
  store_attachment(source, company, "attachments/a.pdf", "alpha");
  store_attachment(source, company, "attachments/收据.png", "receipt");
  Pieces p{database_snapshot(source)};

  const auto plain = [](const Entries& e) { return backup_file_of(zip_of(e)); };
  // Patches the finished ZIP before the envelope is put around it. The envelope digest is then
  // taken from the patched bytes, so the refusal has to come from the ZIP checks and not from the
  // integrity check outside them.
  const auto patched = [&](const Entries& e, const std::function<void(std::string&)>& patch) {
    std::string z = zip_of(e);
    patch(z);
    return backup_file_of(z);
  };
  // The count is a separate argument so that a case can make the manifest disagree with the files
  // it carries.
  const auto with_files = [&](Entries files, std::uint64_t count) {
    Pieces q = p;
    q.files = std::move(files);
    return q.entries(manifest_for(p.db, count));
  };
  // Writes a new manifest for the changed database, so its digest matches. What is refused is the
  // content and not a changed byte.
  const auto with_db = [&](const std::string& db, std::uint64_t count = 2) {
    Pieces q = p;
    q.db = db;
    return q.entries(manifest_for(db, count));
  };
  auto envelope = Json::parse(plain(p.good()));
  envelope["formatVersion"] = 2;
  const std::string sealed = backup_file_of(zip_of(p.good()), std::string("the password"));
  auto sealed_12 = Json::parse(sealed);
  sealed_12["saltBase64"] = crypto::base64_encode(std::string(12, 's'));
  auto sealed_mem = Json::parse(sealed);
  sealed_mem["kdfMemoryKib"] = 65536;
  // The manifest stays valid JSON with good values. The 20000 spaces in an additional member only
  // push it over its size cap.
  Json padded = Json::parse(manifest_for(p.db, 2));
  padded["padding"] = std::string(20000, ' ');

  const std::string unsafe_path = "file: The backup contains an unsafe path.";
  const std::string unsafe_attachment = "file: The backup contains an unsafe or oversized attachment.";
  const std::string over_limit = "file: The backup attachments exceed the safe extraction limit or contain duplicates.";
  const std::string failed_validation = "file: The backup database failed validation.";
  const std::string unsupported_version = "file: This backup was created by an unsupported Tallowen version.";
  const std::int64_t last_step = db::schema_migrations().back().version;
  // A step record as the runner writes it, with a checksum of its own.
  const auto record_step = [](std::int64_t version) {
    // The version number decides the answer. One past the last step means a newer release, and the
    // user is told to update; step 0 lies below the last step and is unknown to this build, so the
    // backup is merely unsupported.
    return "INSERT INTO _schema_migrations(version,description,success,checksum,execution_time) VALUES(" +
           std::to_string(version) + ",'another step',1,x'0102',1);";
  };
  struct Case {
    std::string name;
    // A function and not a string, so each file is built when its turn comes and the large ones
    // are not all held at once.
    std::function<std::string()> file;  // the decoded file; "<base64>..." sends the rest as the Base64 text
    std::string refusal;
    Json password = nullptr;
  };
  const std::vector<Case> cases{
      {"empty", [] { return std::string(); }, "file: The backup is empty or exceeds 32 GB."},
      {"not Base64", [] { return std::string("<base64>@@@@"); }, "file: The backup file is not valid."},
      {"not an envelope", [] { return std::string("PK not json"); }, "file: The backup envelope is not valid."},
      {"format version 2", [&] { return envelope.dump(); }, "file: This backup format version is not supported."},
      {"memory cost changed", [&] { return sealed_mem.dump(); },
       "file: The encrypted backup parameters are not supported.", "the password"},
      {"salt of 12 bytes", [&] { return sealed_12.dump(); }, "file: The encrypted backup parameters are invalid.",
       "the password"},
      {"no password", [&] { return sealed; }, "password: Enter the password for this encrypted backup."},
      {"wrong password", [&] { return sealed; },
       "password: The backup password is incorrect or the file is corrupted.", "the passw0rd"},
      {"not a ZIP archive", [&] { return backup_file_of("just some bytes"); }, "file: The backup archive is invalid."},
      {"no manifest", [&] { return plain({{"database.sqlite", p.db}}); },
       "file: The backup manifest is missing."},
      {"manifest over its cap", [&] { return plain(p.entries(padded.dump())); }, "file: The backup manifest is invalid."},
      {"manifest inflating past its declared size",
       [&] { return patched(p.good(), [](std::string& z) { set_declared_size(z, "manifest.json", 20); }); },
       "file: The backup manifest is invalid."},
      {"manifest not JSON", [&] { return plain(p.entries("{")); }, "file: The backup manifest is invalid."},
      {"newer schema in the manifest", [&] { return plain(p.entries(manifest_for(p.db, 2, 10))); },
       "file: This backup was created by an unsupported Tallowen version."},
      {"no database", [&] { return plain({{"manifest.json", manifest_for(p.db, 0)}}); },
       "file: The database snapshot is missing."},
      {"database digest differs", [&] { return plain(p.entries(manifest_for("other", 2))); },
       "file: The database snapshot integrity check failed."},
      {"database inflating past its declared size",
       [&] { return patched(p.good(), [](std::string& z) { set_declared_size(z, "database.sqlite", 4096); }); },
       "file: The database snapshot is too large."},
      {"database failing its integrity check",
       [&] {
         // The index is built in ascending order and its definition is then rewritten to
         // descending. The stored entries now contradict the schema, which SQLite's integrity
         // check reports, while the file still opens normally.
         return plain(with_db(changed_database(
             p.db, "CREATE TABLE t(x); CREATE INDEX ix ON t(x); INSERT INTO t VALUES(1),(2),(3); "
                   "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql='CREATE INDEX ix ON t(x DESC)' "
                   "WHERE name='ix'; PRAGMA writable_schema=OFF;")));
       },
       failed_validation},
      {"database of a newer schema",
       [&] {
         // The manifest still names an accepted schema version. The database has to be asked for
         // its own, and here it says 10.
         return plain(with_db(changed_database(
             p.db, "UPDATE schema_metadata SET value='10' WHERE key='application_schema';")));
       },
       failed_validation},
      {"database recording a step of a newer release",
       [&] { return plain(with_db(changed_database(p.db, record_step(last_step + 1)))); },
       "file: This backup was created by a newer Tallowen version. Update Tallowen to restore it."},
      {"database recording a step of a newer release that the manifest names",
       [&] {
         // Seven steps ahead of this build, with a manifest that names the release. The message
         // can then quote 1.4.0, which the case before this one could not do.
         const std::string db = changed_database(p.db, record_step(last_step + 7));
         Pieces q = p;
         q.db = db;
         return plain(q.entries(manifest_of_version(db, 2, "1.4.0")));
       },
       "file: This backup was created by a newer Tallowen version (1.4.0). Update Tallowen to restore it."},
      {"database recording a step this build lacks below its last",
       [&] { return plain(with_db(changed_database(p.db, record_step(0)))); }, unsupported_version},
      {"database whose step changed",
       [&] {
         return plain(
             with_db(changed_database(p.db, "UPDATE _schema_migrations SET checksum=x'00' WHERE version=1;")));
       },
       unsupported_version},
      {"database whose step failed",
       [&] {
         // The last step is recorded but marked as failed, so its presence alone must not count as
         // done.
         return plain(with_db(changed_database(
             p.db, "UPDATE _schema_migrations SET success=0 WHERE version=" + std::to_string(last_step) + ";")));
       },
       unsupported_version},
      {"database without step records",
       [&] { return plain(with_db(changed_database(p.db, "DROP TABLE _schema_migrations;"))); }, failed_validation},
      // Schema objects of its own, with every digest made to match: the
      // restored books would run them.
      {"database with a trigger changing what payments store",
       [&] {
         // Were this trigger restored, a payment entered as 500 would be stored as 5000. Digests
         // cannot reveal it, since they were made from the changed database, so the schema objects
         // themselves have to be compared.
         return plain(with_db(changed_database(
             p.db, "CREATE TRIGGER pay_more AFTER INSERT ON payments BEGIN UPDATE payments SET "
                   "amount_minor = NEW.amount_minor * 10 WHERE id = NEW.id; END;")));
       },
       failed_validation},
      {"database with a trigger refusing every new customer",
       [&] {
         return plain(with_db(changed_database(
             p.db, "CREATE TRIGGER no_customers BEFORE INSERT ON customers BEGIN SELECT RAISE(ABORT, 'no'); END;")));
       },
       failed_validation},
      {"database with a view of its own",
       [&] { return plain(with_db(changed_database(p.db, "CREATE VIEW everyone AS SELECT * FROM customers;"))); },
       failed_validation},
      {"database without one of its indexes",
       [&] {
         // The comparison works in both directions: an object that is absent is refused just as
         // one that was added.
         return plain(with_db(changed_database(p.db, "DROP INDEX idx_payments_company_method;")));
       },
       failed_validation},
      {"database whose payments lost a check in place",
       [&] {
         // Edits the stored table definition directly and touches no row. Names and number of
         // objects stay the same, so only comparing the definition text shows that amounts of zero
         // or less would now be accepted.
         return plain(with_db(changed_database(
             p.db, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql=replace(sql, "
                   "'CHECK (amount_minor > 0)', '') WHERE name='payments'; PRAGMA writable_schema=OFF;")));
       },
       failed_validation},
      {"database with an empty step record",
       [&] { return plain(with_db(changed_database(p.db, "DELETE FROM _schema_migrations;"))); }, failed_validation},
      {"database recording only a later step",
       [&] { return plain(with_db(changed_database(p.db, "DELETE FROM _schema_migrations WHERE version=1;"))); },
       failed_validation},
      {"database with an empty schema record",
       [&] {
         return plain(with_db(changed_database(
             p.db, "UPDATE schema_metadata SET value='' WHERE key='application_schema';")));
       },
       failed_validation},
      {"database schema not a number",
       [&] {
         // The trailing space matters: a lenient number parser would read "9 " as 9 and let it
         // through.
         return plain(with_db(changed_database(
             p.db, "UPDATE schema_metadata SET value='9 ' WHERE key='application_schema';")));
       },
       failed_validation},
      {"climbing entry", [&] { return plain(with_files({{"../evil", "x"}}, 0)); }, unsafe_path},
      {"absolute entry", [&] { return plain(with_files({{"/etc/x", "x"}}, 0)); }, unsafe_path},
      {"climbing out of the attachments",
       [&] { return plain(with_files({{"files/attachments/../../../x", "x"}}, 0)); }, unsafe_path},
      {"NUL in a name",
       [&] {
         return patched(with_files({{"files/attachments/aXb", "x"}}, 1), [](std::string& z) {
           rename_entry(z, "files/attachments/aXb", std::string("files/attachments/a\0b", 21));
         });
       },
       unsafe_path},
      {"link entry",
       [&] {
         // Mode 0120777 marks a symbolic link, and the entry's content would be its target. The
         // kind has to be judged from the mode, because name, size and count are all in order.
         return patched(with_files({{"files/attachments/a.pdf", "/etc/passwd"}}, 1),
                        [](std::string& z) { set_unix_mode(z, "files/attachments/a.pdf", 0120777); });
       },
       unsafe_path},
      {"device entry",
       [&] {
         // Mode 0020600 marks a character device, which must be refused just as the link is.
         return patched(with_files({{"files/attachments/a.pdf", ""}}, 1),
                        [](std::string& z) { set_unix_mode(z, "files/attachments/a.pdf", 0020600); });
       },
       unsafe_path},
      {"dot-dot inside the attachments", [&] { return plain(with_files({{"files/attachments/x/../a.pdf", "x"}}, 1)); },
       unsafe_attachment},
      {"declared over 10 MiB",
       [&] {
         // One byte over the limit: 10 times 1048576 is 10485760. The content is still the five
         // bytes of "alpha", so the declared size alone is enough for a refusal.
         return patched(p.good(), [](std::string& z) { set_declared_size(z, "files/attachments/a.pdf", 10485761); });
       },
       unsafe_attachment},
      {"attachment inflating past its declared size",
       [&] {
         // Declares 5 bytes but inflates to 5000. The declared size passes the limit, so the
         // reading itself has to stop once it is exceeded.
         return patched(with_files({{"files/attachments/a.pdf", std::string(5000, 'a')}}, 1),
                        [](std::string& z) { set_declared_size(z, "files/attachments/a.pdf", 5); });
       },
       unsafe_attachment},
      {"duplicate after normalising",
       [&] { return plain(with_files({{"files/attachments/x/a", "1"}, {"files/attachments/x//a", "2"}}, 2)); },
       over_limit},
      {"one file more than the manifest counts",
       [&] {
         // Three files against a count of two. The message speaks of missing files, but it covers
         // this surplus too.
         Entries files = p.files;
         files.push_back({"files/attachments/extra.pdf", "extra"});
         return plain(with_files(files, 2));
       },
       "file: One or more attachment files are missing from the backup."},
      {"a row without its file",
       [&] { return plain(with_files({{"files/attachments/a.pdf", "alpha"}}, 1)); },
       "file: The attachment manifest does not match the database snapshot."},
      {"a file whose bytes changed",
       [&] { return plain(with_files({{"files/attachments/a.pdf", "alphA"}, p.files[1]}, 2)); },
       "file: An attachment failed its integrity check."},
      {"a row with an unsafe path",
       [&] {
         // The archive entries are in order here and the bad path stands in the database row, so
         // the rows need a path check of their own.
         return plain(with_db(changed_database(
             p.db, "UPDATE attachments SET relative_path='attachments/../a.pdf' WHERE relative_path='attachments/a.pdf';")));
       },
       "file: The backup contains an unsafe attachment path."},
      {"two rows naming one file",
       [&] {
         // After normalising, both rows name attachments/a.pdf. Size 5 is the length of "alpha"
         // and the digest is copied from the other row, so each row would match the file by
         // itself. Only pairing rows and files one to one shows that the second file belongs to no
         // row.
         return plain(with_db(changed_database(
             p.db, "UPDATE attachments SET relative_path='attachments//a.pdf', size_bytes=5, sha256=(SELECT sha256 "
                   "FROM attachments WHERE relative_path='attachments/a.pdf') WHERE relative_path='attachments/收据.png';")));
       },
       "file: The attachment manifest does not match the database snapshot."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new data folder for each case, so nothing left by one can hide or cause the outcome of
    // another.
    CommandHarness h;
    const std::string file = c.file();
    // The marker is eight characters long. What follows it is sent as it stands, which is the way
    // to deliver text that is not Base64.
    const std::string text = file.starts_with("<base64>") ? file.substr(8) : crypto::base64_encode(file);
    auto r = h.call("backup_restore", {{"input", {{"bytesBase64", text}, {"password", c.password}}}});
    EXPECT_EQ(outcome(r), c.refusal);
    expect_nothing_staged(h);
    // A refused restore must not show up in the live history, either as restored or as failed.
    EXPECT_EQ(count_rows(h, "backup_history"), 0);
  }

  // The same pieces, untouched, restore; entries outside the attachments are ignored.
  CommandHarness h;
  // The additional entry lies outside files/attachments, so the manifest's count of two still
  // holds and the file must not be staged.
  Entries extra = p.good();
  extra.push_back({"notes/readme.txt", "ignored"});
  auto r = restore(h, plain(extra));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(listing(h.data_dir() / "restore.pending.attachments"), (std::vector<std::string>{"a.pdf", "收据.png"}));

  // The planner's statistics that a large live database keeps are no object
  // of its own.
  CommandHarness analysed;
  // ANALYZE adds SQLite's own statistics table to the schema, and the comparison of schema objects
  // has to pass over it. The restore goes to a second harness because the first one already has a
  // restore waiting and would answer with a conflict.
  const auto with_statistics = with_db(changed_database(p.db, "ANALYZE;"));
  r = restore(analysed, plain(with_statistics));
  ASSERT_TRUE(r.ok()) << r.text;
}

}  // namespace
}  // namespace tallowen::testing::backups
