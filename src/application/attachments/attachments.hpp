#pragma once
// Attachments: files a user keeps with a business record (the receipt of an
// expense, a file beside an invoice, quote or credit note).
//
// Each file is stored once, under a name of the program's own making, as
// attachments/<attachment id>.<extension> inside the data folder, and
// recorded in the attachments table with its size and SHA-256. Guarantees of
// every row written here, on which backups rely: relative_path is
// "attachments/" and one plain file name; the file exists and its length and
// digest equal the row's; it is never rewritten. A file is written whole
// (temporary sibling, flushed, renamed; mode 0600, folder 0700) before its
// row exists; when the row cannot be written, the file is removed again.
// Exporting reads the file through descriptors opened without following a
// link and checks it against the row before handing it out.
//
// The attachments folder is data: the page's server never serves it (it
// answers only from the program's embedded assets), so a stored ".svg" or
// ".html" file never becomes a page of the program's origin.
//
// Failures: validation (fields below), not found, file, permission, database.
// No locks, no audit rows; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/exported_file.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::attachments {

using fields::field;

// The largest attachment, in bytes (10 MiB).
inline constexpr std::int64_t max_attachment_bytes = 10 * 1024 * 1024;

// The folder of stored files, relative to the data folder.
inline constexpr std::string_view attachments_folder = "attachments";

// The kinds of record a file can be attached to, as sent and stored.
enum class AttachmentOwner { Invoice, Quote, CreditNote, Expense };

}  // namespace tallowen::attachments

template <>
struct tallowen::fields::EnumTexts<tallowen::attachments::AttachmentOwner> {
  using O = tallowen::attachments::AttachmentOwner;
  static constexpr std::array<std::pair<std::string_view, O>, 4> values = {
      {{"invoice", O::Invoice}, {"quote", O::Quote}, {"credit_note", O::CreditNote}, {"expense", O::Expense}}};
};

namespace tallowen::attachments {

struct AttachmentRecord {
  std::string id;
  std::string file_name;
  std::optional<std::string> content_type;
  std::int64_t size_bytes = 0;
  std::string sha256;
  std::string created_at;

  using R = AttachmentRecord;
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("file_name", &R::file_name),
                      field("content_type", &R::content_type), field("size_bytes", &R::size_bytes),
                      field("sha256", &R::sha256), field("created_at", &R::created_at));
};

// The kinds and limits of an attachment's texts: what it is attached to,
// its file name and its declared media type.
inline constexpr fields::FieldRule attachment_entity_type_rule = fields::single_line(40);
inline constexpr fields::FieldRule attachment_file_name_rule = fields::single_line(180);
inline constexpr fields::FieldRule attachment_content_type_rule = fields::single_line(100);

struct AddAttachmentInput {
  std::string company_id;
  std::string entity_type;
  std::string entity_id;
  std::string file_name;
  std::optional<std::string> content_type;
  std::string bytes_base64;

  using I = AddAttachmentInput;
  static constexpr std::string_view record_name = "AddAttachmentInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()),
      field("entity_type", &I::entity_type).as(attachment_entity_type_rule).texts_of<AttachmentOwner>(), field("entity_id", &I::entity_id),
      field("file_name", &I::file_name).as(attachment_file_name_rule),
      field("content_type", &I::content_type).as(attachment_content_type_rule),
      field("bytes_base64", &I::bytes_base64));
};

// A file handed to the page to save, as every command hands one over.
using ExportedFile = tallowen::ExportedFile;

// What replaces an attachment's file: the new file with its name and type,
// under the rules of attachment_add.
struct ReplaceAttachmentInput {
  std::string company_id;
  std::string attachment_id;
  std::string file_name;
  std::optional<std::string> content_type;
  std::string bytes_base64;

  using I = ReplaceAttachmentInput;
  static constexpr std::string_view record_name = "ReplaceAttachmentInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id), field("attachment_id", &I::attachment_id),
      field("file_name", &I::file_name).as(attachment_file_name_rule),
      field("content_type", &I::content_type).as(attachment_content_type_rule),
      field("bytes_base64", &I::bytes_base64));
};

// The stored file name of a new attachment: the id, ".", and the extension of
// the user's file name (the text after its last ".", when that dot is not
// the name's first character and the text has at most 10 bytes; otherwise
// "bin"; letter case kept; a name ending in "." gives an empty extension).
std::string stored_file_name(std::string_view attachment_id, std::string_view file_name);

// Command attachment_add, its checks in this order (the first failure
// answered, nothing stored):
// - companyId: required_id;
// - entityType: required_text (40), then exactly "invoice", "quote",
//   "credit_note" or "expense", else entityType "This attachment owner is not
//   supported.";
// - fileName: required_text (180); ".", ".." or a name holding "/", "\" or
//   NUL is fileName "The file name is not valid.";
// - bytesBase64: canonical standard Base64 (padding required, no white
//   space), else file "The attachment is not valid base64 data."; 1 to
//   10,485,760 bytes, else file "Attachments must be between 1 byte and 10
//   MB.";
// - contentType: optional_text (100), blank is absent; absent, "image/...",
//   "text/plain" or "application/pdf" (exact case, no parameters), else file
//   "Only images, PDF, and text attachments are supported.";
// - the owner: a live record of that kind with entityId in the company, else
//   not found.
// Then the file is written (the file error when it cannot be) and the row
// inserted with its answer read in one transaction (the database error; the
// file is then removed). Answers the stored record.
Result<AttachmentRecord> attachment_add(db::Pool& pool, const std::filesystem::path& data_dir,
                                        AddAttachmentInput input);

// Command attachment_export: the live attachment of the company (ids used as
// given; none: not found). Its stored path must be relative and made of
// plain names (else attachment "The attachment path is invalid."); the file
// is opened beneath the data folder without following any link: a link on
// the way or a file that is not regular is the permission error, a missing
// file or a failing read the file error; a length or digest other than the
// row's is attachment "The attachment failed its integrity check.". The
// media type is the stored content type or "application/octet-stream".
Result<ExportedFile> attachment_export(db::Pool& pool, const std::filesystem::path& data_dir,
                                       std::string_view company_id, std::string_view attachment_id);

// Command attachment_missing_list: the ids of the live attachments of one
// record (companyId; entityType exactly one of the AttachmentOwner texts,
// else entityType "This attachment owner is not supported."; entityId)
// whose stored file a backup cannot take: a stored path that is not
// "attachments/" and plain names, or a file that cannot be found, lies
// outside the data folder or is not a regular file. Newest first, like the
// record's list. The database error.
Result<std::vector<std::string>> attachment_missing_list(db::Pool& pool, const std::filesystem::path& data_dir,
                                                         std::string_view company_id,
                                                         fields::TextOf<AttachmentOwner> entity_type,
                                                         std::string_view entity_id);

// Command attachment_remove: the live attachment of the company (ids as
// given), of one of the four kinds of attachment_add (a product image is
// not found), is marked deleted, so that it leaves its record, its file
// leaves the backups and a missing file no longer stops them; then its
// stored file, when it is there under a plain "attachments/" path, is
// removed (beneath the data folder, never following a link; a failure there
// is passed over). Not found; the database error.
Status attachment_remove(db::Pool& pool, const std::filesystem::path& data_dir, std::string_view company_id,
                         std::string_view attachment_id);

// Command attachment_replace: the checks of attachment_add on fileName,
// bytesBase64 and contentType, in that order; then the live attachment of
// the company (as attachment_remove finds it) and its record, which must
// still be live (not found otherwise). The new file is stored as
// attachment_add stores one, and in one transaction the new row (same
// record) goes in and the old one is marked deleted; the old file is then
// removed as attachment_remove does. Answers the new record. A failure
// leaves the old attachment as it was and no new file.
Result<AttachmentRecord> attachment_replace(db::Pool& pool, const std::filesystem::path& data_dir,
                                            ReplaceAttachmentInput input);

// The live attachments of one record (company, entity type, entity id), newest
// first, on the caller's connection. Fails only with the database error.
Result<std::vector<AttachmentRecord>> load_entity_attachments(db::Connection& conn, std::string_view company_id,
                                                              std::string_view entity_type,
                                                              std::string_view entity_id);

}  // namespace tallowen::attachments
