/*
 * Serializes fixed samples and compares the result as exact text, so a changed member order,
 * number form or escape fails even where the JSON would mean the same. Larger outputs go through
 * expect_golden, short ones are held against literals in the test, and long strings against the
 * JSON library's own dump. The round-trip test feeds written text to the readers and needs both
 * equal objects and equal bytes. The tests pass no state to each other, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

// Writers of the product exchange document: each writer's bytes against a
// golden file (TALLOWEN_UPDATE_GOLDEN=1 rewrites them), escaping, member and
// key order, and write -> read -> write giving the same bytes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "domain/products/reader.hpp"
#include "domain/products/writer.hpp"
#include "domain/products/sample_products.hpp"
#include "support/build_paths.hpp"

namespace tallowen::products {
namespace {

namespace fs = std::filesystem;
using testing::sample_entry;
using testing::sample_product;
using testing::sample_variable;

const fs::path golden_dir = tallowen::testing::source_dir() / "tests/domain/products/golden";

// Returns void because ASSERT_TRUE needs it; a missing golden file ends only this call, and the
// calling test goes on to its next file. Both streams are binary, so no platform turns line ends
// into something else.
void expect_golden(const std::string& name, const std::string& text) {
  const fs::path file = golden_dir / name;
  // Only the presence of the variable counts: a value of 0 rewrites the files too. Nothing is
  // compared in that mode.
  if (std::getenv("TALLOWEN_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(file, std::ios::binary) << text;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << file;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << "differs from " << file;
}

// The second entry carries the edge values: an empty local_id, a negative updated_at and a deleted
// state. The company name holds quotes and a backslash, so escaping is exercised inside a whole
// snapshot as well.
Snapshot sample_snapshot() {
  Entry bare;
  bare.local_id = "";
  bare.sync_id = "s-2";
  bare.source_app = "crateholm";
  bare.updated_at = -1;
  bare.state = "deleted";
  return Snapshot{2, "tallowen", "company-1", "Kedai \"Teh\" \\ Sdn Bhd", {sample_entry(), bare}};
}

TEST(ProductWriter, CompactTextsMatchTheirGoldenFiles) {
  std::string entry;
  serialize_entry(sample_entry(), entry);
  expect_golden("entry.json", entry);

  expect_golden("product_default.json", product_text(Product{}));
  expect_golden("product.json", product_text(sample_product()));

  std::string snapshot;
  serialize_snapshot(sample_snapshot(), snapshot);
  expect_golden("snapshot.json", snapshot);
}

TEST(ProductWriter, ValueFormsMatchTheirGoldenFiles) {
  expect_golden("product_value.json", product_to_value(sample_product()).dump());
  expect_golden("variable_value.json", variable_to_value(sample_variable("red")).dump());
  expect_golden("price_list_value.json",
                price_list_to_value(PriceList{"Wholesale", "MYR", -2, "2025-01-01", std::nullopt, "archived"}).dump());
  expect_golden("conversion_value.json", conversion_to_value(Conversion{"box", "pcs", 12, 1, "up"}).dump());
  expect_golden("unit_value.json", unit_to_value(Unit{"kg", "Kilogram", "kg", 3}).dump());
  expect_golden("tax_value.json", tax_to_value(Tax{"SST6", "Sales tax", 600, "inclusive"}).dump());
}

TEST(ProductWriter, ValueFormHoldsTheSameMembersAsTheCompactText) {
  // The compact text read back as a value is the value form.
  const Product product = sample_product();
  // Equality here is between parsed values; the exact bytes of both forms are left to the golden
  // files.
  EXPECT_EQ(Json::parse(product_text(product)), product_to_value(product));
  EXPECT_EQ(product_to_value(product).dump(), product_to_value(product).dump());
}

TEST(ProductWriter, DefaultProductPutsOutEveryMemberInDeclarationOrder) {
  // Nothing is left out when unset: absent optionals come as null, empty lists as [] and the empty
  // map as {}.
  EXPECT_EQ(product_text(Product{}),
            R"({"standard":null,"name":"","productType":"","currencyCode":"","shortDescription":"",)"
            R"("longDescription":"","notes":"","category":[],"brand":null,"tax":null,"isSellable":true,)"
            R"("isPurchasable":true,"units":[],"conversions":[],"priceLists":[],"variants":[],"variables":{},)"
            R"("images":[]})");
}

TEST(ProductWriter, EscapesTextsByTheirRules) {
  // The NUL case gives its length, since a string built from the bare literal would stop at the
  // zero and be empty.
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"a\nb\"c", R"("a\nb\"c")"},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"\x1F", R"("\u001f")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x0B\x7F/\\", "\"\\u000b\x7F/\\\\\""},
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
  };
  for (const auto& c : cases) {
    std::string out;
    write_json_string(c.text, out);
    EXPECT_EQ(out, c.written);
  }
}

// A long text (a whole file travels as one string) is written after what the
// output already holds, as the JSON library writes it, and measured alike.
TEST(ProductWriter, LongTextsAreWrittenAsTheJsonLibraryWritesThem) {
  std::string every_byte;
  // Stops at 0x7F because a lone byte above it is not valid UTF-8.
  for (int c = 0; c < 0x80; ++c) every_byte.push_back(static_cast<char>(c));
  std::string file;
  // Row 0 is 33 bytes with 12 quotes, a CR and an LF, each gaining a backslash, so it is written
  // as 47.
  for (int row = 0; row < 2000; ++row) file += "\"Product " + std::to_string(row) + "\",\"{\"\"name\"\":\"\"\xC3\xA9\"\"}\"\r\n";
  for (const std::string& text : {std::string(), every_byte, file, every_byte + file + every_byte}) {
    // Starts non-empty to show that the writer appends and does not overwrite.
    std::string out = "{\"contents\":";
    write_json_string(text, out);
    EXPECT_EQ(out, "{\"contents\":" + Json(text).dump());
    // The measured size includes the enclosing quotes: 2 for the empty text.
    EXPECT_EQ(json_string_size(text), out.size() - std::string_view("{\"contents\":").size());
  }
}

TEST(ProductWriter, VariablesAndJsonValueObjectsComeInByteOrderOfTheirKeys) {
  Product product;
  product.variables = {{"size", sample_variable("L")}, {"colour", sample_variable("red")}};
  const std::string text = product_text(product);
  EXPECT_LT(text.find("\"colour\""), text.find("\"size\""));

  std::string value;
  // "Z" (0x5A) sorts before "z" (0x7A), and the empty key comes first. 3e2 is read as a
  // floating-point number and so comes out as 300.0, while -2 stays an integer.
  write_json_value(Json::parse(R"({"b":[1.5,-2,3e2,0.1],"a":{"z":1,"Z":true},"":null})"), value);
  EXPECT_EQ(value, R"({"":null,"a":{"Z":true,"z":1},"b":[1.5,-2,300.0,0.1]})");
}

TEST(ProductWriter, WriteReadWriteGivesTheSameBytes) {
  const Entry entry = sample_entry();
  const std::string first = entry_text(entry);
  auto read = parse_entry_json(first);
  // Stops the test before a failed result is dereferenced.
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, entry);
  EXPECT_EQ(entry_text(*read), first);

  std::string snapshot_text;
  serialize_snapshot(sample_snapshot(), snapshot_text);
  auto snapshot = parse_snapshot_json(snapshot_text);
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  EXPECT_EQ(*snapshot, sample_snapshot());
  std::string again;
  serialize_snapshot(*snapshot, again);
  EXPECT_EQ(again, snapshot_text);

  auto from_value = product_from_value(product_to_value(sample_product()));
  ASSERT_TRUE(from_value) << from_value.error().message();
  EXPECT_EQ(*from_value, sample_product());
  EXPECT_EQ(product_text(*from_value), product_text(sample_product()));
}

TEST(ProductWriter, ProductTextBeginsWithStandardAndEndsWithImages) {
  const std::string text = product_text(sample_product());
  EXPECT_TRUE(text.starts_with(R"({"standard":{"sku":"TEA-001",)"));
  // Image bytes are written as unsigned numbers: 137 would show as -119 if taken as signed. An
  // image without bytes still gets its empty list.
  EXPECT_TRUE(text.ends_with(R"(,"images":[{"variantSku":null,"displayName":"front.png","mediaType":"image/png","bytes":[137,80,78,71,0,255]},{"variantSku":"TEA-001-S","displayName":"tin.webp","mediaType":"image/webp","bytes":[]}]})"));
}

}  // namespace
}  // namespace tallowen::products
