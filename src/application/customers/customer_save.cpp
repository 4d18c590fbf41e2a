/*
 * Creates and updates customers from checked input. Both saves check the ids, then the fields and
 * custom-field values, and only then take a connection and open a transaction. Inside it they
 * write the customer row, the billing address, the custom-field values and an audit entry, read
 * the record back and commit. A failing step returns before the commit. An update does not edit a
 * billing address in place: it retires the live rows and inserts a new one, and only when the
 * edited columns differ.
 */
#include "application/customers/customers.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/record_identity.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/crypto/ids.hpp"

namespace tallowen::customers {

namespace {

// The billing address columns that the contact editor edits.
struct EditedAddress {
  std::optional<std::string> line_1;
  std::optional<std::string> postal_code;
  std::optional<std::string> country_name;
  std::optional<std::string> country_code;
  // Compares column by column, and a missing value differs from an empty text. update_customer
  // relies on this to decide whether the address changed.
  bool operator==(const EditedAddress&) const = default;
};

// What the saved fields say of the billing address; nothing when none of the
// address line, postal code and country name is given (a country code never
// stands alone). The line is the empty text when only the others are given.
std::optional<EditedAddress> edited_address(const CustomerFields& f) {
  if (!f.address && !f.postal_code && !f.country_name) return std::nullopt;
  return EditedAddress{f.address.value_or(std::string()), f.postal_code, f.country_name, f.country_code};
}

// The customer's current billing address with the columns the editor does
// not show.
struct BillingRow {
  std::optional<std::string> line_1;
  std::optional<std::string> line_2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country_name;
  std::optional<std::string> country_code;
  using R = BillingRow;
  // These names match the columns selected in update_customer, so the two lists have to change
  // together.
  static constexpr auto fields =
      std::make_tuple(db::field("line_1", &R::line_1), db::field("line_2", &R::line_2), db::field("city", &R::city),
                      db::field("state", &R::state), db::field("postal_code", &R::postal_code),
                      db::field("country_name", &R::country_name), db::field("country_code", &R::country_code));
};

Status insert_billing_address(db::Connection& conn, std::string_view customer_id, const EditedAddress& address,
                              const BillingRow& kept) {
  TRY(db::execute(conn,
                  "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, line_2, city, state, "
                  "postal_code, country_name, country_code, is_primary, created_at, updated_at) "
                  "VALUES (?, ?, 'billing', ?, ?, ?, ?, ?, ?, ?, TRUE, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                  crypto::uuid_v7(), customer_id, address.line_1.value_or(std::string()), kept.line_2, kept.city,
                  kept.state, address.postal_code, address.country_name, address.country_code));
  return {};
}

// The rules of every customer save after the ids: the fields, then the
// custom-field values (which read the company's variables).
struct CheckedSave {
  CustomerFields fields;
  AcceptedCustomFields custom_fields;
};

// Moves the field part out of input, so callers must not read those fields from it afterwards. The
// first refusal ends the check, and a bad field hides any trouble in the custom-field values.
Result<CheckedSave> check_save(db::Pool& pool, std::string_view company_id, CustomerSaveFields& input) {
  CheckedSave checked;
  checked.fields = TRY(normalize_customer_fields(std::move(static_cast<CustomerFieldsInput&>(input)), local_today()));
  // The move above took only the CustomerFieldsInput part; custom_fields belongs to the derived
  // struct and is still filled.
  checked.custom_fields = TRY(validate_custom_field_values(pool, company_id, input.custom_fields));
  return checked;
}

}  // namespace

Result<CustomerRecord> create_customer(db::Pool& pool, CreateCustomerInput input) {
  TRY(validation::apply_field_rules(input, CreateCustomerInput::id_fields));
  const std::string company_id = input.company_id;
  const CheckedSave save = TRY(check_save(pool, company_id, input));
  const CustomerFields& f = save.fields;
  // Made before any insert because the address, the custom-field values, the audit entry and the
  // final read all need it.
  const std::string customer_id = crypto::uuid_v7();

  // Taken only after check_save, which draws on the pool itself; taking it earlier would make one
  // save hold two connections at once.
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  const auto origin = TRY(financial_common::load_installation_id(*conn));
  // Checked inside the transaction and before the first insert, so an unknown or deleted company
  // answers not found with nothing written.
  const auto company_exists = TRY(db::query_value<bool>(
      *conn, "SELECT EXISTS(SELECT 1 FROM companies WHERE id = ? AND deleted_at IS NULL)", company_id));
  if (!company_exists.value_or(false)) return fail(AppError::not_found());
  // Twenty values fill the columns from id to notes in order. The literals then set is_incomplete,
  // is_archived and revision 1, and origin is the twenty-first value, for origin_device_id.
  TRY(db::execute(*conn,
                  "INSERT INTO customers (id, company_id, customer_type, first_name, last_name, display_name, "
                  "display_name_custom, company_name, email, phone, job_title, birthday, preferred_language, "
                  "language_code, tax_number, lead_source, consent_status, currency_code, payment_terms_days, notes, "
                  "is_incomplete, is_archived, revision, origin_device_id, created_at, updated_at) VALUES "
                  "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, FALSE, FALSE, 1, ?, "
                  "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                  customer_id, company_id, f.customer_type, f.first_name, f.last_name, f.display_name,
                  f.display_name_custom, f.company, f.email, f.phone, f.job_title, f.birthday, f.preferred_language,
                  f.language_code, f.tax_number, f.lead_source, f.consent_status, f.currency_code,
                  f.payment_terms_days, f.notes, origin));
  if (const auto address = edited_address(f)) TRY(insert_billing_address(*conn, customer_id, *address, {}));
  TRY(replace_custom_field_values(*conn, customer_id, company_id, save.custom_fields));
  TRY(financial_common::insert_audit_log(*conn, company_id, "customer", customer_id, "created", "Customer created"));
  // Read on the same connection, which sees the rows not yet committed, so the answer carries the
  // updated_at that the database set.
  auto record = TRY(load_customer(*conn, customer_id, company_id));
  TRY(tx.commit());
  return record;
}

// Overwrites all the editable columns rather than merging, so a field left out of the input does
// not keep its stored value by itself. A save that changes nothing still raises the revision and
// adds an audit entry.
Result<CustomerRecord> update_customer(db::Pool& pool, UpdateCustomerInput input) {
  TRY(validation::apply_field_rules(input, UpdateCustomerInput::id_fields));
  const std::string company_id = input.company_id;
  const std::string customer_id = input.customer_id;
  const CheckedSave save = TRY(check_save(pool, company_id, input));
  const CustomerFields& f = save.fields;

  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // A successful save also clears is_incomplete. The conditions leave out archived customers,
  // which must be restored before they can be edited.
  const auto changed = TRY(db::execute(
      *conn,
      "UPDATE customers SET customer_type = ?, first_name = ?, last_name = ?, display_name = ?, "
      "display_name_custom = ?, company_name = ?, email = ?, phone = ?, job_title = ?, birthday = ?, "
      "preferred_language = ?, language_code = ?, tax_number = ?, lead_source = ?, consent_status = ?, "
      "currency_code = ?, payment_terms_days = ?, notes = ?, is_incomplete = FALSE, revision = revision + 1, "
      "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND is_archived = FALSE",
      f.customer_type, f.first_name, f.last_name, f.display_name, f.display_name_custom, f.company, f.email, f.phone,
      f.job_title, f.birthday, f.preferred_language, f.language_code, f.tax_number, f.lead_source, f.consent_status,
      f.currency_code, f.payment_terms_days, f.notes, customer_id, company_id));
  // The id and company match one row at most. Zero means unknown, deleted, archived or of another
  // company, and the caller cannot tell which.
  if (changed != 1) return fail(AppError::not_found());

  // The billing address is replaced only when the edited columns changed;
  // the new row keeps the columns the editor does not show (line 2, city,
  // state, as an import or the contact exchange wrote them).
  const auto current = TRY(db::query_optional<BillingRow>(
      *conn,
      "SELECT line_1, line_2, city, state, postal_code, country_name, country_code FROM customer_addresses "
      "WHERE customer_id = ? AND address_type = 'billing' AND deleted_at IS NULL "
      "ORDER BY is_primary DESC, created_at, id LIMIT 1",
      customer_id));
  const auto wanted = edited_address(f);
  // A row that holds none of the edited columns (only a city, say) is, for
  // the editor, no address at all.
  const bool shows_address =
      current && (!current->line_1.value_or(std::string()).empty() || current->postal_code || current->country_name);
  // Built from the row that the record query would show, since both pick it by the same order. If
  // that row holds only a city and the save gives no address, both sides are empty and the row
  // stays untouched.
  const std::optional<EditedAddress> stored =
      shows_address ? std::optional(EditedAddress{current->line_1, current->postal_code, current->country_name,
                                                  current->country_code})
                    : std::nullopt;
  // Equal sides leave the row and its id alone. When the save gives no address but one is stored,
  // the old rows are retired and nothing is inserted.
  if (wanted != stored) {
    // Retires all live billing rows, not just the one compared; otherwise a second row would show
    // up as the customer's address after this save.
    TRY(db::execute(*conn,
                    "UPDATE customer_addresses SET deleted_at = CURRENT_TIMESTAMP, updated_at = CURRENT_TIMESTAMP "
                    "WHERE customer_id = ? AND address_type = 'billing' AND deleted_at IS NULL",
                    customer_id));
    // Uses current, not stored, so hidden columns survive even when the editor saw no address: a
    // row with only the city Graz and a save with only postal code 8010 give a new row holding
    // both.
    if (wanted) TRY(insert_billing_address(*conn, customer_id, *wanted, current.value_or(BillingRow{})));
  }
  // Runs on each update, whether or not the address changed, and before the final read so that the
  // answer shows the new values.
  TRY(replace_custom_field_values(*conn, customer_id, company_id, save.custom_fields));
  TRY(financial_common::insert_audit_log(*conn, company_id, "customer", customer_id, "updated", "Customer updated"));
  auto record = TRY(load_customer(*conn, customer_id, company_id));
  TRY(tx.commit());
  return record;
}

}  // namespace tallowen::customers
