#pragma once
// Product files: the products of the workspace as one delimited text, comma
// separated ("csv") or tab separated ("txt"), read and written through the
// program's one record reader and writer (domain/csv/delimited_text.hpp).
//
// Layout: the header "product_name","sku","product_type","product_json",
// then one record per product: its name and its main SKU (the standard
// part's, else the first variant's, else empty) through the spreadsheet
// guard (domain/csv/cell_guards.hpp), its product type as it is, and the
// whole product as compact JSON (domain/products/writer.hpp). Reading also
// takes the short header of the first three names, whose rows have no JSON.
// Header names are compared byte for byte.
//
// Reading a row: the product starts from its JSON cell when that is not
// blank, else from the skeleton (no standard part, one default variant).
// The name and the SKU cells replace the product's own unless they equal
// the guarded form of it (so an exported file reads back to the same texts:
// the apostrophe the guard added is not taken in); the product type cell
// always replaces it. The product is then normalised, given a standard part
// derived from its variants when the row had no JSON and the product none,
// standardised (no default currency) and validated; a row whose variant SKU
// keys meet those of an earlier accepted row is refused with
// "productSync.conflict".
//
// Limits: 104857600 bytes of text and 10000 data records.
//
// Failures are AppError::Product:
//   "productSync.invalidImport"  a format word other than "csv" or "txt",
//                                a header that is neither the full nor the
//                                short one or does not read; as a row error:
//                                a record that does not read (field count,
//                                quoting) or a JSON cell that is no product
//   "productSync.limit"          a text or a file over the limits
//   "productSync.failed"         writing: a text that is not UTF-8
//   row errors otherwise carry the key of standardisation or validation.
//
// Pure: no database and no files; the child ids of a derived standard part
// are new UUIDs. Any thread.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "application/product_sync/workspace_answers.hpp"
#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::product_sync {

using json::OJson;

// The largest file text read, and the most data records.
inline constexpr std::size_t max_product_file_bytes = 104857600;
inline constexpr std::size_t max_product_file_records = 10000;

// The header names, in their order.
inline constexpr std::string_view product_file_columns[] = {"product_name", "sku", "product_type",
                                                            "product_json"};

// "csv": a comma; "txt": a TAB.
Result<char> product_file_delimiter(std::string_view format);

// Exactly `count` cells (3 or 4), equal to the first `count` header names.
bool is_product_file_header(std::span<const std::string> cells, std::size_t count);

// The header and one record per product, in the order given; the products
// are written as they are (neither standardised nor validated).
Result<std::string> write_product_file(std::string_view format, std::span<const products::Product> products);

// The same with each product's compact text already written (`json`, as
// serialize_product writes it).
struct ProductFileRecord {
  const products::Product& product;
  std::string_view json;
};
Result<std::string> write_product_file_records(std::string_view format, std::span<const ProductFileRecord> records);

// The same file text written as one JSON string at the end of `out`: the
// bytes products::write_json_string gives for write_product_file_records'
// text, without that text made first (an exported file is large). On a
// failure `out` may hold part of it.
Status append_product_file_json_string(std::string_view format, std::span<const ProductFileRecord> records,
                                       std::string& out);

// The same string written record by record, as the records come (none of
// them kept): begin writes the opening quotation mark and the header at the
// end of `out` (the format's error, writing nothing), add one record (a
// cell that is not UTF-8: productSync.failed, writing nothing of it), finish
// the closing quotation mark. `out` is written only through the writer
// until finish.
class ProductFileJsonWriter {
 public:
  static Result<ProductFileJsonWriter> begin(std::string_view format, std::string& out);
  // About this many records are still to come: when `out` is short of room
  // for a record, it is given room for them all at about that record's size
  // (at least twice its room, as a string grows).
  void expect(std::size_t records) { expected_ = records; }
  Status add(const ProductFileRecord& record);
  void finish();

 private:
  ProductFileJsonWriter(char delimiter, std::string& out) : delimiter_(delimiter), out_(&out) {}
  void write_record(std::span<const std::string_view> cells);

  char delimiter_;
  std::string* out_;
  std::size_t expected_ = 0;
};

// The file of one example: "Example product", "EXAMPLE-001", physical,
// priced 1000 MYR, standardised with the default currency "MYR".
Result<std::string> write_product_template(std::string_view format);

// {"errors": [{"row", "messageKey"}...], "products": [product...]}: the
// accepted rows' standardised products and one error per refused row, each
// in file order; a row is the record's position with the header as row 1.
// The whole file is refused (no preview) for the format, the header and the
// limits.
Result<ProductFilePreview> preview_product_file(std::string_view format, std::string_view text);

}  // namespace tallowen::product_sync
