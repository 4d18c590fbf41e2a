/*
 * Reads, saves and deletes a company's units, item categories and taxes, and answers all three
 * lists afresh after a change. A change goes through change_lookups, which opens one transaction,
 * runs the caller's work, reads the lists back and commits, so an error on the way returns before
 * the commit. The three saves differ in their validation and in the LookupList they hand to
 * write_entry, which tests the name, writes the row and records the audit entry. Deletion only
 * stamps deleted_at, so the row and its id stay in the table.
 */
#include "application/catalog/lookups.hpp"

#include <algorithm>
#include <array>

#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/financial_common/record_identity.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::catalog {

namespace {

// One lookup list as its writers see it. Every SQL text is fixed here; the
// name clash test folds the case of ASCII letters only (SQLite's lower()).
struct LookupList {
  std::string_view entity_type;
  std::string_view created_summary;
  std::string_view updated_summary;
  // Binds the company, the name and the entry's own id, which is left out of the search so that an
  // entry can be saved again under the name it already has.
  std::string_view name_taken_sql;
  // Binds the id alone, with no filter on company or deletion: an id held by another company or by
  // a deleted row has to count as existing, or write_entry would try to insert it a second time.
  std::string_view row_exists_sql;
  std::string_view insert_sql;  // id, company, name, extra values...
  std::string_view update_sql;  // name, extra values..., id, company
};

// One extra value, the symbol. New units get is_system FALSE, which is what lets
// delete_catalog_entry match them later.
constexpr LookupList units_list{
    "unit", "Unit created", "Unit updated",
    "SELECT EXISTS(SELECT 1 FROM units WHERE company_id = ? AND lower(name) = lower(?) AND id <> ? AND "
    "deleted_at IS NULL)",
    "SELECT EXISTS(SELECT 1 FROM units WHERE id = ?)",
    "INSERT INTO units (id, company_id, name, symbol, is_system, revision, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, FALSE, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
    "UPDATE units SET name = ?, symbol = ?, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND deleted_at IS NULL"};

constexpr LookupList categories_list{
    "item_category", "Category created", "Category updated",
    "SELECT EXISTS(SELECT 1 FROM item_categories WHERE company_id = ? AND lower(name) = lower(?) AND id <> ? AND "
    "deleted_at IS NULL)",
    "SELECT EXISTS(SELECT 1 FROM item_categories WHERE id = ?)",
    "INSERT INTO item_categories (id, company_id, name, revision, created_at, updated_at) "
    "VALUES (?, ?, ?, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
    "UPDATE item_categories SET name = ?, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND deleted_at IS NULL"};

// Four extra values, bound in this order: rate, calculation type, tax category, default flag. The
// update also sets is_active, so saving an inactive tax puts it back among those
// load_catalog_lookups reads.
constexpr LookupList taxes_list{
    "tax", "Tax created", "Tax updated",
    "SELECT EXISTS(SELECT 1 FROM taxes WHERE company_id = ? AND lower(name) = lower(?) AND id <> ? AND "
    "deleted_at IS NULL)",
    "SELECT EXISTS(SELECT 1 FROM taxes WHERE id = ?)",
    "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, tax_category, is_default, "
    "is_active, revision, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, TRUE, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
    "UPDATE taxes SET name = ?, rate_basis_points = ?, calculation_type = ?, tax_category = ?, is_default = ?, "
    "is_active = TRUE, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND deleted_at IS NULL"};

// Leaves out the tax being saved, whose own update already raises its revision, and touches only
// rows that hold the flag. With A as default at revision 3, saving B as default moves A to
// revision 4 and leaves the other taxes' revisions alone.
constexpr std::string_view clear_default_sql =
    "UPDATE taxes SET is_default = FALSE, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE company_id = ? AND id <> ? AND is_default = TRUE AND deleted_at IS NULL";

// The checks and the write that unit_save, category_save and tax_save share,
// from the name clash on, inside the caller's transaction: the clash test,
// `before_write` (given the entry id), an update when a row has the id (not
// found unless it is a live entry of the company) or else an insert, and the
// audit row: "created" when no row had the id, "updated" when one had.
template <class BeforeWrite, class... Extra>
Status write_entry(db::Connection& conn, const LookupList& list, const std::string& company_id,
                   const std::string& entry_id, const std::string& name, BeforeWrite before_write,
                   const Extra&... extra) {
  // "box" is refused while another live entry of the company is called "Box"; a deleted entry no
  // longer holds its name.
  if (TRY(query_flag(conn, list.name_taken_sql, company_id, name, entry_id))) return fail(AppError::conflict());
  TRY(before_write(entry_id));
  // Read before the write, since afterwards the row would be there either way and the audit could
  // not tell a creation from an update.
  const bool existed = TRY(query_flag(conn, list.row_exists_sql, entry_id));
  if (existed) {
    const auto changed = TRY(db::execute(conn, list.update_sql, name, extra..., entry_id, company_id));
    // Zero rows means that the id belongs to another company or to a deleted entry.
    if (changed != 1) return fail(AppError::not_found());
  } else {
    TRY(db::execute(conn, list.insert_sql, entry_id, company_id, name, extra...));
  }
  return financial_common::insert_audit_log(conn, company_id, list.entity_type, entry_id,
                                            existed ? "updated" : "created",
                                            existed ? list.updated_summary : list.created_summary);
}

// Runs `work` in a write transaction on one pooled connection for a valid
// company id, and answers the lookups read inside it.
template <class Work>
Result<CatalogLookups> change_lookups(db::Pool& pool, std::string_view company_id_argument, Work work) {
  // An owned copy, taken before the work runs: the saves pass a view of their input's company id
  // and then move that input away inside the work.
  const std::string company_id = TRY(validation::required_id("companyId", company_id_argument));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  TRY(work(*conn, company_id));
  // Read on the same connection before the commit, so the answer holds the change just made, and a
  // failed read also stops the change from being committed.
  auto lookups = TRY(load_catalog_lookups(*conn, company_id));
  TRY(tx.commit());
  return lookups;
}

// The before_write of lists that have nothing to change ahead of the entry itself.
Status no_step(const std::string&) { return {}; }

}  // namespace

Result<CatalogLookups> load_catalog_lookups(db::Connection& conn, std::string_view company_id) {
  CatalogLookups lookups;
  // Deleted rows are filtered out, so is_archived is a constant that just fills the record's
  // field. Sorting on lower(name) keeps "apple" ahead of "Box", which plain byte order would
  // reverse.
  lookups.units = TRY(db::query_all<UnitRecord>(
      conn,
      "SELECT id, name, symbol, is_system, FALSE AS is_archived FROM units "
      "WHERE company_id = ? AND deleted_at IS NULL ORDER BY lower(name)",
      company_id));
  lookups.categories = TRY(db::query_all<CategoryRecord>(
      conn,
      "SELECT id, name, FALSE AS is_archived FROM item_categories "
      "WHERE company_id = ? AND deleted_at IS NULL ORDER BY lower(name)",
      company_id));
  // The default tax comes first, then the others by name. Inactive taxes are left out here, though
  // write_entry's name test still counts them.
  lookups.taxes = TRY(db::query_all<TaxRecord>(
      conn,
      "SELECT id, name, rate_basis_points, calculation_type, tax_category, is_default, FALSE AS is_archived "
      "FROM taxes WHERE company_id = ? AND deleted_at IS NULL AND is_active = TRUE "
      "ORDER BY is_default DESC, lower(name)",
      company_id));
  return lookups;
}

// The plain read opens no transaction and does not check that the company exists: an id without
// rows gives three empty lists, not an error.
Result<CatalogLookups> get_catalog(db::Pool& pool, std::string_view company_id_argument) {
  const std::string company_id = TRY(validation::required_id("companyId", company_id_argument));
  auto conn = TRY(pool.acquire());
  return load_catalog_lookups(*conn, company_id);
}

Result<CatalogLookups> save_unit(db::Pool& pool, SaveUnitInput input) {
  return change_lookups(pool, input.company_id, [&](db::Connection& conn, const std::string& company_id) -> Status {
    // The company is checked before the fields, so an unknown company is reported ahead of a bad
    // name or symbol. Moving the input next is fine because change_lookups runs this work once.
    TRY(financial_common::ensure_company_exists(conn, company_id));
    const SaveUnitInput in = TRY(validate_unit_input(std::move(input)));
    const std::string id = financial_common::take_or_generate_id(in.id);
    return write_entry(conn, units_list, company_id, id, in.name, no_step, in.symbol);
  });
}

Result<CatalogLookups> save_category(db::Pool& pool, SaveCategoryInput input) {
  return change_lookups(pool, input.company_id, [&](db::Connection& conn, const std::string& company_id) -> Status {
    TRY(financial_common::ensure_company_exists(conn, company_id));
    const SaveCategoryInput in = TRY(validate_category_input(std::move(input)));
    const std::string id = financial_common::take_or_generate_id(in.id);
    return write_entry(conn, categories_list, company_id, id, in.name, no_step);
  });
}

// Saving the current default with is_default false takes the flag off it and passes it to no other
// tax, which leaves the company without a default.
Result<CatalogLookups> save_tax(db::Pool& pool, SaveTaxInput input) {
  return change_lookups(pool, input.company_id, [&](db::Connection& conn, const std::string& company_id) -> Status {
    TRY(financial_common::ensure_company_exists(conn, company_id));
    const SaveTaxInput in = TRY(validate_tax_input(std::move(input)));
    const std::string id = financial_common::take_or_generate_id(in.id);
    // The single default: the flag leaves every other tax before this one is
    // written, in the same transaction.
    auto take_default = [&](const std::string& tax_id) -> Status {
      if (in.is_default) TRY(db::execute(conn, clear_default_sql, company_id, tax_id));
      return {};
    };
    return write_entry(conn, taxes_list, company_id, id, in.name, take_default, in.rate_basis_points,
                       in.calculation_type, in.tax_category, in.is_default);
  });
}

Result<CatalogLookups> clear_default_tax(db::Pool& pool, std::string_view company_id_argument) {
  return change_lookups(pool, company_id_argument, [](db::Connection& conn, const std::string& company_id) -> Status {
    TRY(financial_common::ensure_company_exists(conn, company_id));
    // Unlike clear_default_sql this spares no tax, as none is to become the new default.
    const auto cleared = TRY(db::execute(conn,
                                         "UPDATE taxes SET is_default = FALSE, revision = revision + 1, "
                                         "updated_at = CURRENT_TIMESTAMP "
                                         "WHERE company_id = ? AND is_default = TRUE AND deleted_at IS NULL",
                                         company_id));
    // With no default to clear there is nothing to audit; the lookups are still read and answered,
    // so repeating the call does no harm. Otherwise the audit row carries the company's id, as the
    // change names no single tax.
    if (cleared == 0) return {};
    return financial_common::insert_audit_log(conn, company_id, "tax", company_id, "default_cleared",
                                              "Default tax changed to No Tax");
  });
}

Result<CatalogLookups> delete_catalog_entry(db::Pool& pool, std::string_view company_id_argument,
                                            fields::TextOf<CatalogEntryKind> kind, std::string_view id_argument) {
  // Validated in the order company, id, kind before anything is opened.
  TRY(validation::required_id("companyId", company_id_argument));
  const std::string id = TRY(validation::required_id("id", id_argument));
  struct Deletion {
    CatalogEntryKind kind;
    std::string_view sql;
  };
  // Static, so the pointer picked below stays good inside the work. Deleting a tax also drops its
  // active and default flags, so a deleted tax cannot remain the default.
  static constexpr std::array<Deletion, 3> deletions = {{
      {CatalogEntryKind::Unit,
       "UPDATE units SET deleted_at = CURRENT_TIMESTAMP, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
       "WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND is_system = FALSE"},
      {CatalogEntryKind::Category,
       "UPDATE item_categories SET deleted_at = CURRENT_TIMESTAMP, revision = revision + 1, "
       "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND deleted_at IS NULL"},
      {CatalogEntryKind::Tax,
       "UPDATE taxes SET deleted_at = CURRENT_TIMESTAMP, is_active = FALSE, is_default = FALSE, "
       "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND "
       "deleted_at IS NULL"},
  }};
  // An empty optional equals none of the kinds, so a text that is no known kind leaves the pointer
  // null and is refused below.
  const std::optional<CatalogEntryKind> chosen = kind.value();
  const Deletion* deletion = nullptr;
  for (const auto& d : deletions)
    if (chosen == d.kind) deletion = &d;
  if (deletion == nullptr) return fail(AppError::validation("kind", "Choose unit, category, or tax."));

  return change_lookups(pool, company_id_argument, [&](db::Connection& conn, const std::string& company_id) -> Status {
    const auto changed = TRY(db::execute(conn, deletion->sql, id, company_id));
    // Covers an unknown id, another company's entry, one already deleted and, for units, a system
    // unit, which the caller cannot tell apart.
    if (changed != 1) return fail(AppError::not_found());
    return financial_common::insert_audit_log(conn, company_id, fields::enum_text(deletion->kind), id, "deleted",
                                              "Catalog entry deleted");
  });
}

}  // namespace tallowen::catalog
