/*
 * Lists a company's document number sequences and updates one of them. Both functions read through
 * the same column list, so a listed record and an updated one have the same shape. An update
 * validates first, then writes and rereads the row in one transaction, committing only after the
 * reread succeeds.
 */
#include "application/companies/companies.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::companies {

namespace {
constexpr const char* sequence_columns =
    "SELECT id, document_type, prefix, suffix, padding, next_value, CAST(randomize_value AS BOOLEAN) AS "
    "randomize_value, reset_yearly, current_year, revision FROM company_number_sequences ";
}

Result<std::vector<NumberSequenceRecord>> list_number_sequences(db::Pool& pool, std::string_view company_id) {
  const std::string id = TRY(validate_company_id(company_id));
  auto conn = TRY(pool.acquire());
  // The CASE gives a fixed order whatever the insertion order was: invoice, quote, credit note,
  // then any other type, which puts receipt last. The string is static, so it is built once, on
  // first use.
  static const std::string sql = std::string(sequence_columns) +
                                 "WHERE company_id = ? ORDER BY CASE document_type WHEN 'invoice' THEN 1 "
                                 "WHEN 'quote' THEN 2 WHEN 'credit_note' THEN 3 ELSE 4 END";
  return db::query_all<NumberSequenceRecord>(*conn, sql, id);
}

Result<NumberSequenceRecord> update_number_sequence(db::Pool& pool, UpdateNumberSequenceInput input) {
  const UpdateNumberSequenceInput in = TRY(validate_sequence_update(std::move(input)));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // A next value below numbers already issued is allowed: the allocator moves
  // past numbers that are taken.
  const auto changed = TRY(db::execute(
      *conn,
      "UPDATE company_number_sequences SET prefix = ?, suffix = ?, padding = ?, next_value = ?, "
      "randomize_value = ?, reset_yearly = ?, revision = revision + 1, "
      "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ?",
      in.prefix, in.suffix, in.padding, in.next_value, in.randomize_value, in.reset_yearly, in.sequence_id,
      in.company_id, in.revision));
  // The revision in the WHERE clause is the optimistic lock. If the row is at revision 4, a save
  // carrying 4 succeeds and leaves 5; a second save still carrying 4 matches no row and ends here.
  // A wrong id or company gives the same conflict.
  if (changed != 1) return fail(AppError::conflict());
  static const std::string sql = std::string(sequence_columns) + "WHERE id = ? AND company_id = ?";
  auto row = TRY(db::query_optional<NumberSequenceRecord>(*conn, sql, in.sequence_id, in.company_id));
  if (!row) return fail(AppError::not_found());
  TRY(tx.commit());
  return std::move(*row);
}

}  // namespace tallowen::companies
