// Attachments: adding (input checks, the stored file and its row) and
// exporting (the checks of the stored file against its row).

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "application/expenses/expense_test_support.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"

namespace tallowen::testing::expenses {
namespace {

namespace fs = std::filesystem;

// Drives the attachment commands through the harness `h` and compares each reply with the row in
// the attachments table and the files on disk. AttachmentTest gives the tests one owner,
// expense-1, and builds the requests to add and export. LostFileTest adds listing, removal and
// replacement, with backups and the expense list as witnesses of the result. Row and file must
// agree, so tests damage one of them by SQL or by file calls and then expect a named refusal.
// Paths on disk are read from the row, so a test adds an attachment before it asks where the file
// lies.
constexpr std::int64_t ten_mib = 10 * 1024 * 1024;
// Failures are compared as one text, the field, a colon and the sentence, so a right sentence
// reported for the wrong field fails too. The sentence says 10 MB, but the limit tested is
// ten_mib, 10,485,760 bytes.
const std::string size_message = "file: Attachments must be between 1 byte and 10 MB.";
const std::string base64_message = "file: The attachment is not valid base64 data.";
const std::string media_message = "file: Only images, PDF, and text attachments are supported.";
const std::string name_message = "fileName: The file name is not valid.";
const std::string integrity_message = "attachment: The attachment failed its integrity check.";

// A file that cannot be opened reads as an empty string, so a missing file shows up as a
// difference in text and not as an error.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AttachmentTest : public ExpensesTest {
 protected:
  // input() names expense-1 as the owner, and adding needs a live owner, so the row must exist
  // before a test body runs.
  void SetUp() override {
    ExpensesTest::SetUp();
    expense_row("expense-1");
  }

  // With no arguments this is a request that is accepted; a test changes just the part it is
  // about, so a refusal can be put down to that part.
  Json input(const std::string& bytes = "receipt bytes", const std::string& file_name = "receipt.pdf",
             std::optional<std::string> content_type = "application/pdf") const {
    Json in = {{"companyId", company},
               {"entityType", "expense"},
               {"entityId", "expense-1"},
               {"fileName", file_name},
               {"bytesBase64", crypto::base64_encode(bytes)}};
    // std::nullopt leaves the key out altogether, which differs from sending a blank type.
    if (content_type) in["contentType"] = *content_type;
    return in;
  }

  Reply add(const Json& in) { return h.call("attachment_add", {{"input", in}}); }

  // Adds and answers the record (a refusal fails the test).
  OJson added(const Json& in) {
    auto r = add(in);
    return must_succeed(r);
  }

  // An empty company_id stands for the fixture's own company; another id asks for the same
  // attachment from outside its company.
  Reply export_file(const std::string& attachment_id, const std::string& company_id = {}) {
    return h.call("attachment_export",
                  {{"companyId", company_id.empty() ? company : company_id}, {"attachmentId", attachment_id}});
  }

  fs::path folder() const { return h.data_dir() / "attachments"; }
  // Reads the path from the row at the time of the call. Tests that later remove the attachment or
  // alter its relative_path take the path first and keep it.
  fs::path stored_path(const std::string& id) {
    return h.data_dir() / sql_value<std::string>(h, "SELECT relative_path FROM attachments WHERE id = ?", id);
  }
  // A folder that cannot be opened gives an empty list, because the error code is taken and not
  // thrown. The order of entries is unspecified, so with more than one file only the number is
  // compared.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(), ec)) names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(AttachmentTest, StoresThePrivateFileAndAnswersItsRecord) {
  // The spaces around the name are trimmed before it is stored, while its inner space and the
  // capitals of the extension stay.
  const OJson record = added(input("%PDF-1.7 receipt", "  Receipt March.PDF  "));
  EXPECT_EQ(keys_of(record),
            (std::vector<std::string>{"id", "fileName", "contentType", "sizeBytes", "sha256", "createdAt"}));
  const std::string id = record["id"];
  EXPECT_EQ(record["fileName"], "Receipt March.PDF");
  EXPECT_EQ(record["contentType"], "application/pdf");
  // "%PDF-1.7" is 8 bytes, the space 1 and "receipt" 7, so 16.
  EXPECT_EQ(record["sizeBytes"], 16);
  EXPECT_EQ(record["sha256"], crypto::sha256_hex("%PDF-1.7 receipt"));

  EXPECT_EQ(sql_value<std::string>(h, "SELECT relative_path FROM attachments WHERE id = ?", id),
            "attachments/" + id + ".PDF");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT entity_type || '/' || entity_id FROM attachments WHERE id = ?", id),
            "expense/expense-1");
  const fs::path file = stored_path(id);
  EXPECT_EQ(file_text(file), "%PDF-1.7 receipt");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. What remains must be owner-only
  // access: 0600 for the file, and 0700 for the folder below.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing but the stored file is left in the folder (no temporary sibling).
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{id + ".PDF"}));

  // Export answers the name and type from the record and the same bytes that were sent, which
  // closes the round trip.
  auto exported = export_file(id);
  ASSERT_TRUE(exported.ok()) << exported.text;
  EXPECT_EQ(keys_of(exported.json), (std::vector<std::string>{"fileName", "mediaType", "bytesBase64", "sizeBytes"}));
  EXPECT_EQ(exported.json["fileName"], "Receipt March.PDF");
  EXPECT_EQ(exported.json["mediaType"], "application/pdf");
  EXPECT_EQ(exported.json["bytesBase64"], crypto::base64_encode("%PDF-1.7 receipt"));
  EXPECT_EQ(exported.json["sizeBytes"], 16);
}

// Each byte string has exactly one accepted spelling. "QQ==" is 010000 010000: eight bits make the
// byte 'A' and the last four are zero. In "QR==" the R is 010001, so a spare bit is set and the
// text is refused, though a lax decoder would read the same byte.
TEST_F(AttachmentTest, AcceptsOnlyCanonicalBase64) {
  struct Case {
    std::string text;
    std::string expected;  // "ok" or the failure
  };
  const std::vector<Case> cases = {
      {"QQ==", "ok"},              // one byte
      {"QUI=", "ok"},              // two bytes
      {"QUJD", "ok"},              // three bytes
      {"+/+/", "ok"},              // the standard alphabet's last two characters
      {"QQ", base64_message},      // padding left out
      {"QQ=", base64_message},     // padding cut short
      {"QR==", base64_message},    // bits beyond the byte set
      {"QUJ=", base64_message},    // the same for two bytes
      {"Q Q==", base64_message},   // white space
      {"QQ==\n", base64_message},  // a line break
      {" QQ==", base64_message},   // white space around it is not trimmed
      {"QUJ-", base64_message},    // the URL-safe alphabet
      {"QUJ_", base64_message},
      {"QQ==QQ==", base64_message},  // padding before the end
      {"====", base64_message},
      {"Q===", base64_message},
      {"", size_message},  // no bytes at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    Json in = input();
    in["bytesBase64"] = c.text;
    EXPECT_EQ(failure_of(add(in)), c.expected);
  }
  // One row for each of the four accepted texts. They share owner and file name, so a repeated
  // name is no ground for refusal, and the refused texts left no row.
  EXPECT_EQ(count_rows(h, "attachments"), 4);
}

// Tries both ends of the range: 1 and 10,485,760 bytes are taken, 10,485,761 is not. The size is
// that of the decoded bytes; the base64 text of the largest file is about a third longer.
TEST_F(AttachmentTest, StoresOneByteToTenMebibytes) {
  EXPECT_EQ(failure_of(add(input(std::string(1, 'x')))), "ok");
  EXPECT_EQ(failure_of(add(input(std::string(ten_mib, 'x')))), "ok");
  EXPECT_EQ(failure_of(add(input(std::string(ten_mib + 1, 'x')))), size_message);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT MAX(size_bytes) FROM attachments"), ten_mib);
  // Two files for the two accepted sizes: the refused one left nothing in the folder.
  EXPECT_EQ(folder_entries().size(), 2u);
}

// The type is judged by the text of contentType alone: the name is file.bin and the content
// "bytes" in every case. The comparison is case-sensitive and takes no parameters such as a
// charset. The 101-character type gets the length sentence and not the media one, so length is
// checked first.
TEST_F(AttachmentTest, AcceptsImagesPdfAndPlainTextOnly) {
  struct Case {
    std::optional<std::string> type;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"image/png", "ok"},
      {"image/svg+xml", "ok"},
      {"text/plain", "ok"},
      {"application/pdf", "ok"},
      {" application/pdf ", "ok"},
      {std::nullopt, "ok"},
      {"   ", "ok"},
      {"IMAGE/PNG", media_message},
      {"text/csv", media_message},
      {"text/html", media_message},
      {"text/plain; charset=utf-8", media_message},
      {std::string(101, 'a'), "contentType: " + length_sentence(100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.value_or("(absent)"));
    EXPECT_EQ(failure_of(add(input("bytes", "file.bin", c.type))), c.expected);
  }
  // The absent type and the blank one are both stored as NULL. The count of 2 for application/pdf
  // is the plain text and the one with spaces around it, which is trimmed before it is stored.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM attachments WHERE content_type IS NULL"), 2);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM attachments WHERE content_type = 'application/pdf'"), 2);
}

// The stored name is the id plus the extension of the given name, where the extension may have at
// most 10 bytes after the dot; a longer or absent one becomes ".bin". Bytes count, not characters:
// five é at two bytes each and an x make 11. The NUL case gives its length, 7, because a plain
// literal would end at the "a".
TEST_F(AttachmentTest, NamesTheStoredFileAfterTheIdAndTheNamesExtension) {
  struct Case {
    std::string file_name;
    std::string expected;  // the stored name's part after the id, or the failure
  };
  const std::vector<Case> cases = {
      {"Receipt.PDF", ".PDF"},
      {"archive.tar.gz", ".gz"},
      {"notes", ".bin"},
      {".env", ".bin"},
      {"scan.jpegjpegjpe", ".bin"},        // an extension of 11 bytes
      {"scan.jpegjpegjp", ".jpegjpegjp"},  // 10 bytes
      {"scan.\u00e9\u00e9\u00e9\u00e9\u00e9x", ".bin"},  // 11 bytes in 6 characters
      {"...", "."},                    // an empty extension
      {"a b.", "."},
      {"..", name_message},
      {".", name_message},
      {"a/b.png", name_message},
      {"a\\b.png", name_message},
      {"/etc/passwd", name_message},
      {std::string("a\0b.png", 7), "fileName: " + control_sentence},
      {"   ", "fileName: " + required_sentence},
      {std::string(181, 'n'), "fileName: " + length_sentence(180)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    auto r = add(input("bytes", c.file_name));
    // `expected` has two meanings, a suffix for accepted names and a message for refused ones. A
    // wrong outcome still fails, since a suffix never equals a message and a message never ends a
    // stored path.
    if (!r.ok()) {
      EXPECT_EQ(failure_of(r), c.expected);
      continue;
    }
    const std::string id = r.json["id"];
    // The record keeps the name as the user gave it; only the name on disk is derived.
    EXPECT_EQ(r.json["fileName"], c.file_name);
    EXPECT_EQ(sql_value<std::string>(h, "SELECT relative_path FROM attachments WHERE id = ?", id),
              "attachments/" + id + c.expected);
    EXPECT_TRUE(fs::is_regular_file(stored_path(id)));
  }
}

// The owner is looked up by kind, id and company together, and must not be archived. The kind is
// trimmed but otherwise compared exactly; the id is not even trimmed. An unsupported kind is a
// field error, while a supported kind without a matching owner is not_found.
TEST_F(AttachmentTest, NeedsALiveOwnerOfASupportedKindInTheCompany) {
  const std::string invoice = documents::id_of(saved(draft("invoice")));
  const std::string other = create_company(h, company_input("Other Ltd"));
  expense_row("other-expense", "2025-03-01", "Other", 100, 0, "MYR", std::nullopt, other);
  expense_row("archived-expense");
  // Sets the archive mark directly in the table, so the row is still there and only deleted_at can
  // be the reason for the refusal.
  sql_run(h, "UPDATE expenses SET deleted_at = '2025-03-02' WHERE id = 'archived-expense'");
  struct Case {
    std::string kind;
    std::string entity_id;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"expense", "expense-1", "ok"},
      {" expense ", "expense-1", "ok"},
      {"invoice", invoice, "ok"},
      {"quote", invoice, "not_found"},  // each kind looks in its own table
      {"credit_note", invoice, "not_found"},
      {"expense", invoice, "not_found"},
      {"expense", "archived-expense", "not_found"},
      {"expense", "other-expense", "not_found"},
      {"expense", " expense-1", "not_found"},  // the id is used as given
      {"Expense", "expense-1", "entityType: This attachment owner is not supported."},
      {"product_image", "expense-1", "entityType: This attachment owner is not supported."},
      {"expenses' OR 1=1 --", "expense-1", "entityType: This attachment owner is not supported."},
      {"", "expense-1", "entityType: " + required_sentence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.entity_id);
    Json in = input();
    in["entityType"] = c.kind;
    in["entityId"] = c.entity_id;
    EXPECT_EQ(failure_of(add(in)), c.expected);
  }
  // The three accepted cases are the expense, the same with a padded kind, and the invoice; rows
  // and files must both stop at three.
  EXPECT_EQ(count_rows(h, "attachments"), 3);
  EXPECT_EQ(folder_entries().size(), 3u);
}

// The first add runs before the trigger exists, so the folder is there with one file in it. A
// count of 1 afterwards then shows two things: the second file is gone, and the first was not
// taken along with it.
TEST_F(AttachmentTest, AFailedInsertLeavesNoFileBehind) {
  ASSERT_TRUE(add(input()).ok());
  sql_run(h, "CREATE TRIGGER refuse_attachments BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_EQ(add(input("second file")).json, database_error());
  EXPECT_EQ(count_rows(h, "attachments"), 1);
  EXPECT_EQ(folder_entries().size(), 1u);
}

TEST_F(AttachmentTest, ExportRefusesAFileChangedRemovedOrReachedThroughALink) {
  const std::string id = added(input("original bytes", "scan.png", "image/png"))["id"];
  const fs::path file = stored_path(id);
  // Lies beside the data folder, not within it, and carries the attachment's id so that it does
  // not meet another test's folder.
  const fs::path outside = h.data_dir().parent_path() / ("outside-" + id);
  fs::create_directories(outside);

  struct Case {
    std::string name;
    std::function<void()> change;
    std::string expected;
  };
  // "changed bytes!" and "original bytes" are both 14 bytes long, so the edited case can be told
  // only by the digest; "grown" (18 bytes) and "cut" (3) differ in size as well. The lambdas hold
  // references to `file` and `outside`, which outlive the loop.
  const std::vector<Case> cases = {
      {"edited", [&] { std::ofstream(file, std::ios::binary) << "changed bytes!"; }, integrity_message},
      {"grown", [&] { std::ofstream(file, std::ios::binary | std::ios::app) << "more"; }, integrity_message},
      {"cut", [&] { fs::resize_file(file, 3); }, integrity_message},
      {"removed", [&] { fs::remove(file); }, "file"},
      // The same bytes behind a link, even one into the data folder, are
      // refused: nothing on the way is followed.
      {"file replaced by a link",
       [&] {
         std::ofstream(h.data_dir() / "copy", std::ios::binary) << "original bytes";
         fs::remove(file);
         fs::create_symlink(h.data_dir() / "copy", file);
       },
       "permission"},
      {"folder replaced by a link",
       [&] {
         // The copy must be made before the folder goes, or there would be nothing to copy. The
         // file then has its right name and bytes behind the linked folder, so the link alone is
         // the reason for the refusal.
         fs::copy_file(file, outside / file.filename());
         fs::remove_all(folder());
         fs::create_directory_symlink(outside, folder());
       },
       "permission"},
      {"a pipe in the file's place",
       [&] {
         // Opening a pipe for reading normally waits for a writer, and here none comes. An export
         // that opened it in that way would hang the test instead of failing it.
         fs::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       "permission"},
      {"a folder in the file's place",
       [&] {
         fs::remove(file);
         fs::create_directory(file);
       },
       "permission"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the stored file.
    fs::remove_all(folder());
    // After the folder-link case folder() is itself a link, and remove_all takes away the link
    // without following it. The copy outside has to be cleared separately.
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::create_directory(folder());
    std::ofstream(file, std::ios::binary) << "original bytes";
    // Shows that the rebuilt file is accepted, so the refusal that follows comes from the change
    // and not from the rebuilding.
    ASSERT_TRUE(export_file(id).ok());
    c.change();
    EXPECT_EQ(failure_of(export_file(id)), c.expected);
  }
  fs::remove_all(outside);
}

TEST_F(AttachmentTest, ExportChecksTheRowBeforeTheFile) {
  const std::string id = added(input("plain words", "notes.txt", std::nullopt))["id"];
  auto r = export_file(id);
  ASSERT_TRUE(r.ok()) << r.text;
  // No type was given, so the row holds NULL and export falls back to the general binary type.
  EXPECT_EQ(r.json["mediaType"], "application/octet-stream");

  const std::string other = create_company(h, company_input("Other Ltd"));
  EXPECT_EQ(export_file(id, other).json, not_found_error());
  EXPECT_EQ(export_file("no-such-attachment").json, not_found_error());

  // These paths are refused by their form: absolute, empty, or with a "..", "." or empty part. The
  // message speaks of the path and not of a missing or altered file, even where the path leads to
  // an existing one.
  for (const std::string path : {"/etc/passwd", "../tallowen.sqlite", "attachments/../tallowen.sqlite",
                                 "attachments/./x", "attachments//x", ""}) {
    SCOPED_TRACE(path);
    sql_run(h, "UPDATE attachments SET relative_path = ? WHERE id = ?", path, id);
    EXPECT_EQ(failure_of(export_file(id)), "attachment: The attachment path is invalid.");
  }
  // A path of plain names reaching the database file is opened beneath the data
  // folder, and checked against the row like any stored file.
  sql_run(h, "UPDATE attachments SET relative_path = 'tallowen.sqlite' WHERE id = ?", id);
  EXPECT_EQ(failure_of(export_file(id)), integrity_message);
  // The right path is put back in the same statement, so that deleted_at is the only thing left
  // that can make the export fail.
  sql_run(h, "UPDATE attachments SET deleted_at = '2025-01-01', relative_path = 'attachments/' || id || '.txt' WHERE id = ?",
          id);
  EXPECT_EQ(export_file(id).json, not_found_error());
}

// --- a receipt whose file is lost ----------------------------------------------------

class LostFileTest : public AttachmentTest {
 protected:
  // The kind is sent as given. Unlike attachment_add, which trims " expense ", this command
  // refuses a kind with spaces around it.
  Reply missing_list(const std::string& entity_type = "expense", const std::string& entity_id = "expense-1") {
    return h.call("attachment_missing_list",
                  {{"companyId", company}, {"entityType", entity_type}, {"entityId", entity_id}});
  }
  Reply remove(const std::string& id, const std::string& company_id = {}) {
    return h.call("attachment_remove",
                  {{"companyId", company_id.empty() ? company : company_id}, {"attachmentId", id}});
  }
  // The request names no owner: the new attachment takes over that of the one it replaces.
  Reply replace(const std::string& id, const std::string& bytes = "new receipt", const std::string& name = "new.png",
                std::optional<std::string> type = "image/png") {
    Json in = {{"companyId", company}, {"attachmentId", id}, {"fileName", name},
               {"bytesBase64", crypto::base64_encode(bytes)}};
    if (type) in["contentType"] = *type;
    return h.call("attachment_replace", {{"input", in}});
  }
  // Backs up without a password and folds the reply into one text, "ok" or the failure, so that it
  // can be compared before and after a repair.
  std::string backup_outcome() {
    auto r = h.call("backup_create", {{"input", {{"companyId", company}}}});
    return r.ok() ? "ok" : failure_of(r);
  }
  // Gives the names in the order the expense list shows them, for expense-1 alone. The reply is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
  std::vector<std::string> live_names() {
    std::vector<std::string> out;
    auto r = h.call("expense_list", {{"input", {{"companyId", company}, {"search", ""}, {"limit", 25}, {"offset", 0}}}});
    EXPECT_TRUE(r.ok()) << r.text;
    for (const auto& expense : r.json["items"])
      if (expense["id"] == "expense-1")
        for (const auto& a : expense["attachments"]) out.push_back(a["fileName"]);
    return out;
  }
};

TEST_F(LostFileTest, TheRecordNamesEachAttachmentWhoseFileABackupCannotTake) {
  const std::string kept = added(input("kept", "kept.pdf"))["id"];
  const std::string lost = added(input("lost", "lost.pdf"))["id"];
  const std::string linked = added(input("linked", "linked.pdf"))["id"];
  const std::string emptied = added(input("emptied", "emptied.pdf"))["id"];
  const fs::path outside = h.data_dir().parent_path() / ("outside-" + linked);
  // The link's target holds the very bytes of the lost file, so the attachment is listed because
  // of the link and not because of its contents.
  std::ofstream(outside, std::ios::binary) << "linked";
  fs::remove(stored_path(lost));
  fs::remove(stored_path(linked));
  fs::create_symlink(outside, stored_path(linked));
  // The path is a file at first, and a directory cannot be made over it, hence the removal in
  // between.
  const fs::path folder_file = stored_path(emptied);
  fs::remove(folder_file);
  fs::create_directory(folder_file);
  auto r = missing_list();
  ASSERT_TRUE(r.ok()) << r.text;
  // Newest first, as the record lists them.
  EXPECT_EQ(r.json, OJson({emptied, linked, lost}));
  (void)kept;
  // An unknown id of a supported kind has nothing missing, which is an empty list and not an
  // error.
  EXPECT_EQ(missing_list("expense", "no-such-expense").json, OJson::array());
  EXPECT_EQ(failure_of(missing_list("product_image")), "entityType: This attachment owner is not supported.");
  // Only an owner's exact text names it.
  for (const char* other : {"Expense", " expense", ""})
    EXPECT_EQ(failure_of(missing_list(other)), "entityType: This attachment owner is not supported.") << other;
  fs::remove(outside);
}

// One lost file stopped every backup, with nothing to repair it by.
TEST_F(LostFileTest, RemovingOrReplacingTheLostFilesAttachmentLetsBackupsGoOn) {
  const std::string kept = added(input("kept", "kept.pdf"))["id"];
  const std::string first = added(input("first", "first.pdf"))["id"];
  const std::string second = added(input("second", "second.pdf"))["id"];
  // Two files are lost so that repairing one can be seen not to be enough: the backup is refused
  // until the second is dealt with.
  fs::remove(stored_path(first));
  fs::remove(stored_path(second));
  EXPECT_EQ(backup_outcome(), "attachment: An attachment is missing. Repair it before backing up.");

  ASSERT_TRUE(remove(first).ok());
  EXPECT_EQ(missing_list().json, OJson({second}));
  EXPECT_EQ(backup_outcome(), "attachment: An attachment is missing. Repair it before backing up.");

  auto replaced = replace(second, "scanned again", "second-scan.png");
  ASSERT_TRUE(replaced.ok()) << replaced.text;
  const std::string fresh = replaced.json["id"];
  // Replacing makes a new attachment with an id of its own, so callers must go on with the id from
  // the reply.
  EXPECT_NE(fresh, second);
  EXPECT_EQ(replaced.json["fileName"], "second-scan.png");
  EXPECT_EQ(replaced.json["sha256"], crypto::sha256_hex("scanned again"));
  EXPECT_EQ(file_text(stored_path(fresh)), "scanned again");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT entity_type || '/' || entity_id FROM attachments WHERE id = ?", fresh),
            "expense/expense-1");
  EXPECT_EQ(missing_list().json, OJson::array());
  // The replacement is the newest attachment and so comes before kept.pdf, though the one it
  // replaced was added after kept.pdf too.
  EXPECT_EQ(live_names(), (std::vector<std::string>{"second-scan.png", "kept.pdf"}));
  EXPECT_EQ(backup_outcome(), "ok");
  (void)kept;
}

TEST_F(LostFileTest, RemovingAPresentFileTakesTheFileAndNothingElse) {
  const std::string kept = added(input("kept", "kept.pdf"))["id"];
  const std::string gone = added(input("gone", "gone.pdf"))["id"];
  // Taken while the attachment is live, so the check below does not depend on what its row holds
  // after the removal.
  const fs::path gone_file = stored_path(gone);
  ASSERT_TRUE(remove(gone).ok());
  EXPECT_FALSE(fs::exists(gone_file));
  EXPECT_EQ(file_text(stored_path(kept)), "kept");
  EXPECT_EQ(live_names(), (std::vector<std::string>{"kept.pdf"}));
  EXPECT_EQ(export_file(gone).json, not_found_error());
  // A removed attachment is gone for both commands.
  EXPECT_EQ(remove(gone).json, not_found_error());
  EXPECT_EQ(replace(gone).json, not_found_error());

  // A stored path that leads outside the attachments folder is never
  // followed when its row goes.
  const std::string odd = added(input("odd", "odd.pdf"))["id"];
  std::ofstream(h.data_dir() / "notes.txt") << "the user's";
  sql_run(h, "UPDATE attachments SET relative_path = 'notes.txt' WHERE id = ?", odd);
  ASSERT_TRUE(remove(odd).ok());
  EXPECT_EQ(file_text(h.data_dir() / "notes.txt"), "the user's");
}

TEST_F(LostFileTest, RefusesWhatItCannotRemoveOrReplace) {
  const std::string id = added(input())["id"];
  const std::string other = create_company(h, company_input("Other Ltd"));
  const std::string image = crypto::uuid_v7();
  // Written by SQL because attachment_add refuses the kind product_image. No file is made for it,
  // so the test ends with two rows but one file.
  sql_run(h,
          "INSERT INTO attachments(id,company_id,entity_type,entity_id,file_name,relative_path,content_type,"
          "size_bytes,sha256,created_at) VALUES(?,?,'product_image','p1','p.png','attachments/product-sync/p.png',"
          "'image/png',1,'x',CURRENT_TIMESTAMP)",
          image, company);
  // The id is right and the company wrong; the answer is the same as for an id that does not
  // exist.
  EXPECT_EQ(remove(id, other).json, not_found_error());
  EXPECT_EQ(remove("no-such-attachment").json, not_found_error());
  EXPECT_EQ(remove(image).json, not_found_error());
  EXPECT_EQ(replace(image).json, not_found_error());

  struct Case {
    std::string name;
    std::string bytes;
    std::string file_name;
    std::optional<std::string> type;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"a bad name", "x", "a/b.png", "image/png", name_message},
      {"no bytes", "", "b.png", "image/png", size_message},
      {"a type not taken", "x", "b.csv", "text/csv", media_message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused replacements must leave the old attachment in place, which the counts of rows
    // and files after the loop confirm.
    EXPECT_EQ(failure_of(replace(id, c.bytes, c.file_name, c.type)), c.expected);
  }
  // The expense archived: its attachment cannot be replaced, only removed.
  sql_run(h, "UPDATE expenses SET deleted_at = '2025-03-02' WHERE id = 'expense-1'");
  // The default name, bytes and type are all acceptable, so the archived owner is what stops the
  // replacement.
  EXPECT_EQ(replace(id).json, not_found_error());
  EXPECT_EQ(count_rows(h, "attachments"), 2);
  EXPECT_EQ(folder_entries().size(), 1u);
  EXPECT_TRUE(remove(id).ok());
}

}  // namespace
}  // namespace tallowen::testing::expenses
