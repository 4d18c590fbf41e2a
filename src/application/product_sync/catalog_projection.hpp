#pragma once
// One catalogue item read as the product document that stands for it now.
//
// project_catalog_item (writes nothing; the first failure is answered):
//   - the item (deleted ones too) of the company, with its unit, category,
//     tax and stored product record; none: the not-found error;
//   - without a stored record: the example product filled from the item's
//     columns (type, currency, SKU, unit "U<20 id characters>" or "EA",
//     category, tax "T<20 id characters>", a picture from a data-URL
//     image_path: Base64 that does not decode is productSync.imageInvalid,
//     and the picture must pass check_image);
//   - with a stored record (productSync.failed when it or its recorded
//     projection does not read): the stored document, its category path
//     replaced by the item's category when that was renamed or changed, its
//     picture bytes read back from their files (product_images.hpp), and
//     every item column (name, description, and for the first variant SKU,
//     cost and the price in force today) that was edited in the catalogue
//     since the record was written carried into it;
//   - both: unit names and symbols, price lists and variable definitions from
//     the company's master keys (a definition that does not read:
//     productSync.failed; a variable value the definition refuses: its
//     error), the standard part's status from the item ("active" or
//     "archived") and its stock from the ledger (load_product_stock);
//   - the exchange form keeps, for a product without a standard part, only
//     the cover picture (and reads no other file).
// Answers the product and items.revision.
//
// load_product_stock fills a standard part's stock events (every ledger
// event of the product, by id) and stock figures (the level of each holder's
// item when that item tracks stock; absent otherwise).
//
// Both run on the connection handed in (statement by statement, or inside
// the caller's transaction); the workspace lock keeps the catalogue still
// through the workspace between the statements.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::product_sync {

struct ProjectedProduct {
  products::Product product;
  std::int64_t revision = 0;
};

Result<ProjectedProduct> project_catalog_item(db::Connection& conn, const std::filesystem::path& data_dir,
                                              const std::string& company_id, const std::string& item_id,
                                              bool exchange_form);

Status load_product_stock(db::Connection& conn, const std::string& company_id, const std::string& item_id,
                          products::Product& product);

// The same for many products of the company (item id and product), the
// company's ledger and holders read once. `changed`, when given, gets for
// each product (in order) whether its stock events or figures changed.
Status load_products_stock(db::Connection& conn, const std::string& company_id,
                           const std::vector<std::pair<std::string, products::Product*>>& products,
                           std::vector<bool>* changed = nullptr);

// Each item of the company that is not another product's variant item
// (deleted ones included), in id order, projected as project_catalog_item
// projects it, but read in one pass: the item rows with their joins at once,
// the master keys, ledger and holders once. Nothing is projected when there
// are more than `limit` items; the answer is then their count (limit + 1),
// else the number of items. `each` gets the item's id, whether it is active,
// whether it is deleted, and its projection (`listed`, when given, gets the
// number of items first); the first failure (of a projection or of `each`)
// ends the listing. A caller wanting one consistent picture runs it inside
// one read transaction.
using ListedProjection =
    std::function<Status(const std::string& item_id, bool is_active, bool deleted, ProjectedProduct projected)>;
Result<std::size_t> project_catalog_listing(db::Connection& conn, const std::filesystem::path& data_dir,
                                            const std::string& company_id, bool exchange_form, std::size_t limit,
                                            const ListedProjection& each,
                                            const std::function<void(std::size_t)>& listed = {});

}  // namespace tallowen::product_sync
