// csv_preview: the parsed file summed up, with its first 50 rows.

#include "application/csv_transfer/csv_transfer.hpp"

namespace tallowen::csv_transfer {

// Each parsed row falls into one of three groups: invalid, recoverable (parsed but marked
// incomplete) or valid. Recoverable rows also count as invalid, so valid_count plus invalid_count
// equals row_count.
Result<CsvPreview> csv_preview(db::Pool& pool, CsvInput input) {
  ParsedCsv parsed = TRY(parse_csv_transfer(pool, input));
  CsvPreview preview;
  preview.entity = std::string(entity_text(parsed.entity));
  preview.headers = std::move(parsed.headers);
  preview.row_count = static_cast<std::int64_t>(parsed.rows.size());
  constexpr std::size_t shown = 50;
  for (std::size_t i = 0; i < parsed.rows.size(); ++i) {
    const auto* invalid = std::get_if<InvalidCsvRow>(&parsed.outcomes[i]);
    const bool recoverable = !invalid && parsed.incomplete[i];
    if (invalid || recoverable) ++preview.invalid_count;
    else ++preview.valid_count;
    if (recoverable) ++preview.recoverable_count;
    // Only the copying stops here. The loop runs on, so the counts cover the whole input.
    if (i >= shown) continue;
    CsvPreviewRow row;
    // Index 0 becomes row 2, which leaves row 1 to the headers.
    row.row_number = static_cast<std::int64_t>(i) + 2;
    // Emptying the row's cells leaves the vector's size, and so the loop bound, unchanged.
    row.values = std::move(parsed.rows[i]);
    if (invalid) row.errors = invalid->messages;
    else if (recoverable) row.errors.emplace_back(recoverable_message);
    row.recoverable = recoverable;
    preview.rows.push_back(std::move(row));
  }
  return preview;
}

}  // namespace tallowen::csv_transfer
