#pragma once
// The pictures of a product in the catalogue. A product document carries its
// pictures inline; in the catalogue each picture's bytes are a file named by
// its content, "attachments/product-sync/<sha256 hex>.<png|jpg|webp>" under
// the data folder, with one attachments row per picture position
// (entity_type 'product_image', entity_id the product item, file_name the
// position in decimal). The stored product record keeps the pictures
// without bytes.
//
// Stored pictures are read back only through rows whose relative_path lies
// under "attachments/product-sync/" (at least 25 bytes, no "..", no
// backslash), reached one folder at a time without following a link; a
// file over 10485760 bytes, or whose size or SHA-256 differs from its row,
// is productSync.imageInvalid; a file that cannot be opened or read is the
// file error; a missing row is the database error.
//
// Storing a picture: its bytes must pass check_image and decode, whole, as
// the picture their media type names (infrastructure/images); the file is
// written to a temporary sibling, flushed and renamed over its name (the
// folder flushed) when it is missing, and again when the file found there does not
// hold exactly those bytes (it is repaired, not refused). The product's
// earlier attachments rows are marked deleted and one row per position is
// inserted. Files are never removed here.
//
// Runs on the caller's connection (a transaction for storing); file calls
// are blocking and happen between its statements.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::product_sync {

inline constexpr std::string_view product_image_folder = "attachments/product-sync";
// A cover picture of this size or more is not copied into items.image_path.
inline constexpr std::size_t max_item_image_bytes = 1'450'000;

// "data:<mediaType>;base64,<bytes in standard Base64>"; none for none.
std::optional<std::string> image_to_data_url(const products::Image* image);

// The bytes of the stored picture at `position` of the product item, read
// back from its file and checked against its row (the checks above).
Result<std::vector<std::uint8_t>> load_stored_image_bytes(db::Connection& conn, const std::filesystem::path& data_dir,
                                                          const std::string& company_id, const std::string& item_id,
                                                          std::size_t position);

// Appends the stored gallery pictures (every stored picture but the stored
// cover), bytes read back and checked with check_image, to `working`.
Status retain_local_gallery(db::Connection& conn, const std::filesystem::path& data_dir, const std::string& company_id,
                            const std::string& item_id, const products::Product& stored,
                            std::optional<std::int64_t> stored_cover_position, products::Product& working);

// The text for items.image_path: the data URL of the cover picture (the
// standard part's coverIndex, else the first picture without a variant
// SKU), none when there is none, when the position to write is -1 or when
// the picture has 1450000 bytes or more.
std::optional<std::string> item_cover_image(const products::Product& product,
                                            std::optional<std::int64_t> cover_position_to_write);

// Stores every picture of the product for the product item; answers the
// product with the same pictures without bytes.
Result<products::Product> store_product_images(db::Connection& conn, const std::filesystem::path& data_dir,
                                               const std::string& company_id, const std::string& item_id,
                                               const products::Product& product);

}  // namespace tallowen::product_sync
