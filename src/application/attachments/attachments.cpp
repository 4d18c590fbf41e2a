/*
 * Keeps the files attached to invoices, quotes, credit notes and expenses: the bytes go in a
 * folder beneath the data folder, while the name, type, size and SHA-256 go in a database row. An
 * upload is checked and decoded first, then its file is written, then its row is inserted in a
 * write transaction; when that transaction fails the file is removed again. Removal runs the other
 * way, marking the row deleted before the file goes, and a replacement joins both under a new id.
 * An export splits the stored path into plain names, opens it beneath the data folder and compares
 * size and digest with the row before it answers the bytes.
 */
#include "application/attachments/attachments.hpp"

#include <cerrno>
#include <system_error>

#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/files/private_files.hpp"
#include "infrastructure/files/safe_files.hpp"

namespace tallowen::attachments {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view owner_message = "This attachment owner is not supported.";
constexpr std::string_view file_name_message = "The file name is not valid.";
constexpr std::string_view base64_message = "The attachment is not valid base64 data.";
constexpr std::string_view size_message = "Attachments must be between 1 byte and 10 MB.";
constexpr std::string_view media_type_message = "Only images, PDF, and text attachments are supported.";
constexpr std::string_view path_message = "The attachment path is invalid.";
// Shared by three cases of an export: a negative size in the row, a file longer than the row says,
// and bytes whose length or digest differs from the row.
constexpr std::string_view integrity_message = "The attachment failed its integrity check.";

std::optional<AttachmentOwner> owner_kind(std::string_view text) {
  return fields::enum_from_text<AttachmentOwner>(text);
}

// The fixed existence query of each kind of owner.
std::string_view owner_exists_sql(AttachmentOwner kind) {
  // Each query binds the owner's id first and the company second, so an owner of another company
  // counts as absent, as does a deleted one. A new kind of owner needs a case here and its text in
  // the IN list of owned_attachment_sql.
  switch (kind) {
    case AttachmentOwner::Invoice:
      return "SELECT EXISTS(SELECT 1 FROM invoices WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
    case AttachmentOwner::Quote:
      return "SELECT EXISTS(SELECT 1 FROM quotes WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
    case AttachmentOwner::CreditNote:
      return "SELECT EXISTS(SELECT 1 FROM credit_notes WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
    case AttachmentOwner::Expense:
      return "SELECT EXISTS(SELECT 1 FROM expenses WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
  }
  // Reached only by a value outside the enumerators; the cases above all return.
  return {};
}

// The nine placeholders are bound in this column order by insert_attachment_row. CURRENT_TIMESTAMP
// is UTC with a resolution of one second.
constexpr std::string_view insert_sql =
    "INSERT INTO attachments (id, company_id, entity_type, entity_id, file_name, relative_path, content_type, "
    "size_bytes, sha256, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP)";

// Looks up by id alone, without company or deleted_at, because it is run just after the insert of
// that same id on the same connection.
constexpr std::string_view record_sql =
    "SELECT id, file_name, content_type, size_bytes, sha256, created_at FROM attachments WHERE id = ?";

// Newest first. Rows added within the same second share created_at, so the id breaks the tie and
// keeps the order stable; ids are version 7 UUIDs, which begin with their time.
constexpr std::string_view entity_attachments_sql =
    "SELECT id, file_name, content_type, size_bytes, sha256, created_at FROM attachments WHERE company_id = ? AND "
    "entity_type = ? AND entity_id = ? AND deleted_at IS NULL ORDER BY created_at DESC, id DESC";

// What an export needs of a row: where the file is, and the size and digest its bytes must match.
struct StoredFile {
  std::string file_name;
  std::string relative_path;
  std::optional<std::string> content_type;
  std::int64_t size_bytes = 0;
  std::string sha256;

  using R = StoredFile;
  // The column names here match the select list of stored_file_sql; change the two together.
  static constexpr auto fields =
      std::make_tuple(field("file_name", &R::file_name), field("relative_path", &R::relative_path),
                      field("content_type", &R::content_type), field("size_bytes", &R::size_bytes),
                      field("sha256", &R::sha256));
};

constexpr std::string_view stored_file_sql =
    "SELECT file_name, relative_path, content_type, size_bytes, sha256 FROM attachments WHERE id = ? AND "
    "company_id = ? AND deleted_at IS NULL";

// A missing type passes, and an export then answers a general binary type. The comparison is
// exact: "image/png" passes, while "text/plain; charset=utf-8" does not, since only images are
// matched by prefix.
bool accepted_media_type(const std::optional<std::string>& type) {
  return !type || type->starts_with("image/") || *type == "text/plain" || *type == "application/pdf";
}

// The user's trimmed file name, when it can name a file: not "." or "..",
// without "/", "\" or NUL.
Result<std::string> checked_file_name(std::string_view given) {
  std::string name = TRY(validation::required_text("fileName", given, attachment_file_name_rule.max));
  // The explicit length of 3 keeps the NUL in the set of refused characters; built from the
  // literal alone, the view would end before it.
  if (name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    return fail(AppError::validation("fileName", file_name_message));
  return name;
}

// The stored path split into its names, when it is relative and every name is
// plain (not empty, ".", "..", nor holding NUL).
std::optional<std::vector<std::string>> plain_path_names(std::string_view path) {
  // An absolute path is refused here. "attachments/a.pdf" gives {"attachments", "a.pdf"}, while
  // "a//b" and "a/" are refused for their empty name. A returned list holds at least one name, so
  // callers may take back() without a check.
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view name = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
      return std::nullopt;
    names.emplace_back(name);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return names;
}

// What an error number met on the way to a stored file means to the page.
AppError export_failure(int error_number) {
  // Separates a path that leads to something other than a plain file (permission) and a file that
  // disagrees with its row (integrity) from ordinary system errors, such as a file that is not
  // there, which keep the system's text.
  switch (error_number) {
    case ELOOP:    // a link where a folder or the file should be
    case ENOTDIR:  // a file where a folder should be
    case EPERM:    // not a regular file
      return AppError::permission();
    case EFBIG:  // longer than the row says
      return AppError::validation("attachment", integrity_message);
    default:
      return AppError::file("attachment file: " + files::os_error_text(error_number));
  }
}

}  // namespace

// Names the file after the attachment's id, so two uploads called "scan.pdf" do not collide; only
// the extension comes from the user's name. "scan.pdf" gives "<id>.pdf" and "a.tar.gz" gives
// "<id>.gz".
std::string stored_file_name(std::string_view attachment_id, std::string_view file_name) {
  std::string_view extension = "bin";
  const std::size_t dot = file_name.rfind('.');
  // Falls back to "bin" when there is no dot ("README"), when the only dot is the first character
  // (".profile"), or when more than 10 bytes follow the last dot.
  if (dot != std::string_view::npos && dot != 0 && file_name.size() - dot - 1 <= 10)
    extension = file_name.substr(dot + 1);
  return std::string(attachment_id) + "." + std::string(extension);
}

namespace {

// A file as the user gives it, checked: its trimmed name, its bytes and its
// type.
struct Upload {
  std::string file_name;
  std::string bytes;
  // Empty when the user gave no type; the row then holds none either.
  std::optional<std::string> content_type;
};

// fileName, bytesBase64, contentType, in that order (the text is released
// once decoded).
Result<Upload> checked_upload(std::string_view file_name, std::string& bytes_base64,
                              std::optional<std::string> content_type) {
  Upload out;
  out.file_name = TRY(checked_file_name(file_name));
  // The text is the caller's own string, taken by reference, and is emptied once decoded; a caller
  // cannot use it again after this succeeds.
  auto bytes = crypto::base64_decode(bytes_base64);
  if (!bytes) return fail(AppError::validation("file", base64_message));
  // Swapping with a temporary frees the memory at once, which clear() need not do. Base64 takes
  // four characters for three bytes, so the text is a third larger than the file.
  std::string().swap(bytes_base64);  // the text is no longer needed: keep one copy in memory
  // The limits apply to the decoded bytes, not to the length of the base64 text.
  if (bytes->empty() || static_cast<std::int64_t>(bytes->size()) > max_attachment_bytes)
    return fail(AppError::validation("file", size_message));
  out.content_type = TRY(validation::optional_text("contentType", std::move(content_type), attachment_content_type_rule.max));
  if (!accepted_media_type(out.content_type)) return fail(AppError::validation("file", media_type_message));
  out.bytes = std::move(*bytes);
  return out;
}

// A new file in the attachments folder for the attachment `id`; answers its
// stored name and the folder it was written in.
struct WrittenFile {
  // Kept open so that the caller can remove the file through the same folder when its row is not
  // stored.
  files::Descriptor folder;
  std::string name;
};

Result<WrittenFile> write_attachment_file(const fs::path& data_dir, const std::string& id, const Upload& upload) {
  WrittenFile out;
  // The name is built from the checked file name, which holds no "/", so the file lands directly
  // in the attachments folder.
  out.name = stored_file_name(id, upload.file_name);
  auto folder = files::open_folder_beneath(data_dir, attachments_folder, true);
  if (!folder) return fail(AppError::file("attachments folder: " + files::os_error_text(folder.error())));
  if (auto written = files::write_file_in(folder->get(), out.name, upload.bytes); !written)
    return fail(AppError::file("attachment file: " + files::os_error_text(written.error())));
  out.folder = std::move(*folder);
  return out;
}

// Removes the stored file of a removed or replaced attachment: only a plain
// "attachments/" path, beneath the data folder, never through a link.
// Failures are passed over: the row no longer holds the file.
void remove_stored_file(const fs::path& data_dir, std::string_view relative_path) {
  auto names = plain_path_names(relative_path);
  // At least two names are needed, the folder and the file; a path of "attachments" alone would
  // otherwise name the folder itself as the file to remove.
  if (!names || names->size() < 2 || names->front() != attachments_folder) return;
  const std::string file = names->back();
  names->pop_back();
  // The last name is the file and the rest the folder: "attachments/x.pdf" opens "attachments" and
  // removes "x.pdf" in it.
  fs::path folder_path;
  for (const auto& name : *names) folder_path /= name;
  auto folder = files::open_folder_beneath(data_dir, folder_path, false);
  if (folder) (void)files::remove_file_in(folder->get(), file);
}

// Whether the stored file is one a backup takes: an "attachments/" path of
// plain names whose file, all links followed, is a regular file inside the
// data folder.
bool stored_file_usable(const fs::path& data_dir, std::string_view relative_path) {
  const auto names = plain_path_names(relative_path);
  if (!names || names->size() < 2 || names->front() != attachments_folder) return false;
  std::error_code ec;
  // The data folder is resolved too, since it may itself be reached through a link; comparing a
  // resolved file with an unresolved root would then put the file outside.
  const fs::path root = fs::canonical(data_dir, ec);
  if (ec) return false;
  // Resolving fails when the file or a folder on the way does not exist, so an absent file ends
  // here as not usable.
  const fs::path file = fs::canonical(data_dir / fs::path(std::string(relative_path)), ec);
  if (ec || !files::lies_inside(file, root)) return false;
  return fs::is_regular_file(fs::symlink_status(file, ec)) && !ec;
}

// What removing and replacing need of a live row: its owner, which a replacement inherits, and the
// path of the file to take away.
struct OwnedAttachment {
  std::string entity_type;
  std::string entity_id;
  std::string relative_path;

  using R = OwnedAttachment;
  static constexpr auto fields = std::make_tuple(field("entity_type", &R::entity_type),
                                                 field("entity_id", &R::entity_id),
                                                 field("relative_path", &R::relative_path));
};

// Rows of any other entity type are not found here, so they can be neither removed nor replaced
// through these functions.
constexpr std::string_view owned_attachment_sql =
    "SELECT entity_type, entity_id, relative_path FROM attachments WHERE id = ? AND company_id = ? AND "
    "deleted_at IS NULL AND entity_type IN ('invoice', 'quote', 'credit_note', 'expense')";
// The deleted_at condition keeps the first deletion time when a row is already marked.
constexpr std::string_view mark_deleted_sql =
    "UPDATE attachments SET deleted_at = CURRENT_TIMESTAMP WHERE id = ? AND deleted_at IS NULL";
// Uses the order of entity_attachments_sql, so the missing ids come out in the order the
// attachments are listed.
constexpr std::string_view entity_paths_sql =
    "SELECT id, relative_path FROM attachments WHERE company_id = ? AND entity_type = ? AND entity_id = ? AND "
    "deleted_at IS NULL ORDER BY created_at DESC, id DESC";

struct StoredPath {
  std::string id;
  std::string relative_path;

  using R = StoredPath;
  static constexpr auto fields = std::make_tuple(field("id", &R::id), field("relative_path", &R::relative_path));
};

// The row of a file just written for its owner (`digest` its SHA-256, worked
// out before the write transaction), and the record read back.
Result<AttachmentRecord> insert_attachment_row(db::Connection& conn, const std::string& id, std::string_view company,
                                               std::string_view entity_type, std::string_view entity_id,
                                               const Upload& upload, const WrittenFile& file,
                                               const std::string& digest) {
  // The path is stored relative to the data folder, as "attachments/<id>.<extension>", the form
  // that remove_stored_file and stored_file_usable accept.
  TRY(db::execute(conn, insert_sql, id, company, entity_type, entity_id, upload.file_name,
                  std::string(attachments_folder) + "/" + file.name, upload.content_type,
                  static_cast<std::int64_t>(upload.bytes.size()), digest));
  auto record = TRY(db::query_optional<AttachmentRecord>(conn, record_sql, id));
  if (!record) return fail(AppError::not_found());
  return std::move(*record);
}

}  // namespace

// Checks the input, then the owner, and only then writes, so a refused upload leaves neither file
// nor row. The entity id has no check of its own: an unknown one finds no owner and answers not
// found.
Result<AttachmentRecord> attachment_add(db::Pool& pool, const fs::path& data_dir, AddAttachmentInput input) {
  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  const std::string entity_type = TRY(validation::required_text("entityType", input.entity_type, attachment_entity_type_rule.max));
  const auto kind = owner_kind(entity_type);
  if (!kind) return fail(AppError::validation("entityType", owner_message));
  const Upload upload = TRY(checked_upload(input.file_name, input.bytes_base64, std::move(input.content_type)));

  {
    // The block ends the hold on this connection before the file is written and hashed, and before
    // the write transaction asks the pool for one.
    auto conn = TRY(pool.acquire());
    if (!TRY(db::query_value<bool>(*conn, owner_exists_sql(*kind), input.entity_id, company)).value_or(false))
      return fail(AppError::not_found());
  }

  const std::string id = crypto::uuid_v7();
  // The file comes before the row: if writing fails, the function returns without having inserted
  // anything.
  const auto file = TRY(write_attachment_file(data_dir, id, upload));
  const std::string digest = crypto::sha256_hex(upload.bytes);
  auto stored = db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<AttachmentRecord> {
    return insert_attachment_row(conn, id, company, entity_type, input.entity_id, upload, file, digest);
  });
  // A file without its row is nobody's: it goes again.
  if (!stored) (void)files::remove_file_in(file.folder.get(), file.name);
  return stored;
}

Result<std::vector<std::string>> attachment_missing_list(db::Pool& pool, const fs::path& data_dir,
                                                         std::string_view company_id,
                                                         fields::TextOf<AttachmentOwner> entity_type,
                                                         std::string_view entity_id) {
  const std::optional<AttachmentOwner> owner = entity_type.value();
  if (!owner) return fail(AppError::validation("entityType", owner_message));
  std::vector<StoredPath> rows;
  {
    // All rows are read before any file is looked at, so the connection is not held during the
    // disk checks.
    auto conn = TRY(pool.acquire());
    rows = TRY(db::query_all<StoredPath>(*conn, entity_paths_sql, company_id, fields::enum_text(*owner), entity_id));
  }
  std::vector<std::string> missing;
  for (const auto& row : rows)
    if (!stored_file_usable(data_dir, row.relative_path)) missing.push_back(row.id);
  return missing;
}

Status attachment_remove(db::Pool& pool, const fs::path& data_dir, std::string_view company_id,
                         std::string_view attachment_id) {
  // A failed transaction returns here, before the file is touched; the file goes only once its row
  // is marked deleted.
  const auto removed = TRY(db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<std::string> {
    const auto owned = TRY(db::query_optional<OwnedAttachment>(conn, owned_attachment_sql, attachment_id, company_id));
    if (!owned) return fail(AppError::not_found());
    TRY(db::execute(conn, mark_deleted_sql, attachment_id));
    return owned->relative_path;
  }));
  remove_stored_file(data_dir, removed);
  return {};
}

// The new file gets a row and id of its own, and the old row stays, marked deleted. Callers must
// go on with the id in the answered record.
Result<AttachmentRecord> attachment_replace(db::Pool& pool, const fs::path& data_dir, ReplaceAttachmentInput input) {
  const Upload upload = TRY(checked_upload(input.file_name, input.bytes_base64, std::move(input.content_type)));
  std::optional<OwnedAttachment> owned;
  {
    auto conn = TRY(pool.acquire());
    owned = TRY(db::query_optional<OwnedAttachment>(*conn, owned_attachment_sql, input.attachment_id,
                                                    input.company_id));
    if (!owned) return fail(AppError::not_found());
    // The owner comes from the stored row, not from the input, and must still exist: an attachment
    // of a deleted invoice answers not found.
    const auto kind = owner_kind(owned->entity_type);
    if (!kind || !TRY(db::query_value<bool>(*conn, owner_exists_sql(*kind), owned->entity_id, input.company_id))
                      .value_or(false))
      return fail(AppError::not_found());
  }

  const std::string id = crypto::uuid_v7();
  const auto file = TRY(write_attachment_file(data_dir, id, upload));
  const std::string digest = crypto::sha256_hex(upload.bytes);
  auto stored = db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<AttachmentRecord> {
    // The attachment must still be the live one read above.
    const auto still = TRY(db::query_optional<OwnedAttachment>(conn, owned_attachment_sql, input.attachment_id,
                                                               input.company_id));
    // Another removal or replacement may have won since the first read. This one then fails, and
    // the file it wrote is removed below.
    if (!still) return fail(AppError::not_found());
    // Marking the old row and inserting the new one share a transaction, so the owner is not left
    // with both or with neither.
    TRY(db::execute(conn, mark_deleted_sql, input.attachment_id));
    return insert_attachment_row(conn, id, input.company_id, still->entity_type, still->entity_id, upload, file,
                                 digest);
  });
  if (!stored) {
    (void)files::remove_file_in(file.folder.get(), file.name);
    return stored;
  }
  // The path read before the transaction still holds, as no statement here changes the path of an
  // existing row. The old file goes last, so a failure above leaves it in place.
  remove_stored_file(data_dir, owned->relative_path);
  return stored;
}

Result<ExportedFile> attachment_export(db::Pool& pool, const fs::path& data_dir, std::string_view company_id,
                                       std::string_view attachment_id) {
  std::optional<StoredFile> stored;
  {
    auto conn = TRY(pool.acquire());
    stored = TRY(db::query_optional<StoredFile>(*conn, stored_file_sql, attachment_id, company_id));
  }
  if (!stored) return fail(AppError::not_found());
  auto names = plain_path_names(stored->relative_path);
  if (!names) return fail(AppError::validation("attachment", path_message));
  // Must come before the cast to an unsigned size below, where -1 would become an enormous limit.
  if (stored->size_bytes < 0) return fail(AppError::validation("attachment", integrity_message));

  const std::string file = names->back();
  names->pop_back();
  fs::path folder_path;
  for (const auto& name : *names) folder_path /= name;
  auto folder = files::open_folder_beneath(data_dir, folder_path, false);
  if (!folder) return fail(export_failure(folder.error()));
  // The recorded size is the read limit, so a file that has grown fails with the error
  // export_failure maps to the integrity message instead of being loaded whole.
  auto bytes = files::read_regular_file_in(folder->get(), file, static_cast<std::size_t>(stored->size_bytes));
  if (!bytes) return fail(export_failure(bytes.error()));
  // A file that shrank passes the limit and is caught by its length; one changed without changing
  // length is caught by its digest.
  if (static_cast<std::int64_t>(bytes->size()) != stored->size_bytes || crypto::sha256_hex(*bytes) != stored->sha256)
    return fail(AppError::validation("attachment", integrity_message));

  ExportedFile out;
  out.file_name = std::move(stored->file_name);
  out.media_type = stored->content_type.value_or("application/octet-stream");
  out.bytes_base64 = crypto::base64_encode(*bytes);
  out.size_bytes = stored->size_bytes;
  return out;
}

// Works on the caller's connection, so it can run within a transaction the caller has open. The
// entity type is not checked: an unknown one matches no row and gives an empty list.
Result<std::vector<AttachmentRecord>> load_entity_attachments(db::Connection& conn, std::string_view company_id,
                                                              std::string_view entity_type,
                                                              std::string_view entity_id) {
  return db::query_all<AttachmentRecord>(conn, entity_attachments_sql, company_id, entity_type, entity_id);
}

}  // namespace tallowen::attachments
