// A backup travels between the program and the page as a file: the made
// backup waits in the working folder for its download, and a restore reads
// the file the page uploaded, never a copy of it in memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/backups/backup_test_support.hpp"

namespace tallowen::testing::backups {
namespace {

using Json = nlohmann::json;

std::string transfer_outcome(const Reply& r) {
  if (r.ok()) return "ok";
  if (r.failed() && r.json.contains("field"))
    return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
  return r.failed() ? r.json["code"].get<std::string>() : r.text;
}

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> out;
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Puts the bytes where the bridge writes an upload and offers them; the id.
std::string offer_upload(CommandHarness& h, std::string_view bytes) {
  const fs::path tmp = h.data_dir() / "tmp";
  fs::create_directories(tmp);
  auto place = files::TransferFiles::upload_place(tmp);
  write_file(place.path, bytes);
  h.state().transfers.add_upload(place.id, place.path);
  return place.id;
}

Reply restore_upload(CommandHarness& h, const std::string& id, const Json& password = nullptr) {
  return h.call("backup_restore", {{"input", {{"uploadId", id}, {"password", password}}}});
}

TEST(BackupTransfer, ABackupMadeHereIsDownloadedAndRestoredFromItsUploadOnce) {
  CommandHarness source;
  const std::string company = create_company(source);
  store_attachment(source, company, "attachments/a.pdf", "alpha");
  auto made = source.call("backup_create", {{"input", {{"companyId", company}, {"password", "correct horse"}}}});
  ASSERT_TRUE(made.ok()) << made.text;
  EXPECT_FALSE(made.json.contains("bytesBase64"));
  const std::string file = downloaded_file(source, made.json);
  EXPECT_EQ(made.json["sizeBytes"], file.size());
  EXPECT_EQ(files_in(source.data_dir() / "tmp"), std::vector<std::string>{});

  CommandHarness target;
  const std::string id = offer_upload(target, file);
  auto r = restore_upload(target, id, "correct horse");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["attachmentCount"], 1);
  EXPECT_EQ(read_file(target.data_dir() / "restore.pending.attachments/a.pdf"), "alpha");
  // The upload was moved into the restore's working folder and went with it.
  EXPECT_EQ(files_in(target.data_dir() / "tmp"), std::vector<std::string>{});
  EXPECT_EQ(sql_value<std::string>(target, "SELECT status||'|'||encrypted||'|'||size_bytes||'|'||sha256 "
                                           "FROM backup_history"),
            "restored|1|" + std::to_string(file.size()) + "|" + crypto::sha256_hex(file));
  // Its id served once.
  EXPECT_EQ(transfer_outcome(restore_upload(target, id, "correct horse")),
            "file: The chosen backup file is no longer available. Choose it again.");
}

TEST(BackupTransfer, ARefusedUploadIsRemovedAndLeavesNothingStaged) {
  CommandHarness source;
  const std::string company = create_company(source);
  const std::string plain = downloaded_file(source, must_succeed(source.call(
                                                        "backup_create", {{"input", {{"companyId", company}}}})));
  const std::string sealed = downloaded_file(
      source, must_succeed(source.call("backup_create",
                                       {{"input", {{"companyId", company}, {"password", "correct horse"}}}})));
  const std::string gone = "file: The chosen backup file is no longer available. Choose it again.";
  struct Case {
    std::string name;
    std::string bytes;
    Json input;  // "uploadId" is added unless the input names one
    std::string refusal;
  };
  const std::vector<Case> cases{
      {"empty", "", Json::object(), "file: The backup is empty or exceeds 32 GB."},
      {"not an envelope", "PK not json", Json::object(), "file: The backup envelope is not valid."},
      {"encrypted, no password", sealed, Json::object(), "password: Enter the password for this encrypted backup."},
      {"encrypted, wrong password", sealed, {{"password", "wrong horse"}},
       "password: The backup password is incorrect or the file is corrupted."},
      {"Base64 as well", plain, {{"bytesBase64", crypto::base64_encode(plain)}}, "file: The backup file is not valid."},
      {"an id never given", plain, {{"uploadId", std::string(32, 'a')}}, gone},
      {"not an id at all", plain, {{"uploadId", "../tallowen.sqlite"}}, gone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    const std::string id = offer_upload(h, c.bytes);
    Json input = c.input;
    if (!input.contains("uploadId")) input["uploadId"] = id;
    EXPECT_EQ(transfer_outcome(h.call("backup_restore", {{"input", input}})), c.refusal);
    EXPECT_FALSE(fs::exists(h.data_dir() / "restore.pending.sqlite"));
    EXPECT_FALSE(fs::exists(h.data_dir() / "restore.pending.attachments"));
    EXPECT_EQ(count_rows(h, "backup_history"), 0);
    // A refused upload is gone; one that was never named still waits for its restore.
    const bool named = !c.input.contains("uploadId");
    EXPECT_EQ(files_in(h.data_dir() / "tmp"),
              named ? std::vector<std::string>{} : std::vector<std::string>{"upload-" + id});
  }

  // A restore waiting for the restart refuses the next one, whose upload goes too.
  CommandHarness h;
  ASSERT_TRUE(restore_upload(h, offer_upload(h, plain)).ok());
  EXPECT_EQ(transfer_outcome(restore_upload(h, offer_upload(h, plain))), "conflict");
  EXPECT_EQ(files_in(h.data_dir() / "tmp"), std::vector<std::string>{});
}

TEST(BackupTransfer, ADownloadNobodyTakesIsRemovedAfterItsLifetime) {
  files::TransferFiles transfers(std::chrono::steady_clock::duration::zero());
  TempDir dir;
  const fs::path made = dir.path() / "backup-made.tallowen";
  const fs::path uploaded = dir.path() / "upload-x";
  write_file(made, "made");
  write_file(uploaded, "uploaded");
  const std::string download = transfers.add_download({std::make_unique<files::RemovedOnExit>(made), "b.tallowen",
                                                        std::string(backup_media_type), 4});
  transfers.add_upload("x", uploaded);
  EXPECT_TRUE(files::TransferFiles::is_id(download));
  // The next use of the list finds both past their lifetime.
  EXPECT_FALSE(transfers.take_download(download));
  EXPECT_FALSE(transfers.take_upload("x"));
  EXPECT_FALSE(fs::exists(made));
  EXPECT_FALSE(fs::exists(uploaded));
}

}  // namespace
}  // namespace tallowen::testing::backups
