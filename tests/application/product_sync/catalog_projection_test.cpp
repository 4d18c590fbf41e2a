// A catalogue item read as a product document: plain items, stored products
// with catalogue edits laid over them, pictures and their trimming, stock.

#include "application/product_sync/catalog_projection.hpp"

#include "application/product_sync/catalog_fixtures.hpp"
#include "domain/products/writer.hpp"
#include "infrastructure/crypto/base64.hpp"

#include <fstream>
#include <functional>

namespace tallowen::testing::product_sync {
namespace {

using tallowen::product_sync::project_catalog_item;

// Tests reach the projection in two ways: rows inserted straight into the tables, which have no
// stored product document, and products sent through the save command, which do.
class ProductProjectionTest : public ProductWorkspaceTest {
 protected:
  // The connection is held only for this one call, so later SQL in the test is seen by the next
  // projection. With exchange true the pictures are trimmed as for a peer; the default returns
  // them all.
  Result<tallowen::product_sync::ProjectedProduct> project(const std::string& item, bool exchange = false) {
    auto conn = h.pool().acquire();
    if (!conn) return std::unexpected(conn.error());
    return project_catalog_item(**conn, h.data_dir(), company, item, exchange);
  }

  std::string save(const Json& product) {
    // Goes through the real save command, so the item, its units, price lists, attachments and
    // stock are written as they would be for the page.
    return answer("save", {{"product", product}})["itemId"].get<std::string>();
  }

  std::string png_data_url() {
    // Narrows the ints to raw bytes before encoding; the image test then expects the same number
    // of bytes back.
    std::string bytes(red_png.begin(), red_png.end());
    return "data:image/png;base64," + crypto::base64_encode(bytes);
  }
};

// Both items exist only as table rows, so every part of the product has to be derived from the row
// and the unit, category and tax it points to. The service has none of these links and shows the
// defaults; the box has all of them.
TEST_F(ProductProjectionTest, PlainItemsBecomeOneVariantProducts) {
  sql_run(h, "INSERT INTO units (id, company_id, name, symbol, created_at, updated_at) VALUES "
             "('0190f3a2-5b6c-7d8e-9f01-23456789abcd', ?, 'Box', 'bx', 't', 't')", company);
  sql_run(h, "INSERT INTO item_categories (id, company_id, name, created_at, updated_at) VALUES ('c1', ?, 'Food / Drinks', 't', 't')",
          company);
  sql_run(h, "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, created_at, updated_at) "
             "VALUES ('0190f3a2-aaaa-7d8e-9f01-23456789abcd', ?, 'SST', 600, 'exclusive', 't', 't')", company);
  sql_run(h, "INSERT INTO items (id, company_id, item_type, name, sku, currency_code, selling_price_minor, cost_minor, "
             "created_at, updated_at) VALUES ('svc', ?, 'service', 'Consulting', 'SV-1', 'USD', 2500, 700, 't', 't')",
          company);
  // The NULL SKU and the missing selling price are deliberate input here: the item must still
  // become a product with one variant and one price.
  sql_run(h, "INSERT INTO items (id, company_id, item_type, name, sku, currency_code, unit_id, category_id, "
             "default_tax_id, image_path, created_at, updated_at) VALUES ('box', ?, 'product', 'Tea', NULL, 'MYR', "
             "'0190f3a2-5b6c-7d8e-9f01-23456789abcd', 'c1', '0190f3a2-aaaa-7d8e-9f01-23456789abcd', ?, 't', 't')",
          company, png_data_url());

  auto service = project("svc");
  ASSERT_TRUE(service) << service.error().diagnostic();
  const auto& s = service->product;
  EXPECT_EQ(s.product_type, "service");
  EXPECT_EQ(s.name, "Consulting");
  EXPECT_EQ(s.currency_code, "USD");
  // Without a unit_id the item falls back to the unit "EA", "Each".
  EXPECT_EQ(s.units.front().code, "EA");
  EXPECT_EQ(s.units.front().name, "Each");
  // The single price list is made up for the item and takes the item's own currency, here USD.
  EXPECT_EQ(s.price_lists.front().name, "Standard");
  EXPECT_EQ(s.price_lists.front().currency_code, "USD");
  ASSERT_EQ(s.variants.size(), 1u);
  EXPECT_EQ(s.variants.front().sku, "SV-1");
  EXPECT_EQ(s.variants.front().cost_minor_units, 700);
  EXPECT_EQ(s.variants.front().prices.front().amount_minor_units, 2500);
  EXPECT_TRUE(s.category.empty());
  EXPECT_FALSE(s.tax);
  EXPECT_TRUE(s.images.empty());
  // An item that was inserted directly and never saved as a product starts at revision 1.
  EXPECT_EQ(service->revision, 1);

  auto boxed = project("box");
  ASSERT_TRUE(boxed) << boxed.error().diagnostic();
  const auto& b = boxed->product;
  // The unit code is "U" and the first 20 hex digits of the unit's id without its dashes:
  // 0190f3a2, 5b6c, 7d8e and 9f01, while the last group is dropped. Variant and price must use the
  // same code.
  EXPECT_EQ(b.units.front().code, "U0190f3a25b6c7d8e9f01");
  EXPECT_EQ(b.units.front().symbol, "bx");
  EXPECT_EQ(b.variants.front().sale_unit_code, "U0190f3a25b6c7d8e9f01");
  EXPECT_EQ(b.variants.front().prices.front().unit_code, "U0190f3a25b6c7d8e9f01");
  // A NULL SKU reads as an empty string.
  EXPECT_EQ(b.variants.front().sku, "");
  // For a plain item the category name stays one element, even though it contains " / ". A stored
  // product with a category path behaves differently, as the edit test below shows.
  EXPECT_EQ(b.category, std::vector<std::string>{"Food / Drinks"});
  ASSERT_TRUE(b.tax);
  // Built like the unit code, with "T" in front of the first 20 hex digits of the tax's id.
  EXPECT_EQ(b.tax->code, "T0190f3a2aaaa7d8e9f01");
  EXPECT_EQ(b.tax->rate_basis_points, 600);
  ASSERT_EQ(b.images.size(), 1u);
  EXPECT_EQ(b.images.front().display_name, "Product image");
  EXPECT_EQ(b.images.front().bytes.size(), red_png.size());
}

// A path that is not a data URL is passed over and the item still reads, with no picture. A data
// URL is taken seriously: broken base64 or a GIF fails the whole projection.
TEST_F(ProductProjectionTest, ImagePathsThatDoNotReadAsPictures) {
  const struct {
    std::string image_path;
    std::string expected;  // "ok:<number of pictures>" or the error key
  } cases[] = {
      {"/home/user/picture.png", "ok:0"},
      {"data:image/png;base64,%%%%", "productSync.imageInvalid"},
      {"data:image/gif;base64,R0lGODlh", "productSync.imageInvalid"},
  };
  for (const auto& c : cases) {
    // The id 'i' is used again in each round, so the row of the case before has to go first.
    sql_run(h, "DELETE FROM items WHERE company_id = ?", company);
    sql_run(h, "INSERT INTO items (id, company_id, item_type, name, currency_code, image_path, created_at, updated_at) "
               "VALUES ('i', ?, 'product', 'Thing', 'MYR', ?, 't', 't')", company, c.image_path);
    auto projected = project("i");
    const std::string got = projected ? "ok:" + std::to_string(projected->product.images.size())
                                      : error_key(projected.error());
    EXPECT_EQ(got, c.expected) << c.image_path;
  }
}

// Edits are made by SQL on the catalogue tables and not through save, so the stored document still
// holds the old values. The projection must prefer the tables.
TEST_F(ProductProjectionTest, CatalogueEditsAreLaidOverTheStoredProduct) {
  Json product = plain_product("Blue Shirt", {"SH-1"});
  product["category"] = {"Food", "Drinks"};
  const std::string id = save(product);

  auto unchanged = project(id);
  ASSERT_TRUE(unchanged) << unchanged.error().diagnostic();
  EXPECT_EQ(unchanged->product.name, "Blue Shirt");
  EXPECT_EQ((unchanged->product.category), (std::vector<std::string>{"Food", "Drinks"}));

  // These three columns land in different places: the name on the product, the SKU on its variant
  // and the selling price on that variant's first price.
  sql_run(h, "UPDATE items SET name = 'Navy Shirt', selling_price_minor = 4200, sku = 'SH-9' WHERE id = ?", id);
  sql_run(h, "UPDATE item_categories SET name = 'Food / Soft drinks' WHERE company_id = ?", company);
  auto edited = project(id);
  ASSERT_TRUE(edited) << edited.error().diagnostic();
  EXPECT_EQ(edited->product.name, "Navy Shirt");
  EXPECT_EQ(edited->product.variants.front().sku, "SH-9");
  EXPECT_EQ(edited->product.variants.front().prices.front().amount_minor_units, 4200);
  // The product was saved with a two-part category path, so the renamed category is split at " / "
  // again: "Food / Soft drinks" gives "Food" and "Soft drinks".
  EXPECT_EQ((edited->product.category), (std::vector<std::string>{"Food", "Soft drinks"}));
  // The revision has to rise although only plain UPDATE statements ran, or a catalogue edit could
  // not be told from no change.
  EXPECT_GT(edited->revision, unchanged->revision);
}

// Units and price lists are shared by the company's products, so their current definitions come
// from the master tables and replace what was stored with this product.
TEST_F(ProductProjectionTest, MasterKeysRenameUnitsAndPriceLists) {
  const std::string id = save(plain_product("Rice", {"RC-1"}));
  sql_run(h, "UPDATE units SET name = 'Piece', symbol = 'pc' WHERE company_id = ? AND name = 'Each'", company);
  sql_run(h, "UPDATE product_master_keys SET definition_json = "
             "'{\"currencyCode\":\"MYR\",\"name\":\"RETAIL\",\"priority\":7,\"status\":\"active\",\"validFrom\":null,\"validTo\":null}' "
             "WHERE company_id = ? AND kind = 'price_list'", company);
  auto projected = project(id);
  ASSERT_TRUE(projected) << projected.error().diagnostic();
  EXPECT_EQ(projected->product.units.front().name, "Piece");
  EXPECT_EQ(projected->product.units.front().symbol, "pc");
  EXPECT_EQ(projected->product.price_lists.front().name, "RETAIL");
  EXPECT_EQ(projected->product.price_lists.front().priority, 7);
  // Prices point to their list by name, so the rename from "Retail" to "RETAIL" has to reach them
  // as well; otherwise the price would name a list the product no longer has.
  EXPECT_EQ(projected->product.variants.front().prices.front().list, "RETAIL");
}

TEST_F(ProductProjectionTest, PicturesAreReloadedAndTrimmedForTheExchange) {
  Json product = plain_product("Lamp", {"LP-1", "LP-2"});
  // Positions count all pictures, including those of variants: 0 is "Variant", 1 is "Cover" and 2
  // is "Side".
  product["images"] = {picture(red_png, "Variant", "LP-2"), picture(blue_png, "Cover"), picture(red_png, "Side")};
  const std::string id = save(product);

  // Without the exchange flag nothing is trimmed, and the bytes are loaded back in the saved
  // order.
  auto full = project(id);
  ASSERT_TRUE(full) << full.error().diagnostic();
  ASSERT_EQ(full->product.images.size(), 3u);
  EXPECT_EQ(full->product.images[1].bytes.size(), blue_png.size());

  // With no cover set, the first picture without a variant is kept, which is "Cover" at position
  // 1. Position 2 keeps "Side". Position 0 is a variant's picture, and -1 and 7 lie outside the
  // list, so these keep none and do not fall back to the first.
  const struct {
    std::optional<std::int64_t> cover;
    std::vector<std::string> kept;
  } cases[] = {{std::nullopt, {"Cover"}}, {-1, {}}, {0, {}}, {2, {"Side"}}, {7, {}}};
  for (const auto& c : cases) {
    sql_run(h, "UPDATE product_catalog SET cover_image_position = ? WHERE item_id = ?", c.cover, id);
    auto trimmed = project(id, true);
    ASSERT_TRUE(trimmed) << trimmed.error().diagnostic();
    std::vector<std::string> kept;
    for (const auto& image : trimmed->product.images) kept.push_back(image.display_name);
    // -100 only labels the case without a cover position in a failure message.
    EXPECT_EQ(kept, c.kept) << (c.cover ? *c.cover : -100);
  }
}

// The attachment row and the file on disk can drift apart, so each case damages one of them and
// expects the projection to fail instead of returning a product with a wrong picture.
TEST_F(ProductProjectionTest, StoredPictureFilesAreChecked) {
  Json product = plain_product("Lamp", {"LP-1"});
  product["images"] = {picture(red_png)};
  const std::string id = save(product);
  // Kept so that the loop can put the original path back after a case has changed it.
  const auto relative = sql_value<std::string>(
      h, "SELECT relative_path FROM attachments WHERE entity_id = ? AND deleted_at IS NULL", id);
  const auto file = h.data_dir() / relative;

  // The altered file still starts with the PNG signature, so checking the signature alone would
  // let it through. The large one is 10,485,761 bytes, one more than 10 MiB. A file that is gone
  // is reported as a file error, not as an invalid picture.
  const struct {
    std::string name;
    std::function<void()> damage;
    std::string expected;
  } cases[] = {
      {"path leaving the folder",
       [&] { sql_run(h, "UPDATE attachments SET relative_path = 'attachments/product-sync/../x.png' WHERE entity_id = ?", id); },
       "productSync.imageInvalid"},
      {"file altered", [&] { std::ofstream(file, std::ios::binary) << "\x89PNG\r\n\x1a\nchanged"; }, "productSync.imageInvalid"},
      {"file too large",
       [&] { std::filesystem::resize_file(file, 10'485'761); }, "productSync.imageInvalid"},
      {"file gone", [&] { std::filesystem::remove(file); }, "file"},
  };
  for (const auto& c : cases) {
    const std::string bytes(red_png.begin(), red_png.end());
    // File and path are both restored before the next damage; without this the failure could come
    // from the previous case. Opening for writing also creates the file again should it be
    // missing.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    sql_run(h, "UPDATE attachments SET relative_path = ? WHERE entity_id = ?", relative, id);
    c.damage();
    auto projected = project(id);
    ASSERT_FALSE(projected) << c.name;
    const std::string got = error_key(projected.error());
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(ProductProjectionTest, StockComesFromTheLedger) {
  // "Small" starts with a stock of 3000 and "Large" with null, so just one of the two children is
  // tracked.
  const std::string id = save(standard_with_children("Mug", "MUG", 3000, std::nullopt));
  auto projected = project(id);
  ASSERT_TRUE(projected) << projected.error().diagnostic();
  // A reference into the projected product, so that product must outlive the checks below.
  const auto& details = *projected->product.standard;
  EXPECT_EQ(details.values.status, "active");
  // The parent has no stock of its own and does not show the sum of its children.
  EXPECT_FALSE(details.values.stocks_scaled);
  EXPECT_EQ(details.variants[0].values.stocks_scaled, 3000);
  EXPECT_FALSE(details.variants[1].values.stocks_scaled);  // not tracked
  // The opening stock is itself one ledger event: 3000 for the first child. The untracked child
  // adds no event, not even one of 0.
  ASSERT_EQ(details.stock_events.size(), 1u);
  EXPECT_EQ(details.stock_events.front().owner, child_a);
  EXPECT_EQ(details.stock_events.front().delta_scaled, 3000);

  // Turning the item off in the catalogue changes the status on reading; the saved product still
  // says "active".
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id = ?", id);
  auto archived = project(id);
  ASSERT_TRUE(archived);
  EXPECT_EQ(archived->product.standard->values.status, "archived");
}

TEST_F(ProductProjectionTest, MissingItemIsNotFound) {
  auto projected = project("nothing");
  ASSERT_FALSE(projected);
  EXPECT_EQ(error_key(projected.error()), "not_found");
  // The get command must pass on the same error key as the direct call above.
  EXPECT_EQ(failure("get", {{"itemId", "nothing"}}), "not_found");
}

}  // namespace
}  // namespace tallowen::testing::product_sync
