#pragma once
// Applying a product document to the company's catalogue: the one road by
// which the editor's save, the import and the synchronisation run write a
// product. On the caller's open transaction; begins, commits and rolls back
// nothing, so after an error the caller drops the transaction and nothing
// of the application survives (picture files written on the way stay and
// are reused by content).
//
// In order (the first failure is answered):
//   1. the stored record of the item (productSync.failed when it does not
//      read); 2. the working copy: with keep_local_gallery, this
//      application's stored gallery pictures are appended (the cover
//      position to write is 0, or -1 without pictures); otherwise pictures
//      unchanged from the record keep the stored cover position;
//   3. the company's currency (not found when the company is gone);
//   4. standardize_product (a standard part's tax code becomes
//      standard_tax_code; its coverIndex, or -1, the cover position);
//   5. validate_product; 7. a cost in another currency than the company's:
//      productSync.currencyConflict; 8. a state other than "active",
//      "archived" or "deleted": productSync.invalid;
//   9. the product item id (given, or a new version-7 UUID);
//  10. an expected revision must equal the item's (a missing item, or
//      another revision: productSync.revisionConflict);
//  11. a product without a standard part whose items have stock keeps its
//      type (productSync.masterConflict), currency
//      (productSync.currencyConflict) and its variants' units
//      (productSync.masterConflict);
//  12. master data (master_data.hpp); 14. the tax pair;
//  15. the cover picture for items.image_path;
//  16. one item per variant: found through its SKU key, its standard owner
//      or its options, else the product item (first variant) or a new one.
//      An ambiguous identity, an item claimed twice, a first variant not on
//      the product item, a SKU key that another product's variant or another
//      item (deleted and archived ones included) has: productSync.conflict.
//      Each item is written (name, "<product> — <variant>" for variant
//      items, price in force today, cost, unit, category, tax, picture,
//      active unless archived/deleted or a variant archived; deleted_at for
//      "deleted") and linked in product_variants;
//  17. items of variants that are gone are deactivated, their links kept;
//  18. pictures stored (product_images.hpp); 19. the product record
//      (payload without picture bytes, recorded projection, search text);
//  20. the cover position; 21. one audit row.
// Answers the product item id.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::product_sync {

struct ApplyProduct {
  const products::Product& product;
  std::string state;
  std::optional<std::string> item_id;
  std::optional<std::int64_t> expected_revision;
  bool keep_local_gallery = false;
};

Result<std::string> apply_standard_product(db::Connection& conn, const std::filesystem::path& data_dir,
                                           const std::string& company_id, const ApplyProduct& request);

}  // namespace tallowen::product_sync
