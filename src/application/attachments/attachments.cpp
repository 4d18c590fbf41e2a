#include "application/attachments/attachments.hpp"

#include <cerrno>

#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/files/private_files.hpp"

namespace tallowen::attachments {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view owner_message = "This attachment owner is not supported.";
constexpr std::string_view file_name_message = "The file name is not valid.";
constexpr std::string_view base64_message = "The attachment is not valid base64 data.";
constexpr std::string_view size_message = "Attachments must be between 1 byte and 10 MB.";
constexpr std::string_view media_type_message = "Only images, PDF, and text attachments are supported.";
constexpr std::string_view path_message = "The attachment path is invalid.";
constexpr std::string_view integrity_message = "The attachment failed its integrity check.";

// The kinds of record a file can be attached to, each with its fixed
// existence query.
enum class OwnerKind { invoice, quote, credit_note, expense };

std::optional<OwnerKind> owner_kind(std::string_view text) {
  if (text == "invoice") return OwnerKind::invoice;
  if (text == "quote") return OwnerKind::quote;
  if (text == "credit_note") return OwnerKind::credit_note;
  if (text == "expense") return OwnerKind::expense;
  return std::nullopt;
}

std::string_view owner_exists_sql(OwnerKind kind) {
  switch (kind) {
    case OwnerKind::invoice:
      return "SELECT EXISTS(SELECT 1 FROM invoices WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
    case OwnerKind::quote:
      return "SELECT EXISTS(SELECT 1 FROM quotes WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
    case OwnerKind::credit_note:
      return "SELECT EXISTS(SELECT 1 FROM credit_notes WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
    case OwnerKind::expense:
      return "SELECT EXISTS(SELECT 1 FROM expenses WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
  }
  return {};
}

constexpr std::string_view insert_sql =
    "INSERT INTO attachments (id, company_id, entity_type, entity_id, file_name, relative_path, content_type, "
    "size_bytes, sha256, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP)";

constexpr std::string_view record_sql =
    "SELECT id, file_name, content_type, size_bytes, sha256, created_at FROM attachments WHERE id = ?";

constexpr std::string_view entity_attachments_sql =
    "SELECT id, file_name, content_type, size_bytes, sha256, created_at FROM attachments WHERE company_id = ? AND "
    "entity_type = ? AND entity_id = ? AND deleted_at IS NULL ORDER BY created_at DESC, id DESC";

struct StoredFile {
  std::string file_name;
  std::string relative_path;
  std::optional<std::string> content_type;
  std::int64_t size_bytes = 0;
  std::string sha256;

  using R = StoredFile;
  static constexpr auto fields =
      std::make_tuple(field("file_name", &R::file_name), field("relative_path", &R::relative_path),
                      field("content_type", &R::content_type), field("size_bytes", &R::size_bytes),
                      field("sha256", &R::sha256));
};

constexpr std::string_view stored_file_sql =
    "SELECT file_name, relative_path, content_type, size_bytes, sha256 FROM attachments WHERE id = ? AND "
    "company_id = ? AND deleted_at IS NULL";

bool accepted_media_type(const std::optional<std::string>& type) {
  return !type || type->starts_with("image/") || *type == "text/plain" || *type == "application/pdf";
}

// The user's trimmed file name, when it can name a file: not "." or "..",
// without "/", "\" or NUL.
Result<std::string> checked_file_name(std::string_view given) {
  std::string name = TRY(validation::required_text("fileName", given, 180));
  if (name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    return fail(AppError::validation("fileName", file_name_message));
  return name;
}

// The stored path split into its names, when it is relative and every name is
// plain (not empty, ".", "..", nor holding NUL).
std::optional<std::vector<std::string>> plain_path_names(std::string_view path) {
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

std::string stored_file_name(std::string_view attachment_id, std::string_view file_name) {
  std::string_view extension = "bin";
  const std::size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && file_name.size() - dot - 1 <= 10)
    extension = file_name.substr(dot + 1);
  return std::string(attachment_id) + "." + std::string(extension);
}

Result<AttachmentRecord> attachment_add(db::Pool& pool, const fs::path& data_dir, AddAttachmentInput input) {
  const std::string company = TRY(validation::required_text("companyId", input.company_id, 64));
  const std::string entity_type = TRY(validation::required_text("entityType", input.entity_type, 40));
  const auto kind = owner_kind(entity_type);
  if (!kind) return fail(AppError::validation("entityType", owner_message));
  const std::string file_name = TRY(checked_file_name(input.file_name));
  auto bytes = crypto::base64_decode(input.bytes_base64);
  if (!bytes) return fail(AppError::validation("file", base64_message));
  input.bytes_base64 = std::string();  // the text is no longer needed: keep one copy in memory
  if (bytes->empty() || static_cast<std::int64_t>(bytes->size()) > max_attachment_bytes)
    return fail(AppError::validation("file", size_message));
  const auto content_type = TRY(validation::optional_text("contentType", std::move(input.content_type), 100));
  if (!accepted_media_type(content_type)) return fail(AppError::validation("file", media_type_message));

  {
    auto conn = TRY(pool.acquire());
    if (!TRY(db::query_value<bool>(*conn, owner_exists_sql(*kind), input.entity_id, company)).value_or(false))
      return fail(AppError::not_found());
  }

  const std::string id = crypto::uuid_v7();
  const std::string name = stored_file_name(id, file_name);
  auto folder = files::open_folder_beneath(data_dir, attachments_folder, true);
  if (!folder) return fail(AppError::file("attachments folder: " + files::os_error_text(folder.error())));
  if (auto written = files::write_file_in(folder->get(), name, *bytes); !written)
    return fail(AppError::file("attachment file: " + files::os_error_text(written.error())));
  const std::string digest = crypto::sha256_hex(*bytes);
  const auto size = static_cast<std::int64_t>(bytes->size());

  auto stored = db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<AttachmentRecord> {
    TRY(db::execute(conn, insert_sql, id, company, entity_type, input.entity_id, file_name,
                    std::string(attachments_folder) + "/" + name, content_type, size, digest));
    auto record = TRY(db::query_optional<AttachmentRecord>(conn, record_sql, id));
    if (!record) return fail(AppError::not_found());
    return std::move(*record);
  });
  // A file without its row is nobody's: it goes again.
  if (!stored) (void)files::remove_file_in(folder->get(), name);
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
  if (stored->size_bytes < 0) return fail(AppError::validation("attachment", integrity_message));

  const std::string file = names->back();
  names->pop_back();
  fs::path folder_path;
  for (const auto& name : *names) folder_path /= name;
  auto folder = files::open_folder_beneath(data_dir, folder_path, false);
  if (!folder) return fail(export_failure(folder.error()));
  auto bytes = files::read_regular_file_in(folder->get(), file, static_cast<std::size_t>(stored->size_bytes));
  if (!bytes) return fail(export_failure(bytes.error()));
  if (static_cast<std::int64_t>(bytes->size()) != stored->size_bytes || crypto::sha256_hex(*bytes) != stored->sha256)
    return fail(AppError::validation("attachment", integrity_message));

  ExportedFile out;
  out.file_name = std::move(stored->file_name);
  out.media_type = stored->content_type.value_or("application/octet-stream");
  out.bytes_base64 = crypto::base64_encode(*bytes);
  out.size_bytes = stored->size_bytes;
  return out;
}

Result<std::vector<AttachmentRecord>> load_entity_attachments(db::Connection& conn, std::string_view company_id,
                                                              std::string_view entity_type,
                                                              std::string_view entity_id) {
  return db::query_all<AttachmentRecord>(conn, entity_attachments_sql, company_id, entity_type, entity_id);
}

}  // namespace tallowen::attachments
