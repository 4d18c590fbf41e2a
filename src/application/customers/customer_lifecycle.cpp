/*
 * Archives, restores, deletes and bulk-edits customers, writing an audit row for each customer
 * changed. Each public operation checks its ids first, then does all its work in one transaction,
 * so the change and its audit row are committed together. An update that does not touch exactly
 * one row ends the operation as not found, before the commit. Deleting marks rows rather than
 * removing them, and is refused while the customer still has live business documents. The bulk
 * operations are all or nothing: one failing customer undoes the batch.
 */
#include "application/customers/customers.hpp"
#include "application/financial_common/audit_log.hpp"
#include "domain/validation/field_rules.hpp"

namespace tallowen::customers {

namespace {

using validation::required_text;

// What differs between archiving and restoring. The statement must take the customer id first and
// the company id second, as change_archive_state binds them.
struct ArchiveChange {
  std::string_view update_sql;
  std::string_view action;
  std::string_view summary;
};

// The is_archived test makes the change count only when the state really flips. Archiving an
// archived customer changes no row, so it is reported as not found and leaves no audit row or new
// revision.
constexpr ArchiveChange archive_change{
    "UPDATE customers SET is_archived = TRUE, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND is_archived = FALSE",
    "archived", "Customer archived"};
constexpr ArchiveChange restore_change{
    "UPDATE customers SET is_archived = FALSE, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND is_archived = TRUE",
    "restored", "Customer restored"};

// Runs either change: the update decides whether a matching customer exists, so no separate lookup
// is needed.
Status change_archive_state(db::Pool& pool, std::string_view company_id_arg, std::string_view customer_id_arg,
                            const ArchiveChange& change) {
  const std::string company_id = TRY(validation::required_id("companyId", company_id_arg));
  const std::string customer_id = TRY(validation::required_id("customerId", customer_id_arg));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  if (TRY(db::execute(*conn, change.update_sql, customer_id, company_id)) != 1) return fail(AppError::not_found());
  TRY(financial_common::insert_audit_log(*conn, company_id, "customer", customer_id, change.action, change.summary));
  return tx.commit();
}

}  // namespace

// Tells whether any live document, project or recurring profile refers to the customer.
// Soft-deleted ones do not count, so a customer whose only invoice was deleted has no history. It
// runs on the caller's connection, so it sees what the caller's transaction sees.
Result<bool> has_business_history(db::Connection& conn, std::string_view customer_id) {
  // The customer id is bound seven times, once for each table. A further table needs another
  // SELECT and another bound id.
  const auto found = TRY(db::query_value<bool>(
      conn,
      "SELECT EXISTS(SELECT 1 FROM quotes WHERE customer_id = ? AND deleted_at IS NULL UNION ALL "
      "SELECT 1 FROM invoices WHERE customer_id = ? AND deleted_at IS NULL UNION ALL "
      "SELECT 1 FROM payments WHERE customer_id = ? AND deleted_at IS NULL UNION ALL "
      "SELECT 1 FROM credit_notes WHERE customer_id = ? AND deleted_at IS NULL UNION ALL "
      "SELECT 1 FROM projects WHERE customer_id = ? AND deleted_at IS NULL UNION ALL "
      "SELECT 1 FROM expenses WHERE customer_id = ? AND deleted_at IS NULL UNION ALL "
      "SELECT 1 FROM recurring_profiles WHERE customer_id = ? AND deleted_at IS NULL)",
      customer_id, customer_id, customer_id, customer_id, customer_id, customer_id, customer_id));
  return found.value_or(false);
}

namespace {

// Soft-deletes one live customer of the company with its addresses and
// contact persons, and writes its audit row; not found when there is none.
// The addresses and contact persons take the customer's own deletion time, so
// that a statement running past a second boundary never splits them apart.
Status soft_delete(db::Connection& conn, std::string_view company_id, std::string_view customer_id,
                   std::string_view summary) {
  // This update has to come first: it proves that the customer is live and belongs to the company,
  // and it sets the deletion time the next two statements copy. Those two match on the customer id
  // alone and rely on this check.
  const auto changed = TRY(db::execute(conn,
                                       "UPDATE customers SET deleted_at = CURRENT_TIMESTAMP, revision = revision + 1, "
                                       "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND "
                                       "deleted_at IS NULL",
                                       customer_id, company_id));
  if (changed != 1) return fail(AppError::not_found());
  // The numbered parameter ?1 appears twice but is bound once. Addresses deleted earlier are
  // skipped and keep their own deletion time.
  TRY(db::execute(conn,
                  "UPDATE customer_addresses SET deleted_at = (SELECT deleted_at FROM customers WHERE id = ?1), "
                  "updated_at = CURRENT_TIMESTAMP WHERE customer_id = ?1 AND deleted_at IS NULL",
                  customer_id));
  TRY(db::execute(conn,
                  "UPDATE customer_contacts SET deleted_at = (SELECT deleted_at FROM customers WHERE id = ?1), "
                  "updated_at = CURRENT_TIMESTAMP WHERE customer_id = ?1 AND deleted_at IS NULL",
                  customer_id));
  return financial_common::insert_audit_log(conn, company_id, "customer", customer_id, "deleted", summary);
}

}  // namespace

Status archive_customer(db::Pool& pool, std::string_view company_id, std::string_view customer_id) {
  return change_archive_state(pool, company_id, customer_id, archive_change);
}

Status restore_customer(db::Pool& pool, std::string_view company_id, std::string_view customer_id) {
  return change_archive_state(pool, company_id, customer_id, restore_change);
}

Status delete_customer(db::Pool& pool, std::string_view company_id_arg, std::string_view customer_id_arg) {
  const std::string company_id = TRY(validation::required_id("companyId", company_id_arg));
  const std::string customer_id = TRY(validation::required_id("customerId", customer_id_arg));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // Inside the transaction, so a document saved for the customer meanwhile
  // is seen.
  if (TRY(has_business_history(*conn, customer_id)))
    return fail(AppError::validation(
        "customerId", "This contact has business history and cannot be deleted. Archive it instead."));
  TRY(soft_delete(*conn, company_id, customer_id, "Unreferenced customer deleted"));
  return tx.commit();
}

// Deletes all the selected customers or none, and returns how many.
Result<std::int64_t> delete_customers(db::Pool& pool, BulkCustomerIdsInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company_id = input.company_id;
  const auto ids = TRY(validate_bulk_customer_ids(input.customer_ids));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // Each customer is checked and deleted in turn. If the third of five has history, the function
  // returns before the commit and the first two are not deleted either. An id that came up twice
  // would fail the second time, as its customer is no longer live.
  for (const auto& id : ids) {
    if (TRY(has_business_history(*conn, id)))
      return fail(AppError::validation(
          "customerIds", "A selected contact has business history and cannot be deleted. Archive it instead."));
    TRY(soft_delete(*conn, company_id, id, "Unreferenced contact deleted in bulk"));
  }
  TRY(tx.commit());
  // Every pass changed exactly one customer or returned early, so the number of ids is the number
  // deleted.
  return static_cast<std::int64_t>(ids.size());
}

// Sets the contact type, the currency or both on every selected customer. Archived customers are
// updated too, since only deletion is tested.
Result<std::int64_t> bulk_update_customers(db::Pool& pool, BulkCustomerUpdateInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company_id = input.company_id;
  const auto ids = TRY(validate_bulk_customer_ids(input.customer_ids));
  // Stays empty when no type was sent, which the update below reads as "leave unchanged"; currency
  // works the same way.
  std::optional<CustomerType> type;
  if (input.customer_type) type = TRY(customer_type_choice(validation::trim_white_space(*input.customer_type)));
  // Without this check, a request with neither field would raise every revision and write audit
  // rows while changing nothing else.
  if (!input.customer_type && !input.currency_code)
    return fail(AppError::validation("changes", "Choose a contact type or currency to update."));
  std::optional<std::string> currency;
  if (input.currency_code) currency = TRY(validation::normalize_currency_code(*input.currency_code));

  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  for (const auto& id : ids) {
    // An empty optional is bound as NULL, and COALESCE then falls back to the column's own value.
    // With no type and the currency EUR, a customer keeps its type and gets EUR. One statement
    // thus serves all three combinations.
    const auto changed = TRY(db::execute(
        *conn,
        "UPDATE customers SET customer_type = COALESCE(?, customer_type), currency_code = COALESCE(?, currency_code), "
        "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND "
        "deleted_at IS NULL",
        type, currency, id, company_id));
    // A single id that is deleted or belongs to another company fails the whole batch.
    if (changed != 1) return fail(AppError::not_found());
    TRY(financial_common::insert_audit_log(*conn, company_id, "customer", id, "bulk_updated",
                                           "Contact type or currency updated in bulk"));
  }
  TRY(tx.commit());
  return static_cast<std::int64_t>(ids.size());
}

}  // namespace tallowen::customers
