#include "application/product_sync/product_files.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "domain/csv/cell_guards.hpp"
#include "domain/csv/delimited_text.hpp"
#include "domain/products/choices.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/standardise.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/ids.hpp"

namespace tallowen::product_sync {

namespace {

constexpr std::size_t full_header = 4;
constexpr std::size_t short_header = 3;

AppError invalid_import_file() { return AppError::product_sync("invalidImport"); }

// The main SKU: the standard part's, else the first variant's, else empty.
std::string_view main_sku(const products::Product& product) {
  if (product.standard) return product.standard->sku;
  if (!product.variants.empty()) return product.variants.front().sku;
  return {};
}

// A product that no JSON cell gave: the default product with one default
// variant.
products::Product product_skeleton() {
  products::Product product;
  product.variants = {products::default_variant()};
  return product;
}

// The product of one data record, or the key that refuses the row.
Result<products::Product> read_row(const std::vector<std::string>& cells) {
  const bool has_json = cells.size() == full_header && !text::trim_white_space(cells[3]).empty();
  products::Product product;
  if (has_json) {
    auto parsed = products::parse_product_json(cells[3]);
    if (!parsed) return fail(invalid_import_file());
    product = std::move(*parsed);
  } else {
    product = product_skeleton();
  }

  if (cells[0] != csv::guard_csv_cell(product.name)) product.name = cells[0];
  product.product_type = cells[2];
  const std::string& sku = cells[1];
  if (!product.variants.empty() && sku != csv::guard_csv_cell(product.variants.front().sku))
    product.variants.front().sku = sku;
  if (product.standard && sku != csv::guard_csv_cell(product.standard->sku)) product.standard->sku = sku;

  product = products::normalize_product(product, "");
  if (!has_json && !product.standard)
    products::derive_standard_details(product, [] { return crypto::uuid_v4(); });
  products::Product standardised = TRY(products::standardize_product(product, ""));
  TRY(products::validate_product(standardised));
  return standardised;
}

ProductRowError row_error(std::size_t record, const AppError& error) {
  return ProductRowError{static_cast<std::int64_t>(record + 2), error.text()};
}

}  // namespace

Result<char> product_file_delimiter(std::string_view format) {
  const auto known = fields::enum_from_text<products::ProductFileFormat>(format);
  if (!known) return fail(invalid_import_file());
  return *known == products::ProductFileFormat::Csv ? ',' : '\t';
}

bool is_product_file_header(std::span<const std::string> cells, std::size_t count) {
  if ((count != short_header && count != full_header) || cells.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (cells[i] != product_file_columns[i]) return false;
  return true;
}

Result<std::string> write_product_file(std::string_view format, std::span<const products::Product> products) {
  std::vector<std::string> texts;
  texts.reserve(products.size());
  std::vector<ProductFileRecord> records;
  records.reserve(products.size());
  for (const products::Product& product : products) {
    products::serialize_product(product, texts.emplace_back());
    records.push_back(ProductFileRecord{product, texts.back()});
  }
  return write_product_file_records(format, records);
}

Result<std::string> write_product_file_records(std::string_view format, std::span<const ProductFileRecord> records) {
  const char delimiter = TRY(product_file_delimiter(format));
  csv::RecordWriter writer(delimiter);
  // Room for the whole text at once (the JSON's quotation marks doubled
  // inside its quoted cell, the short cells besides): grown step by step,
  // the text was copied again and again.
  std::size_t room = 64;
  for (const ProductFileRecord& record : records)
    room += record.json.size() + static_cast<std::size_t>(std::ranges::count(record.json, '"')) +
            2 * record.product.name.size() + 64;
  writer.reserve(room);
  for (std::string_view column : product_file_columns) writer.field(column);
  writer.end_record();
  for (const ProductFileRecord& record : records) {
    writer.field(csv::guard_csv_cell(record.product.name));
    writer.field(csv::guard_csv_cell(main_sku(record.product)));
    writer.field(record.product.product_type);
    writer.field(record.json);
    writer.end_record();
  }
  std::string text = writer.take();
  if (!text::valid_utf8(text)) return fail(AppError::product_sync("failed"));
  return text;
}

namespace {

// Each cell as the record writer writes it (csv::RecordWriter): quoted,
// with its quotation marks doubled, when it holds the delimiter, a
// quotation mark or a line break; then escaped as a JSON string's body.
// Cells are joined by the escaped delimiter; a record ends with an escaped
// line break.
struct EscapedCells {
  char delimiter;

  bool quoted(std::string_view value) const {
    const char specials[] = {delimiter, '"', '\r', '\n'};
    return value.find_first_of(std::string_view(specials, sizeof specials)) != std::string_view::npos;
  }
  std::string_view delimiter_text() const { return std::string_view(&delimiter, 1); }
  static constexpr std::string_view record_end = "\\n";

  std::size_t record_size(std::span<const std::string_view> cells) const {
    std::size_t size = record_end.size() + (cells.size() - 1) * products::json_string_body_size(delimiter_text());
    for (std::string_view value : cells)
      size += quoted(value) ? 4 + products::json_string_body_size(value, true) : products::json_string_body_size(value);
    return size;
  }
  // The most record_size can be, from the cells' sizes alone.
  static std::size_t record_bound(std::span<const std::string_view> cells) {
    std::size_t size = record_end.size() + (cells.size() - 1) * products::json_string_body_bound(1);
    for (std::string_view value : cells) size += 4 + products::json_string_body_bound(value.size());
    return size;
  }

  // Writes the record from `p` on, where the room (at least record_size)
  // ends at `limit`; answers the end.
  char* write(std::span<const std::string_view> cells, char* p, const char* limit) const {
    const auto put = [&](std::string_view bytes) {
      std::memcpy(p, bytes.data(), bytes.size());
      p += bytes.size();
    };
    bool first = true;
    for (std::string_view value : cells) {
      if (!first) p = products::write_json_string_body_at(delimiter_text(), false, p, limit);
      first = false;
      if (!quoted(value)) {
        p = products::write_json_string_body_at(value, false, p, limit);
        continue;
      }
      put("\\\"");
      p = products::write_json_string_body_at(value, true, p, limit);
      put("\\\"");
    }
    put(record_end);
    return p;
  }
};

// A record's cells: its name and main SKU guarded, its type, its text.
struct RecordCells {
  std::string name;
  std::string sku;
  std::array<std::string_view, 4> cells;

  explicit RecordCells(const ProductFileRecord& record)
      : name(csv::guard_csv_cell(record.product.name)), sku(csv::guard_csv_cell(main_sku(record.product))),
        cells{name, sku, record.product.product_type, record.json} {}
  RecordCells(const RecordCells&) = delete;
  RecordCells& operator=(const RecordCells&) = delete;

  // Every cell is checked: the file, cells joined by ASCII bytes, is UTF-8
  // exactly when they all are.
  bool valid() const {
    return std::ranges::all_of(cells, [](std::string_view value) { return text::valid_utf8(value); });
  }
};

}  // namespace

Status append_product_file_json_string(std::string_view format, std::span<const ProductFileRecord> records,
                                       std::string& out) {
  auto writer = TRY(ProductFileJsonWriter::begin(format, out));
  writer.expect(records.size());
  for (const ProductFileRecord& record : records) TRY(writer.add(record));
  writer.finish();
  return {};
}

Result<ProductFileJsonWriter> ProductFileJsonWriter::begin(std::string_view format, std::string& out) {
  ProductFileJsonWriter writer(TRY(product_file_delimiter(format)), out);
  out += '"';
  writer.write_record(product_file_columns);
  return writer;
}

Status ProductFileJsonWriter::add(const ProductFileRecord& record) {
  const RecordCells cells(record);
  if (!cells.valid()) return fail(AppError::product_sync("failed"));
  write_record(cells.cells);
  return {};
}

void ProductFileJsonWriter::write_record(std::span<const std::string_view> cells) {
  const EscapedCells escaped{delimiter_};
  const std::size_t at = out_->size();
  // Written in place. Where the room left holds the most the record can
  // take, it is written without being measured first.
  std::size_t room = EscapedCells::record_bound(cells);
  if (at + room > out_->capacity()) {
    room = escaped.record_size(cells);
    // Grown to twice its size each time it was short of room, a whole
    // file's text was copied again and again.
    if (at + room > out_->capacity() && expected_ > 1) out_->reserve(at + room * expected_ + 64);
  }
  if (expected_ > 0) --expected_;
  out_->resize_and_overwrite(at + room, [&](char* buffer, std::size_t) {
    return static_cast<std::size_t>(escaped.write(cells, buffer + at, buffer + at + room) - buffer);
  });
}

void ProductFileJsonWriter::finish() { *out_ += '"'; }

Result<std::string> write_product_template(std::string_view format) {
  products::Product example;
  products::Details details;
  details.sku = "EXAMPLE-001";
  details.have_variants = false;
  details.tax_inclusion = "exclusive";
  details.values.price_minor_units = 1000;
  details.values.stocks_scaled = 0;
  details.values.currency_code = "MYR";
  details.values.description = "Example product description";
  example.standard = std::move(details);
  example.name = "Example product";
  example.product_type = "physical";
  const products::Product standardised = TRY(products::standardize_product(example, "MYR"));
  return write_product_file(format, std::span(&standardised, 1));
}

Result<ProductFilePreview> preview_product_file(std::string_view format, std::string_view text) {
  if (text.size() > max_product_file_bytes) return fail(AppError::product_sync("limit"));
  const char delimiter = TRY(product_file_delimiter(format));
  csv::RecordReader reader(csv::strip_byte_order_marks(text), delimiter);

  std::vector<std::string> cells;
  if (reader.next(cells) != csv::RecordReader::Step::Record) return fail(invalid_import_file());
  std::size_t columns = 0;
  if (is_product_file_header(cells, full_header)) columns = full_header;
  else if (is_product_file_header(cells, short_header)) columns = short_header;
  else return fail(invalid_import_file());

  std::unordered_set<std::string> file_keys;
  ProductFilePreview preview;
  auto& errors = preview.errors;
  auto& accepted = preview.products;
  std::vector<std::string> row_keys;
  for (std::size_t record = 0;; ++record) {
    const auto step = reader.next(cells);
    if (step == csv::RecordReader::Step::End) break;
    if (record >= max_product_file_records) return fail(AppError::product_sync("limit"));
    if (step == csv::RecordReader::Step::Unbalanced || cells.size() != columns) {
      errors.push_back(row_error(record, invalid_import_file()));
      continue;
    }
    auto product = read_row(cells);
    if (!product) {
      errors.push_back(row_error(record, product.error()));
      continue;
    }
    row_keys.clear();
    bool repeated = false;
    for (const products::Variant& variant : product->variants) {
      row_keys.push_back(text::normalize_sku_key(variant.sku));
      if (file_keys.contains(row_keys.back())) repeated = true;
    }
    if (repeated) {
      errors.push_back(row_error(record, AppError::product_sync("conflict")));
      continue;
    }
    file_keys.insert(row_keys.begin(), row_keys.end());
    accepted.push_back(std::move(*product));
  }

  return preview;
}

}  // namespace tallowen::product_sync
