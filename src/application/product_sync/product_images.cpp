/*
 * Moves product pictures between memory, a folder of files beneath the data directory and rows of
 * the attachments table. Storing writes each picture to a file named by its digest and records a
 * row under the picture's position; loading finds that row by the position and takes the file only
 * if size and digest still agree with it. The position in the image list is thus the key both
 * sides share. Stored products come back without bytes, so merging a stored gallery into a working
 * product loads them again, while the item's cover is made from bytes already in memory.
 */
#include "application/product_sync/product_images.hpp"

#include <cerrno>

#include "domain/products/validate.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/files/private_files.hpp"
#include "infrastructure/images/image_decoding.hpp"

namespace tallowen::product_sync {

namespace fs = std::filesystem;

namespace {

// Bounds both reads below: loading answers imageInvalid for a larger file, storing replaces it.
constexpr std::size_t max_image_file_bytes = 10'485'760;

AppError image_invalid() { return AppError::product_sync("imageInvalid"); }

AppError file_error(int error_number) { return AppError::file(files::os_error_text(error_number)); }

// Borrows the vector's memory, so the view is good only while the vector is neither changed nor
// destroyed.
std::string_view bytes_view(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Refuses ".." anywhere in the text, not only as a whole path part:
// "attachments/product-sync/a..b.png" fails too.
bool inside_image_folder(std::string_view relative_path) {
  constexpr std::string_view prefix = "attachments/product-sync/";
  return relative_path.size() >= 25 && relative_path.starts_with(prefix) &&
         relative_path.find("..") == std::string_view::npos && relative_path.find('\\') == std::string_view::npos;
}

struct StoredImageRow {
  std::string relative_path;
  std::string sha256;
  std::int64_t size_bytes = 0;
  static constexpr auto fields = std::make_tuple(db::field("relative_path", &StoredImageRow::relative_path),
                                                 db::field("sha256", &StoredImageRow::sha256),
                                                 db::field("size_bytes", &StoredImageRow::size_bytes));
};

// The cover position of the stored record: NULL is the first picture
// without a variant SKU, -1 none, n the picture n.
std::optional<std::size_t> stored_cover(const products::Product& stored, std::optional<std::int64_t> position) {
  if (!position) {
    for (std::size_t i = 0; i < stored.images.size(); ++i)
      if (!stored.images[i].variant_sku) return i;
    return std::nullopt;
  }
  if (*position < 0) return std::nullopt;
  // Not checked against the number of images: position 5 of 3 pictures is returned as 5 and
  // matches none of them.
  return static_cast<std::size_t>(*position);
}

}  // namespace

std::optional<std::string> image_to_data_url(const products::Image* image) {
  if (!image) return std::nullopt;
  std::string out = "data:" + image->media_type + ";base64,";
  crypto::base64_append(out, bytes_view(image->bytes));
  return out;
}

// The row is looked up with the position as decimal text in file_name, so picture 2 is the live
// row named "2".
Result<std::vector<std::uint8_t>> load_stored_image_bytes(db::Connection& conn, const fs::path& data_dir,
                                                          const std::string& company_id, const std::string& item_id,
                                                          std::size_t position) {
  auto row = TRY(db::query_optional<StoredImageRow>(
      conn,
      "SELECT relative_path,sha256,size_bytes FROM attachments WHERE company_id=? AND entity_type='product_image' "
      "AND entity_id=? AND file_name=? AND deleted_at IS NULL",
      company_id, item_id, std::to_string(position)));
  if (!row) return fail(AppError::database("query returned no rows"));
  if (!inside_image_folder(row->relative_path)) return fail(image_invalid());

  const fs::path relative(row->relative_path);
  auto folder = files::open_folder_beneath(data_dir, relative.parent_path(), false);
  if (!folder) return fail(file_error(folder.error()));
  auto content = files::read_regular_file_in(folder->get(), relative.filename().string(), max_image_file_bytes);
  if (!content) {
    // A file over the size limit is a fault of the picture, not of the file system, so it gets the
    // picture's error.
    if (content.error() == EFBIG) return fail(image_invalid());
    return fail(file_error(content.error()));
  }
  // Catches a file that changed after its row was written.
  if (row->size_bytes != static_cast<std::int64_t>(content->size()) || row->sha256 != crypto::sha256_hex(*content))
    return fail(image_invalid());
  return std::vector<std::uint8_t>(content->begin(), content->end());
}

// Appends to `working` in stored order. On a failure the pictures added before it stay there.
Status retain_local_gallery(db::Connection& conn, const fs::path& data_dir, const std::string& company_id,
                            const std::string& item_id, const products::Product& stored,
                            std::optional<std::int64_t> stored_cover_position, products::Product& working) {
  const auto cover = stored_cover(stored, stored_cover_position);
  for (std::size_t position = 0; position < stored.images.size(); ++position) {
    // The cover is left out of what is appended. An empty `cover` equals no position, so then
    // every picture is kept: with cover 1 of three, 0 and 2 are added.
    if (cover == position) continue;
    products::Image image = stored.images[position];
    image.bytes = TRY(load_stored_image_bytes(conn, data_dir, company_id, item_id, position));
    TRY(products::check_image(image));
    working.images.push_back(std::move(image));
  }
  return {};
}

std::optional<std::string> item_cover_image(const products::Product& product,
                                            std::optional<std::int64_t> cover_position_to_write) {
  const products::Image* cover = nullptr;
  if (product.standard) {
    const auto& index = product.standard->cover_index;
    if (index && *index < product.images.size()) cover = &product.images[*index];
  } else {
    for (const auto& image : product.images) {
      if (!image.variant_sku) {
        cover = &image;
        break;
      }
    }
  }
  // An empty position does not equal -1, so only an explicit -1 suppresses the cover. The limit
  // applies to the raw bytes; as base64 they grow by a third, 3 bytes to 4 characters.
  if (!cover || cover_position_to_write == -1 || cover->bytes.size() >= max_item_image_bytes) return std::nullopt;
  return image_to_data_url(cover);
}

namespace {

// The picture's file holds exactly `bytes` afterwards: written when
// missing, rewritten when what is there differs.
Status ensure_image_file(int folder, const std::string& name, std::string_view bytes) {
  auto existing = files::read_regular_file_in(folder, name, max_image_file_bytes);
  if (existing && *existing == bytes) return {};
  // These four errors count as content that differs and lead on to the write; another one, such as
  // EACCES, is returned.
  if (!existing && existing.error() != ENOENT && existing.error() != EFBIG && existing.error() != ELOOP &&
      existing.error() != EPERM)
    return fail(file_error(existing.error()));
  auto written = files::write_file_in(folder, name, bytes);
  if (!written) return fail(file_error(written.error()));
  return {};
}

}  // namespace

// Opens no transaction itself: a failure at the third picture returns after the old rows were
// marked and two new ones inserted, so undoing that rests with the caller. Files already written
// are outside the database and stay.
Result<products::Product> store_product_images(db::Connection& conn, const fs::path& data_dir,
                                               const std::string& company_id, const std::string& item_id,
                                               const products::Product& product) {
  products::Product copy = product;
  // Must come before the inserts: loading takes rows whose deleted_at is NULL, and each position
  // should have one.
  TRY(db::execute(conn,
                  "UPDATE attachments SET deleted_at=CURRENT_TIMESTAMP WHERE company_id=? AND "
                  "entity_type='product_image' AND entity_id=?",
                  company_id, item_id));
  // Opened at the first picture and kept for the rest; a product without pictures never touches
  // the folder.
  std::optional<files::Descriptor> folder;
  for (std::size_t position = 0; position < copy.images.size(); ++position) {
    products::Image& image = copy.images[position];
    const std::string_view bytes = bytes_view(image.bytes);
    const std::string digest = crypto::sha256_hex(bytes);
    const std::string extension = TRY(products::check_image(image));
    if (!images::decodes_as_image(image.media_type, bytes)) return fail(image_invalid());
    // Equal bytes with the same extension give the same name, so two such pictures share one file
    // but have a row each.
    const std::string name = digest + "." + extension;
    if (!folder) {
      auto opened = files::open_folder_beneath(data_dir, fs::path(product_image_folder), true);
      if (!opened) return fail(file_error(opened.error()));
      folder = std::move(*opened);
    }
    TRY(ensure_image_file(folder->get(), name, bytes));
    TRY(db::execute(conn,
                    "INSERT INTO attachments(id,company_id,entity_type,entity_id,file_name,relative_path,content_type,"
                    "size_bytes,sha256,created_at) VALUES(?,?,'product_image',?,?,?,?,?,?,CURRENT_TIMESTAMP)",
                    crypto::uuid_v7(), company_id, item_id, std::to_string(position),
                    std::string(product_image_folder) + "/" + name, image.media_type,
                    static_cast<std::int64_t>(bytes.size()), digest));
    // Comes last because `bytes` views this memory until the insert is done.
    image.bytes.clear();
  }
  return copy;
}

}  // namespace tallowen::product_sync
