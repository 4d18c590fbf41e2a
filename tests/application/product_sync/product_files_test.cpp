// Product files: format words and headers, the writer and the template, and
// the reader's preview (accepted products, refused rows, whole-file
// refusals).

#include "application/product_sync/product_files.hpp"

#include <gtest/gtest.h>

#include "domain/csv/delimited_text.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/standardise.hpp"
#include "domain/products/valid_products.hpp"
#include "domain/products/writer.hpp"

namespace tallowen::product_sync {
namespace {

using products::Product;
using products::testing::valid_full_product;
using products::testing::valid_standard_product;

std::string error_key(const AppError& error) { return error.text(); }

// The file's records, read back with the program's reader.
std::vector<std::vector<std::string>> records_of(std::string_view text, char delimiter) {
  // The loop ends at the first step that is not a record, be it the end of the text or a record
  // that cannot be read, so a test has to check the number of records as well.
  csv::RecordReader reader(text, delimiter);
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> fields;
  while (reader.next(fields) == csv::RecordReader::Step::Record) out.push_back(fields);
  return out;
}

// Puts each previewed product through the domain's own reader, by way of JSON text. A value that
// cannot be read fails the test and is left out, so a caller has to check the size before it
// indexes the result.
std::vector<Product> preview_products(const OJson& preview) {
  std::vector<Product> out;
  for (const auto& value : preview["products"]) {
    auto product = products::product_from_value(products::Json::parse(value.dump()));
    EXPECT_TRUE(product.has_value()) << (product ? "" : product.error().message());
    if (product) out.push_back(*product);
  }
  return out;
}

// The (row, key) pairs of a preview's errors.
std::vector<std::pair<int, std::string>> row_errors(const OJson& preview) {
  // Rows count from 1 with the header as row 1, so the first record under it is row 2.
  std::vector<std::pair<int, std::string>> out;
  for (const auto& e : preview["errors"]) out.emplace_back(e["row"].get<int>(), e["messageKey"].get<std::string>());
  return out;
}

OJson preview_ok(std::string_view format, std::string_view text) {
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a function
  // that returns one. A refused file gives an empty object after the failure is noted.
  auto preview = preview_product_file(format, text);
  EXPECT_TRUE(preview.has_value()) << (preview ? "" : preview.error().text());
  return preview ? json::to_json_value(*preview) : OJson::object();
}

std::string refusal(std::string_view format, std::string_view text) {
  auto preview = preview_product_file(format, text);
  return preview ? "previewed" : error_key(preview.error());
}

std::string standardised_json(const Product& product) {
  // The preview answers with standardised products, so a test that compares them with their source
  // has to standardise the source first.
  return products::product_text(*products::standardize_product(product, ""));
}

TEST(ProductFiles, FormatWordsGiveTheirDelimiter) {
  // The word must match exactly: upper case and a leading space make it unknown, which nullopt
  // marks here.
  const struct {
    std::string_view format;
    std::optional<char> delimiter;
  } cases[] = {{"csv", ','}, {"txt", '\t'}, {"CSV", std::nullopt}, {"tsv", std::nullopt},
               {"", std::nullopt}, {" csv", std::nullopt}};
  for (const auto& c : cases) {
    auto delimiter = product_file_delimiter(c.format);
    if (c.delimiter) {
      ASSERT_TRUE(delimiter.has_value()) << c.format;
      EXPECT_EQ(*delimiter, *c.delimiter);
    } else {
      ASSERT_FALSE(delimiter.has_value()) << c.format;
      EXPECT_EQ(error_key(delimiter.error()), "productSync.invalidImport");
      // Writer, template and reader refuse the word alike. The text given to the reader has a
      // valid short header, so the format alone causes the refusal.
      EXPECT_EQ(error_key(write_product_file(c.format, {}).error()), "productSync.invalidImport");
      EXPECT_EQ(error_key(write_product_template(c.format).error()), "productSync.invalidImport");
      EXPECT_EQ(refusal(c.format, "product_name,sku,product_type\n"), "productSync.invalidImport");
    }
  }
}

TEST(ProductFiles, HeaderIsTheFullOrTheShortListByteForByte) {
  using Cells = std::vector<std::string>;
  // The cells and the count must agree: three names with a count of 4 fail, as do four with a
  // count of 3. A capital letter or a trailing space in a name fails too, as nothing is folded or
  // trimmed.
  const struct {
    Cells cells;
    std::size_t count;
    bool header;
  } cases[] = {
      {{"product_name", "sku", "product_type", "product_json"}, 4, true},
      {{"product_name", "sku", "product_type"}, 3, true},
      {{"product_name", "sku", "product_type"}, 4, false},
      {{"product_name", "sku", "product_type", "product_json"}, 3, false},
      {{"sku", "product_name", "product_type", "product_json"}, 4, false},
      {{"Product_Name", "sku", "product_type", "product_json"}, 4, false},
      {{"product_name ", "sku", "product_type"}, 3, false},
      {{"product_name", "sku", "product_type", "product_json", "extra"}, 4, false},
      {{"product_name", "sku"}, 2, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_product_file_header(c.cells, c.count), c.header) << c.cells.front();
}

TEST(ProductFiles, WriterPutsGuardedNameAndMainSkuThenTypeAndJson) {
  Product full = valid_full_product();
  // A cell that starts with = or - can be taken for a formula by a spreadsheet, so the writer puts
  // an apostrophe before it: "-MUG" becomes "'-MUG".
  full.name = "=SUM(A1)";
  full.variants.front().sku = "-MUG";
  Product standard = valid_standard_product();
  standard.name = "Tea, \"loose\"";
  Product bare = valid_full_product();
  bare.variants.clear();
  bare.product_type = "=service";
  const std::vector<Product> products = {full, standard, bare};

  for (const auto& [format, delimiter] : {std::pair{"csv", ','}, std::pair{"txt", '\t'}}) {
    const std::string text = *write_product_file(format, products);
    EXPECT_FALSE(text.starts_with(csv::byte_order_mark));
    EXPECT_TRUE(text.ends_with("\n"));
    const auto records = records_of(text, delimiter);
    ASSERT_EQ(records.size(), 4u) << format;
    EXPECT_EQ(records[0], (std::vector<std::string>{"product_name", "sku", "product_type", "product_json"}));
    EXPECT_EQ(records[1][0], "'=SUM(A1)");
    EXPECT_EQ(records[1][1], "'-MUG");
    EXPECT_EQ(records[2][0], "Tea, \"loose\"");
    EXPECT_EQ(records[2][1], "TEA");  // the standard part's SKU, not a variant's
    EXPECT_EQ(records[3][1], "");     // no standard part, no variant
    EXPECT_EQ(records[3][2], "=service");  // the type is written unguarded
    for (std::size_t i = 0; i < products.size(); ++i)
      EXPECT_EQ(records[i + 1][3], products::product_text(products[i])) << i;  // as given, not standardised
  }
}

// The file written straight as a JSON string is the file's text escaped,
// byte for byte, whatever its cells hold.
TEST(ProductFiles, FileAsJsonStringIsTheEscapedFileText) {
  // Together the three products hold what both layers have to escape: quotes, tabs and line breaks
  // matter to the delimited file, and quotes, backslashes and control characters to the JSON
  // string around it.
  Product quoted = valid_full_product();
  quoted.name = "Tea, \"loose\"\tleaf\\ \u00e9";
  quoted.short_description = "line\nbreak \"q\" back\\slash \x01 tab\t";
  Product formula = valid_standard_product();
  formula.name = "=SUM(A1)";
  formula.product_type = "line\r\nbreak";
  Product bare = valid_full_product();
  bare.variants.clear();
  bare.name = "plain";
  const std::vector<Product> products = {quoted, formula, bare};
  std::vector<std::string> texts;
  for (const Product& product : products) texts.push_back(products::product_text(product));
  const std::vector<ProductFileRecord> records = {{products[0], texts[0]}, {products[1], texts[1]},
                                                  {products[2], texts[2]}};

  for (const std::string format : {"csv", "txt"}) {
    // The buffers start with a brace to show that the writers append to the string they are given
    // and leave what it held.
    std::string expected = "{";
    products::write_json_string(*write_product_file_records(format, records), expected);
    std::string written = "{";
    ASSERT_TRUE(append_product_file_json_string(format, records, written)) << format;
    EXPECT_EQ(written, expected) << format;
    // Record by record, the same bytes, whatever number of records it was
    // told to expect.
    for (const std::size_t expected_records : {std::size_t{0}, records.size(), std::size_t{1000}}) {
      std::string streamed = "{";
      auto writer = ProductFileJsonWriter::begin(format, streamed);
      ASSERT_TRUE(writer) << format;
      writer->expect(expected_records);
      for (const ProductFileRecord& record : records) ASSERT_TRUE(writer->add(record)) << format;
      writer->finish();
      EXPECT_EQ(streamed, expected) << format << " expecting " << expected_records;
    }
    std::string none = "[";
    // With no records the string is the header line alone. In txt each tab appears as a backslash
    // and a t, and the closing newline as a backslash and an n, since the file's text is escaped
    // for JSON.
    ASSERT_TRUE(append_product_file_json_string(format, {}, none));
    EXPECT_EQ(none, "[\"product_name" + std::string(format == "csv" ? "," : "\\t") +
                        "sku" + (format == "csv" ? "," : "\\t") + "product_type" +
                        (format == "csv" ? "," : "\\t") + "product_json\\n\"");
  }

  Product broken = valid_full_product();
  broken.name = "bad \xff byte";
  const std::string broken_text = products::product_text(broken);
  const std::vector<ProductFileRecord> refused = {{broken, broken_text}};
  std::string out;
  // The same bad record goes to both formats: csv fails on its bytes, while xls answers with the
  // format's key, so the format is judged first.
  for (const auto& [format, key] : {std::pair{"csv", "productSync.failed"}, std::pair{"xls", "productSync.invalidImport"}}) {
    const auto written = append_product_file_json_string(format, refused, out);
    ASSERT_FALSE(written) << format;
    EXPECT_EQ(error_key(written.error()), key);
    const auto whole = write_product_file_records(format, refused);
    ASSERT_FALSE(whole) << format;
    EXPECT_EQ(error_key(whole.error()), key);
  }
  // The writer refuses an unknown format, and a record that is not UTF-8,
  // writing nothing of either.
  std::string streamed = "{";
  const auto unknown = ProductFileJsonWriter::begin("xls", streamed);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(error_key(unknown.error()), "productSync.invalidImport");
  EXPECT_EQ(streamed, "{");
  auto writer = ProductFileJsonWriter::begin("csv", streamed);
  ASSERT_TRUE(writer);
  // Taken after begin, so the comparison below covers add alone: a refused record must not leave
  // half a row in the text.
  const std::string header = streamed;
  const auto added = writer->add(refused.front());
  ASSERT_FALSE(added);
  EXPECT_EQ(error_key(added.error()), "productSync.failed");
  EXPECT_EQ(streamed, header);
}

TEST(ProductFiles, TemplateIsTheHeaderAndTheStandardisedExample) {
  const std::string text = *write_product_template("csv");
  const std::string header = "product_name,sku,product_type,product_json\n";
  // The JSON cell holds quotes, so csv wraps it in quotes and doubles those inside: {"standard":
  // in the JSON becomes "{""standard"": in the file.
  ASSERT_TRUE(text.starts_with(header + "Example product,EXAMPLE-001,physical,\"{\"\"standard\"\":")) << text;
  const auto records = records_of(text, ',');
  ASSERT_EQ(records.size(), 2u);
  const Product example = *products::parse_product_json(records[1][3]);
  ASSERT_TRUE(example.standard.has_value());
  EXPECT_EQ(example.standard->sku, "EXAMPLE-001");
  EXPECT_EQ(example.standard->values.price_minor_units, 1000);
  EXPECT_EQ(example.currency_code, "MYR");
  EXPECT_EQ(example.long_description, "Example product description");
  ASSERT_EQ(example.units.size(), 1u);
  EXPECT_EQ(example.units.front().code, "STOCK");
  ASSERT_EQ(example.price_lists.size(), 1u);
  EXPECT_EQ(example.price_lists.front().name, "Standard MYR");
  // The variant is derived from the standard part: it takes over the name, the SKU and the price,
  // 1000 minor units, which is filed under the price list "Standard MYR".
  ASSERT_EQ(example.variants.size(), 1u);
  EXPECT_EQ(example.variants.front().name, "Example product");
  EXPECT_EQ(example.variants.front().sku, "EXAMPLE-001");
  EXPECT_EQ(example.variants.front().status, "active");
  ASSERT_EQ(example.variants.front().prices.size(), 1u);
  EXPECT_EQ(example.variants.front().prices.front().amount_minor_units, 1000);
  EXPECT_EQ(example.variants.front().prices.front().list, "Standard MYR");

  const std::string tabbed = *write_product_template("txt");
  EXPECT_TRUE(tabbed.starts_with("product_name\tsku\tproduct_type\tproduct_json\nExample product\tEXAMPLE-001\tphysical\t"));
  EXPECT_EQ(records_of(tabbed, '\t')[1][3], records[1][3]);

  // The template reads back as one product.
  const OJson preview = preview_ok("csv", text);
  EXPECT_TRUE(preview["errors"].empty());
  EXPECT_EQ(preview_products(preview), std::vector<Product>{example});
}

TEST(ProductFiles, ExportedFileReadsBackWithTheSameTextsAlsoWhenGuarded) {
  // After one plain pair, the texts start with =, -, @, +, an apostrophe or a tab, where adding or
  // removing a guard could change them. An apostrophe that belongs to the text must survive the
  // reading, and "T\t1" also holds the txt delimiter inside a cell.
  const struct {
    std::string name;
    std::string sku;
  } cases[] = {{"Blue mug", "MUG-1"}, {"=1+1", "=A1"}, {"-5% off", "-X"}, {"@home", "@S"},
               {"+plus", "+P"},     {"'quoted", "'Q"}, {"\tTabbed", "T\t1"}};
  std::vector<Product> products;
  for (const auto& c : cases) {
    Product p = valid_full_product();
    p.name = c.name;
    p.variants.front().sku = c.sku;
    products.push_back(p);
  }
  Product standard = valid_standard_product();
  standard.name = "-Tea";
  standard.standard->sku = "=TEA";
  products.push_back(standard);

  for (std::string_view format : {"csv", "txt"}) {
    const OJson preview = preview_ok(format, *write_product_file(format, products));
    EXPECT_TRUE(preview["errors"].empty()) << format << " " << preview["errors"].dump();
    const auto read = preview_products(preview);
    ASSERT_EQ(read.size(), products.size()) << format;
    for (std::size_t i = 0; i < products.size(); ++i)
      EXPECT_EQ(products::product_text(read[i]), standardised_json(products[i])) << format << " " << i;
  }
}

TEST(ProductFiles, ReadableCellsOverrideTheJson) {
  Product p = valid_full_product();
  const std::string json = products::product_text(p);
  csv::RecordWriter w(',');
  // Each good row changes a cell against the JSON and keeps a SKU of its own, because a repeated
  // one would be refused as a conflict. With the header as row 1, the last three are rows 5 to 7.
  const std::vector<std::vector<std::string>> rows = {
      {"product_name", "sku", "product_type", "product_json"},
      {"Renamed", "MUG-1", "physical", json},
      {"Blue mug", "MUG-NEW", "physical", json},
      {"Blue mug", "MUG-2", "service", json},
      {"Blue mug", "MUG-3", "", json},
      {"Blue mug", "MUG-4", "physical", "{not json"},
      {"Blue mug", "MUG-5", "physical", "[1,2]"},
  };
  for (const auto& row : rows) w.record(row);
  const OJson preview = preview_ok("csv", w.text());
  const auto read = preview_products(preview);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name, "Renamed");
  EXPECT_EQ(read[1].variants.front().sku, "MUG-NEW");
  EXPECT_EQ(read[2].product_type, "service");
  // A product that was read but breaks a rule gives productSync.invalid; JSON that does not parse,
  // or is an array instead of an object, gives productSync.invalidImport. Row 5 also shows that an
  // empty type cell overrides the JSON instead of falling back to the type in it.
  EXPECT_EQ(row_errors(preview), (std::vector<std::pair<int, std::string>>{
                                     {5, "productSync.invalid"},
                                     {6, "productSync.invalidImport"},
                                     {7, "productSync.invalidImport"}}));
}

TEST(ProductFiles, ShortHeaderRowsBuildStandardProductsFromTheirCells) {
  const OJson preview = preview_ok("csv",
                                   "product_name,sku,product_type\n"
                                   "Widget,W-1,physical\n"
                                   "-5% off,D-1,service\n"
                                   "'-5% off,D-2,service\n"
                                   "Gadget,,physical\n");
  const auto read = preview_products(preview);
  ASSERT_EQ(read.size(), 3u);
  const Product& widget = read[0];
  EXPECT_EQ(widget.name, "Widget");
  ASSERT_TRUE(widget.standard.has_value());
  EXPECT_EQ(widget.standard->sku, "W-1");
  // The short form has no cell for a price, so it stays unset instead of becoming 0; the currency
  // is empty and the variant gets no price entry either.
  EXPECT_FALSE(widget.standard->values.price_minor_units.has_value());
  EXPECT_EQ(widget.currency_code, "");
  ASSERT_EQ(widget.units.size(), 1u);
  EXPECT_EQ(widget.units.front().code, "STOCK");
  ASSERT_EQ(widget.variants.size(), 1u);
  EXPECT_EQ(widget.variants.front().sku, "W-1");
  EXPECT_TRUE(widget.variants.front().prices.empty());
  EXPECT_EQ(read[1].name, "-5% off");
  EXPECT_EQ(read[1].product_type, "service");
  // Cells under the short header are taken as they stand, so this apostrophe stays in the name;
  // the guard is taken off in files whose header includes product_json.
  EXPECT_EQ(read[2].name, "'-5% off");
  EXPECT_EQ(row_errors(preview), (std::vector<std::pair<int, std::string>>{{5, "productSync.invalid"}}));
}

TEST(ProductFiles, RowsRepeatingAnAcceptedSkuKeyAreConflicts) {
  // SKUs are compared by a key without case, hyphens or spaces: W-1, w1 and " w 1 " give the same
  // key, so rows 3 and 5 conflict with row 2. W-2 differs, so rows 2 and 6 are accepted.
  const OJson preview = preview_ok("csv",
                                   "product_name,sku,product_type\n"
                                   "Widget,W-1,physical\n"
                                   "Widget again,w1,physical\n"
                                   "Bad,,physical\n"
                                   "Other, w 1 ,physical\n"
                                   "Fine,W-2,physical\n");
  EXPECT_EQ(preview_products(preview).size(), 2u);
  EXPECT_EQ(row_errors(preview), (std::vector<std::pair<int, std::string>>{
                                     {3, "productSync.conflict"},
                                     {4, "productSync.invalid"},
                                     {5, "productSync.conflict"}}));
}

TEST(ProductFiles, UnreadableRecordsAreTheirOwnRowErrors) {
  // Two byte order marks are skipped, and CRLF, a lone CR and LF each end a record. Row 2 has too
  // few cells, row 3 too many, and row 4 is accepted, so a bad record does not stop the rows after
  // it.
  const OJson preview = preview_ok("csv",
                                   "\xEF\xBB\xBF\xEF\xBB\xBFproduct_name,sku,product_type\r\n"
                                   "Widget,W-1\r\n"
                                   "Widget,W-2,physical,extra\r"
                                   "Gadget,G-1,physical\r\n"
                                   "\"Broken,B-1,physical\n"
                                   "After,A-1,physical\n");
  const auto read = preview_products(preview);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "Gadget");
  // The unclosed quote swallows the rest of the file: one row.
  EXPECT_EQ(row_errors(preview), (std::vector<std::pair<int, std::string>>{
                                     {2, "productSync.invalidImport"},
                                     {3, "productSync.invalidImport"},
                                     {5, "productSync.invalidImport"}}));
}

TEST(ProductFiles, WholeFileRefusals) {
  // Read as txt, the comma-separated header is a single cell and matches neither list. In the last
  // case the opening quote is never closed, so the header record itself cannot be read.
  const struct {
    std::string_view format;
    std::string text;
    std::string key;
  } cases[] = {
      {"csv", "", "productSync.invalidImport"},
      {"csv", "\xEF\xBB\xBF", "productSync.invalidImport"},
      {"txt", "product_name,sku,product_type,product_json\n", "productSync.invalidImport"},
      {"csv", "sku,product_name,product_type,product_json\n", "productSync.invalidImport"},
      {"csv", "Product_Name,sku,product_type\n", "productSync.invalidImport"},
      {"csv", "product_name,sku,product_type,product_json,notes\n", "productSync.invalidImport"},
      {"csv", "\"product_name,sku,product_type\n", "productSync.invalidImport"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.format, c.text), c.key) << c.text;
}

TEST(ProductFiles, EmptyBodyGivesTwoEmptyLists) {
  // The second text has no newline at its end, and the header must still be read. The exact JSON
  // is compared, so both lists must be there even when empty.
  for (std::string_view text : {"product_name,sku,product_type,product_json\n", "product_name,sku,product_type"}) {
    auto preview = preview_product_file("csv", text);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(json::write_text(*preview), R"({"errors":[],"products":[]})");
  }
}

TEST(ProductFiles, LimitsOnRecordsAndBytes) {
  // Ten thousand records, unreadable ones included (they count as records;
  // the time of reading that many products is the benchmark's).
  std::string text = "product_name\tsku\tproduct_type\n";
  // 9990 short rows and 10 good ones make exactly 10000 records. The short ones are rows 2 to
  // 9991, since the header is row 1, hence the last error's row below.
  for (int i = 0; i < 9990; ++i) text += "short\n";
  for (int i = 0; i < 10; ++i) text += "P" + std::to_string(i) + "\tS-" + std::to_string(i) + "\tphysical\n";
  const OJson preview = preview_ok("txt", text);
  EXPECT_EQ(preview["products"].size(), 10u);
  EXPECT_EQ(preview["errors"].size(), 9990u);
  EXPECT_EQ(preview["errors"].back()["row"], 9991);

  // One record more, the 10001st, refuses the whole file, whether it can be read or has too few
  // cells.
  EXPECT_EQ(refusal("txt", text + "Last\tS-last\tphysical\n"), "productSync.limit");
  EXPECT_EQ(refusal("txt", text + "short\n"), "productSync.limit");

  std::string huge = "product_name,sku,product_type\n";
  // Newlines pad the text to one byte over the limit. Cut back to exactly the limit it is
  // accepted, and the empty error list shows that blank lines are skipped and not reported as
  // short rows.
  huge.resize(max_product_file_bytes + 1, '\n');
  EXPECT_EQ(refusal("csv", huge), "productSync.limit");
  huge.resize(max_product_file_bytes);
  EXPECT_EQ(preview_ok("csv", huge).dump(), R"({"errors":[],"products":[]})");
}

}  // namespace
}  // namespace tallowen::product_sync
