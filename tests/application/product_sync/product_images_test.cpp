// Pictures of an applied product: content-addressed files written whole,
// repaired when their content is wrong, attachment rows per position, the
// cover copied to the items.

#include "application/product_sync/product_images.hpp"

#include <fstream>
#include <iterator>

#include "application/product_sync/catalog_fixtures.hpp"
#include "infrastructure/crypto/ids.hpp"

namespace tallowen::testing::product_sync {
namespace {

namespace ps = tallowen::product_sync;

// The pictures red_png and blue_png and the picture() helper come from the catalogue fixtures. The
// members here work out on their own where a picture should lie and what it should hold, so the
// assertions don't lean on the paths the application reports.
class ProductImagesTest : public ProductWorkspaceTest {
 protected:
  // With an item id the product is saved over that item, and the item's present revision is read
  // first and sent as the expected one. A refused save is a non-fatal failure that returns an
  // empty id, so the test runs on.
  std::string save(const Json& product, std::optional<std::string> item = std::nullopt) {
    Json members = {{"product", product}};
    if (item) {
      members["itemId"] = *item;
      members["expectedRevision"] = sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", *item);
    }
    auto r = workspace("save", members);
    EXPECT_TRUE(r.ok()) << r.text;
    return r.ok() ? r.json["itemId"].get<std::string>() : std::string();
  }

  // The expected path follows from the bytes alone: their SHA-256 in hex plus ".png". The file
  // need not exist, so a test can plant one there or check that none was written.
  std::filesystem::path image_file(const std::vector<int>& bytes) {
    const std::string content(bytes.begin(), bytes.end());
    return h.data_dir() / "attachments" / "product-sync" / (crypto::sha256_hex(content) + ".png");
  }

  std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Counts every entry, so a leftover temporary file shows up too. The iterator throws when the
  // folder is missing, so something must have created it first.
  std::size_t files_in_folder() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(h.data_dir() / "attachments" / "product-sync")) {
      (void)entry;
      ++n;
    }
    return n;
  }
};

TEST_F(ProductImagesTest, EqualBytesShareOneFileAndRowsFollowPositions) {
  Json product = plain_product("Lamp", {"LP-1"});
  product["images"] = {picture(red_png, "A"), picture(red_png, "B"), picture(blue_png, "C")};
  const std::string id = save(product);
  EXPECT_EQ(files_in_folder(), 2u);
  EXPECT_EQ(read(image_file(red_png)), std::string(red_png.begin(), red_png.end()));
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM attachments WHERE entity_id = ? AND deleted_at IS NULL", id), 3);
  // Positions count from zero in file_name, so '2' is the third picture, the blue one.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT relative_path FROM attachments WHERE entity_id = ? AND file_name = '2' AND "
                                      "deleted_at IS NULL", id),
            "attachments/product-sync/" + image_file(blue_png).filename().string());
  // A PNG starts with the bytes 137 and 80, which is how a JSON array of its bytes would begin.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT payload_json FROM product_catalog WHERE item_id = ?", id).find("137,80"),
            std::string::npos);  // no picture bytes in the record
  EXPECT_EQ(sql_value<std::string>(h, "SELECT image_path FROM items WHERE id = ?", id).substr(0, 22),
            "data:image/png;base64,");

  // Saved again: the earlier rows are marked deleted, no new file.
  save(product, id);
  EXPECT_EQ(files_in_folder(), 2u);
  // Three rows of the first save, now marked deleted, plus three new ones make six.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM attachments WHERE entity_id = ?", id), 6);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM attachments WHERE entity_id = ? AND deleted_at IS NULL", id), 3);
}

TEST_F(ProductImagesTest, AFileWithWrongContentIsRepaired) {
  const auto path = image_file(red_png);
  std::filesystem::create_directories(path.parent_path());
  // The wrong bytes lie under the right name, so finding the file there is not enough; its content
  // has to be compared.
  std::ofstream(path, std::ios::binary) << "not the picture";
  Json product = plain_product("Lamp", {"LP-1"});
  product["images"] = {picture(red_png)};
  const std::string id = save(product);
  EXPECT_EQ(read(path), std::string(red_png.begin(), red_png.end()));
  auto got = workspace("get", {{"itemId", id}});
  ASSERT_TRUE(got.ok()) << got.text;
  EXPECT_EQ(got.json["product"]["images"][0]["bytes"].size(), red_png.size());
  // No temporary file is left beside it.
  EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(ProductImagesTest, PicturesThatDoNotDecodeAreRefusedBeforeAnythingIsStored) {
  std::vector<int> damaged = red_png;
  // XOR with a non-zero value is sure to change the byte. Index 45 lies behind the eight-byte PNG
  // signature, so the data still starts like a PNG.
  damaged[45] ^= 0x55;
  Json product = plain_product("Lamp", {"LP-1"});
  product["images"] = {picture(damaged)};
  EXPECT_EQ(failure("save", {{"product", product}}), "productSync.imageInvalid");
  EXPECT_EQ(count_rows(h, "product_catalog"), 0);
  EXPECT_FALSE(std::filesystem::exists(image_file(damaged)));
}

TEST_F(ProductImagesTest, CoverPictureReachesTheItemsBelowTheSizeLimit) {
  products::Product product;
  product.images = {products::Image{std::string("V-1"), "Variant", "image/png", {1, 2}},
                    products::Image{std::nullopt, "Cover", "image/png", std::vector<std::uint8_t>(3)}};
  // The picture tied to V-1 is passed over although it comes first. The cover's three zero bytes
  // are four 6-bit zeros, hence "AAAA".
  EXPECT_EQ(ps::item_cover_image(product, std::nullopt), "data:image/png;base64,AAAA");
  EXPECT_EQ(ps::item_cover_image(product, -1), std::nullopt);
  // The limit itself is excluded: one byte below it passes, and the byte added next reaches it and
  // gives no picture.
  product.images[1].bytes.assign(ps::max_item_image_bytes - 1, 0);
  EXPECT_TRUE(ps::item_cover_image(product, 0));
  product.images[1].bytes.push_back(0);
  EXPECT_EQ(ps::item_cover_image(product, 0), std::nullopt);
  // Four bytes leave one over after the first group of three, so the text ends in two padding
  // signs.
  products::Image four{std::nullopt, "x", "image/png", {137, 80, 78, 71}};
  EXPECT_EQ(ps::image_to_data_url(&four), "data:image/png;base64,iVBORw==");
  EXPECT_EQ(ps::image_to_data_url(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tallowen::testing::product_sync
