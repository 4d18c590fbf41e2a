#include "application/companies/companies.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::companies {

namespace {
constexpr const char* sequence_columns =
    "SELECT id, document_type, prefix, suffix, padding, next_value, CAST(randomize_value AS BOOLEAN) AS "
    "randomize_value, reset_yearly, current_year, revision FROM company_number_sequences ";
}

Result<std::vector<NumberSequenceRecord>> list_number_sequences(db::Pool& pool, std::string_view company_id) {
  auto id = validation::required_text("companyId", company_id, 64);
  if (!id) return fail(id.error());
  auto conn = pool.acquire();
  if (!conn) return fail(conn.error());
  static const std::string sql = std::string(sequence_columns) +
                                 "WHERE company_id = ? ORDER BY CASE document_type WHEN 'invoice' THEN 1 "
                                 "WHEN 'quote' THEN 2 WHEN 'credit_note' THEN 3 ELSE 4 END";
  return db::query_all<NumberSequenceRecord>(**conn, sql, *id);
}

Result<NumberSequenceRecord> update_number_sequence(db::Pool& pool, UpdateNumberSequenceInput input) {
  auto company_id = validation::required_text("companyId", input.company_id, 64);
  if (!company_id) return fail(company_id.error());
  auto sequence_id = validation::required_text("sequenceId", input.sequence_id, 64);
  if (!sequence_id) return fail(sequence_id.error());
  auto prefix = validation::required_text("prefix", input.prefix, 40);
  if (!prefix) return fail(prefix.error());
  const std::string suffix(validation::trim_white_space(input.suffix));
  if (validation::count_characters(suffix) > 40 || input.padding < 1 || input.padding > 12 || input.next_value < 1 ||
      input.next_value > 999'999'999)
    return fail(AppError::validation(
        "numberSequence",
        "Use a padding from 1 to 12, a next value from 1 to 999999999, and a suffix up to 40 characters."));

  auto conn = pool.acquire();
  if (!conn) return fail(conn.error());
  // A next value below numbers already issued is allowed: the allocator moves
  // past numbers that are taken.
  auto changed = db::execute(**conn,
                             "UPDATE company_number_sequences SET prefix = ?, suffix = ?, padding = ?, next_value = ?, "
                             "randomize_value = ?, reset_yearly = ?, revision = revision + 1, "
                             "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ?",
                             *prefix, suffix, input.padding, input.next_value, input.randomize_value,
                             input.reset_yearly, *sequence_id, *company_id, input.revision);
  if (!changed) return fail(changed.error());
  if (*changed != 1) return fail(AppError::conflict());
  static const std::string sql = std::string(sequence_columns) + "WHERE id = ? AND company_id = ?";
  auto row = db::query_optional<NumberSequenceRecord>(**conn, sql, *sequence_id, *company_id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found());
  return std::move(**row);
}

}  // namespace tallowen::companies
