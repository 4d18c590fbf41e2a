/*
 * Saves and lists vendors and expense categories, with one code path behind both saves. The two
 * save commands differ only in the LookupTable they hand over, which holds the SQL; the shared
 * save applies the field rules, checks the company, then inserts or renames depending on whether
 * an id came in. The listing takes its statements from the same tables. Both tables must keep the
 * same placeholder order, because the shared save binds its arguments one way for either.
 */
#include "application/expenses/expense_lookups.hpp"

#include "application/financial_common/company_exists.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/constraint_errors.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::expenses {

namespace {

// One of the two lists: its fixed statements.
struct LookupTable {
  std::string_view insert_sql;  // id, company, name
  std::string_view rename_sql;  // name, id, company
  std::string_view list_sql;    // company
};

// Ordering by id after name gives vendors that share a name a fixed order from one read to the
// next.
constexpr LookupTable vendors_table{
    "INSERT INTO vendors (id, company_id, name, created_at, updated_at) VALUES (?, ?, ?, CURRENT_TIMESTAMP, "
    "CURRENT_TIMESTAMP)",
    "UPDATE vendors SET name = ?, revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND "
    "company_id = ? AND deleted_at IS NULL",
    "SELECT id, name FROM vendors WHERE company_id = ? AND deleted_at IS NULL ORDER BY name, id"};

constexpr LookupTable categories_table{
    "INSERT INTO expense_categories (id, company_id, name, created_at, updated_at) VALUES (?, ?, ?, "
    "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
    "UPDATE expense_categories SET name = ?, revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? "
    "AND company_id = ? AND deleted_at IS NULL",
    "SELECT id, name FROM expense_categories WHERE company_id = ? AND deleted_at IS NULL ORDER BY name, id"};

// The save both commands share.
Result<LookupRecord> save_expense_lookup(db::Pool& pool, const LookupTable& table, SaveLookupInput input) {
  // Must come before the name is copied into entry, so that the name stored and answered is the
  // one the rules have passed.
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  LookupRecord entry;
  entry.name = input.name;
  auto conn = TRY(pool.acquire());
  TRY(financial_common::ensure_company_exists(*conn, company));
  // Held as a Result rather than unwrapped at once, so that a unique violation can be told from
  // other failures while it is still the connection's last error.
  Result<std::int64_t> written = 0;
  if (input.id) {
    entry.id = std::move(*input.id);
    written = db::execute(*conn, table.rename_sql, entry.name, entry.id, company);
  } else {
    entry.id = crypto::uuid_v7();
    written = db::execute(*conn, table.insert_sql, entry.id, company, entry.name);
  }
  // A name the company already has is the user's to change, not a failure
  // of the database.
  if (!written && db::last_error_is_unique_violation(*conn))
    return fail(AppError::validation("name", "This name is already in use."));
  // Other database errors leave here through TRY; a rename that matched no live entry of this
  // company wrote 0 rows and becomes a conflict.
  if (TRY(std::move(written)) != 1) return fail(AppError::conflict());
  return entry;
}

}  // namespace

Result<LookupRecord> expense_vendor_save(db::Pool& pool, SaveLookupInput input) {
  return save_expense_lookup(pool, vendors_table, std::move(input));
}

Result<LookupRecord> expense_category_save(db::Pool& pool, SaveLookupInput input) {
  return save_expense_lookup(pool, categories_table, std::move(input));
}

Result<ExpenseLookups> expense_lookups(db::Pool& pool, std::string_view company_id) {
  auto conn = TRY(pool.acquire());
  TRY(financial_common::ensure_company_exists(*conn, company_id));
  ExpenseLookups lookups;
  lookups.vendors = TRY(db::query_all<LookupRecord>(*conn, vendors_table.list_sql, company_id));
  lookups.categories = TRY(db::query_all<LookupRecord>(*conn, categories_table.list_sql, company_id));
  return lookups;
}

}  // namespace tallowen::expenses
