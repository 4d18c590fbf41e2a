/*
 * Lists, saves, archives and deletes the contact variables a company defines for its customers.
 * The inputs are checked before a connection is taken, and every statement is bound to the company
 * as well as the variable. Rows are read with their options as JSON text and turned into records
 * by one shared conversion. A save and a delete take several statements and so run in a
 * transaction, while archiving is a single update. Archiving keeps the stored values; deleting
 * removes them with the definition.
 */
#include "domain/customers/contact_variables.hpp"

#include "application/customers/customers.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/financial_common/record_identity.hpp"
#include "domain/validation/field_rules.hpp"

namespace tallowen::customers {

namespace {

using validation::required_text;

// A definition as selected, with the options still as JSON text. The extra field is spliced
// between the record's head and tail fields, matching its place in the SELECT below.
struct VariableRow : ContactVariableRecord {
  std::string options_json;
  static constexpr auto fields = std::tuple_cat(
      head_fields, std::make_tuple(db::field("options_json", &VariableRow::options_json)), tail_fields);
};

// A macro rather than a constant, because adjacent string literals join at compile time and both
// queries can then be constexpr views.
#define TALLOWEN_VARIABLE_COLUMNS                                                                            \
  "SELECT id, company_id, label, variable_key, variable_type, options_json, CAST(is_archived AS BOOLEAN) AS " \
  "is_archived, revision FROM contact_variable_definitions "

// The second parameter is include_archived: when true its half of the OR holds for every row, when
// false only unarchived rows pass. FALSE sorts before TRUE, so archived variables come last, and
// the id settles equal labels.
constexpr std::string_view list_sql = TALLOWEN_VARIABLE_COLUMNS
    "WHERE company_id = ? AND deleted_at IS NULL AND (? = TRUE OR is_archived = FALSE) "
    "ORDER BY is_archived, label COLLATE NOCASE, id";
constexpr std::string_view one_sql = TALLOWEN_VARIABLE_COLUMNS "WHERE id = ? AND company_id = ? AND deleted_at IS NULL";

#undef TALLOWEN_VARIABLE_COLUMNS

// Moves only the base part out of the row. options_json belongs to VariableRow itself, so it is
// still intact when it is parsed on the next line.
ContactVariableRecord record_of(VariableRow row) {
  ContactVariableRecord record = std::move(static_cast<ContactVariableRecord&>(row));
  record.options = parse_options_json(row.options_json);
  return record;
}

}  // namespace

Result<std::vector<ContactVariableRecord>> list_contact_variables(db::Pool& pool, std::string_view company_id_arg,
                                                                  bool include_archived) {
  const std::string company_id = TRY(validation::required_id("companyId", company_id_arg));
  auto conn = TRY(pool.acquire());
  auto rows = TRY(db::query_all<VariableRow>(*conn, list_sql, company_id, include_archived));
  std::vector<ContactVariableRecord> records;
  records.reserve(rows.size());
  for (auto& row : rows) records.push_back(record_of(std::move(row)));
  return records;
}

// Creates or updates a variable, depending on whether the company already has a live definition
// with the id. The record returned is read back from the table, so it carries the stored revision.
Result<ContactVariableRecord> save_contact_variable(db::Pool& pool, SaveContactVariableInput input) {
  TRY(validation::apply_field_rules(input));
  // These references point into input, so input must outlive them. Only its id is moved from
  // below.
  const std::string& company_id = input.company_id;
  const std::string& label = input.label;
  const std::string key = TRY(normalize_variable_key(input.variable_key));
  const std::string type = TRY(validate_variable_type(input.variable_type));
  // The options are cleaned against the validated type, so the type has to be settled first.
  const std::string options = options_json(TRY(clean_variable_options(type, input.options)));
  // Fixed once here, so that the lookup, the write and the read-back all use the same id.
  const std::string id = financial_common::take_or_generate_id(std::move(input.id));

  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  TRY(financial_common::ensure_company_exists(*conn, company_id));
  const auto stored_key = TRY(db::query_value<std::string>(
      *conn, "SELECT variable_key FROM contact_variable_definitions WHERE id = ? AND company_id = ? AND "
             "deleted_at IS NULL",
      id, company_id));
  if (stored_key) {
    // The key of a stored variable cannot change. The comparison uses the normalized key, so a
    // different spelling that normalizes to the stored key is accepted.
    if (*stored_key != key)
      return fail(AppError::validation("variableKey", key_change_message));
    // is_archived is not in the SET list, so saving an archived variable leaves it archived.
    TRY(db::execute(*conn,
                    "UPDATE contact_variable_definitions SET label = ?, variable_type = ?, options_json = ?, "
                    "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND "
                    "deleted_at IS NULL",
                    label, type, options, id, company_id));
  } else {
    // An id another company's definition holds, or a key the company
    // already uses (archived definitions included), writes nothing.
    const auto inserted =
        TRY(db::execute(*conn,
                        "INSERT INTO contact_variable_definitions (id, company_id, label, variable_key, variable_type, "
                        "options_json, is_archived, revision, created_at, updated_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, FALSE, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) "
                        "ON CONFLICT DO NOTHING",
                        id, company_id, label, key, type, options));
    // DO NOTHING turns a clash into zero inserted rows instead of a database error, and this check
    // reports it as a conflict.
    if (inserted != 1) return fail(AppError::conflict());
  }
  // Read before the commit, on the same connection, so it sees the row just written: revision 1
  // after an insert, one more than before after an update.
  auto row = TRY(db::query_optional<VariableRow>(*conn, one_sql, id, company_id));
  if (!row) return fail(AppError::database("the saved contact variable was not found"));
  TRY(tx.commit());
  return record_of(std::move(*row));
}

// The current state is not tested, so archiving an already archived variable succeeds and still
// raises the revision. Not found means that the company has no live variable with the id.
Status set_contact_variable_archived(db::Pool& pool, std::string_view company_id_arg, std::string_view variable_id_arg,
                                     bool archived) {
  const std::string variable_id = TRY(validation::required_id("variableId", variable_id_arg));
  const std::string company_id = TRY(validation::required_id("companyId", company_id_arg));
  auto conn = TRY(pool.acquire());
  const auto changed = TRY(db::execute(*conn,
                                       "UPDATE contact_variable_definitions SET is_archived = ?, "
                                       "revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
                                       "WHERE id = ? AND company_id = ? AND deleted_at IS NULL",
                                       archived, variable_id, company_id));
  if (changed != 1) return fail(AppError::not_found());
  return {};
}

Status delete_contact_variable(db::Pool& pool, std::string_view company_id_arg, std::string_view variable_id_arg) {
  const std::string company_id = TRY(validation::required_id("companyId", company_id_arg));
  const std::string variable_id = TRY(validation::required_id("variableId", variable_id_arg));
  auto conn = TRY(pool.acquire());
  // Both deletes share one transaction, so the values are never removed without their definition.
  // They must also run in this order: the first finds the variable through the definition that the
  // second removes.
  auto tx = TRY(db::Transaction::begin(*conn));
  // Only the values of this company's variable: another company's variable
  // of the same id keeps its values whatever follows.
  TRY(db::execute(*conn,
                  "DELETE FROM contact_variable_values WHERE variable_id IN ("
                  "SELECT id FROM contact_variable_definitions WHERE id = ? AND company_id = ?)",
                  variable_id, company_id));
  const auto deleted = TRY(db::execute(
      *conn, "DELETE FROM contact_variable_definitions WHERE id = ? AND company_id = ?", variable_id, company_id));
  // Returns without committing, so nothing done above is kept when the definition was not there.
  if (deleted != 1) return fail(AppError::not_found());
  return tx.commit();
}

}  // namespace tallowen::customers
