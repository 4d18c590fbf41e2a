/*
 * Checks the custom field values sent with a customer and then stores them, in two separate steps.
 * The first step reads the company's definitions on a connection of its own and sorts the input
 * into values to write and archived values to clear. The second step takes that result and works
 * on the caller's connection, so it can be part of the caller's transaction. Values of archived
 * variables stay as stored unless the input blanks them.
 */
#include <unordered_map>

#include "application/customers/customers.hpp"
#include "domain/customers/contact_variables.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::customers {

namespace {

struct DefinitionRow {
  std::string id;
  std::string variable_key;
  std::string variable_type;
  std::string options_json;
  bool is_archived = false;
  using R = DefinitionRow;
  static constexpr auto fields =
      std::make_tuple(db::field("id", &R::id), db::field("variable_key", &R::variable_key),
                      db::field("variable_type", &R::variable_type), db::field("options_json", &R::options_json),
                      db::field("is_archived", &R::is_archived));
};

}  // namespace

// Stops at the first member that is unknown or fails its check, so the caller gets either a
// complete result or one error.
Result<AcceptedCustomFields> validate_custom_field_values(db::Pool& pool, std::string_view company_id,
                                                          const CustomFieldMap& fields) {
  AcceptedCustomFields accepted;
  // With no fields there is nothing to look up. The empty result still means something to
  // replace_custom_field_values, which then removes every value not held by an archived variable.
  if (fields.empty()) return accepted;
  std::vector<DefinitionRow> rows;
  {
    // The block ends the connection handle's life before the checks, which need no database.
    auto conn = TRY(pool.acquire());
    // Archived definitions are read too, since their keys must be recognized and handled
    // differently from unknown ones.
    rows = TRY(db::query_all<DefinitionRow>(
        *conn,
        "SELECT id, variable_key, variable_type, options_json, CAST(is_archived AS BOOLEAN) AS is_archived "
        "FROM contact_variable_definitions WHERE company_id = ? AND deleted_at IS NULL",
        company_id));
  }
  // The keys are views into rows and the values point at its elements, so rows must not change
  // while the map is in use.
  std::unordered_map<std::string_view, const DefinitionRow*> by_key;
  for (const auto& row : rows) by_key.emplace(row.variable_key, &row);

  for (const auto& [key, text] : fields) {
    const std::string_view value = validation::trim_white_space(text);
    const auto found = by_key.find(key);
    const DefinitionRow* definition = found == by_key.end() ? nullptr : found->second;
    // Tested before the unknown-key check, so a blank value under an unknown key is ignored rather
    // than refused.
    if (value.empty()) {
      // A blank member stores nothing; for an archived variable it clears the
      // value that would otherwise be kept.
      if (definition && definition->is_archived) accepted.cleared_archived_ids.push_back(definition->id);
      continue;
    }
    if (!definition) return fail(AppError::validation("customFields", "Unknown Variable: " + key + "."));
    // An archived variable's value is kept as stored, whatever the save sends.
    if (definition->is_archived) continue;
    TRY(check_custom_field_value(key, definition->variable_type, parse_options_json(definition->options_json),
                                 value));
    // The trimmed text is what gets stored: " Red " is kept as "Red". The definition's id goes
    // with it, so the write needs no second lookup by key.
    accepted.values.emplace(key, std::make_pair(definition->id, std::string(value)));
  }
  return accepted;
}

// Replaces the whole set: a value missing from accepted is gone afterwards. There are several
// statements and no transaction here, so the caller must hold one for them to succeed or fail
// together.
Status replace_custom_field_values(db::Connection& conn, std::string_view customer_id, std::string_view company_id,
                                   const AcceptedCustomFields& accepted) {
  TRY(db::execute(conn,
                  "DELETE FROM contact_variable_values WHERE customer_id = ? AND variable_id NOT IN ("
                  "SELECT id FROM contact_variable_definitions WHERE company_id = ? AND is_archived = TRUE "
                  "AND deleted_at IS NULL)",
                  customer_id, company_id));
  // The delete above spares the values of archived variables, so those that were blanked need a
  // delete of their own.
  for (const auto& id : accepted.cleared_archived_ids)
    TRY(db::execute(conn, "DELETE FROM contact_variable_values WHERE customer_id = ? AND variable_id = ?",
                    customer_id, id));
  // A variable archived since the check keeps its stored row, which the new
  // value then replaces.
  for (const auto& [key, entry] : accepted.values)
    TRY(db::execute(conn,
                    "INSERT INTO contact_variable_values (customer_id, variable_id, value_json, updated_at) "
                    "VALUES (?, ?, ?, CURRENT_TIMESTAMP) ON CONFLICT (customer_id, variable_id) DO UPDATE SET "
                    "value_json = excluded.value_json, updated_at = excluded.updated_at",
                    customer_id, entry.first, entry.second));
  return {};
}

}  // namespace tallowen::customers
