/*
 * Reads a single customer as the record that every customer command answers. One SELECT gathers
 * the customer's columns, the billing address and the custom-field values as JSON text;
 * load_customer adds its conditions and customer_record_from_row turns the row into the record.
 * Other readers can append conditions to the same query. The local date needed by the save checks
 * is worked out here too.
 */
#include <ctime>

#include "application/customers/customers.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::customers {

namespace {

// One column of the customer's billing address: its first live billing row,
// primary first, then the oldest.
#define TALLOWEN_BILLING_COLUMN(column)                                                                   \
  "(SELECT a." column " FROM customer_addresses a WHERE a.customer_id = c.id AND a.address_type = 'billing' " \
  "AND a.deleted_at IS NULL ORDER BY a.is_primary DESC, a.created_at, a.id LIMIT 1) AS "

// The text ends at the alias c with no WHERE, so whatever is appended must start with a space and
// name the customer's columns through c.
constexpr char record_select[] =
    "SELECT c.id, c.customer_type, c.first_name, c.last_name, c.display_name, "
    "CAST(c.display_name_custom AS BOOLEAN) AS display_name_custom, c.email, c.phone, "
    TALLOWEN_BILLING_COLUMN("line_1") "address, "
    TALLOWEN_BILLING_COLUMN("postal_code") "postal_code, "
    TALLOWEN_BILLING_COLUMN("country_name") "country_name, "
    TALLOWEN_BILLING_COLUMN("country_code") "country_code, "
    "c.company_name AS company, c.job_title, c.birthday, c.preferred_language, c.language_code, c.tax_number, "
    "c.lead_source, c.consent_status, c.notes, c.currency_code, c.payment_terms_days, "
    "CAST(c.is_incomplete AS BOOLEAN) AS is_incomplete, "
    "COALESCE((SELECT json_group_object(d.variable_key, v.value_json) FROM contact_variable_values v "
    "JOIN contact_variable_definitions d ON d.id = v.variable_id "
    "WHERE v.customer_id = c.id AND d.deleted_at IS NULL), '{}') AS custom_fields_json, "
    "CAST(c.is_archived AS BOOLEAN) AS is_archived, c.updated_at FROM customers c";

#undef TALLOWEN_BILLING_COLUMN

const std::string load_sql = std::string(record_select) + " WHERE c.id = ? AND c.company_id = ? AND c.deleted_at IS NULL";

}  // namespace

// Built from a constant array, so it is ready before the start-up code of other files runs and can
// be used there.
const std::string_view customer_record_select = record_select;

CustomerRecord customer_record_from_row(CustomerRow row) {
  // Only the base part is moved out; custom_fields_json belongs to CustomerRow itself and is still
  // whole when it is parsed next.
  CustomerRecord record = std::move(static_cast<CustomerRecord&>(row));
  // Stored values that are not all texts read as none.
  record.custom_fields = json::read_text<CustomFieldMap>(row.custom_fields_json).value_or(CustomFieldMap());
  return record;
}

Result<CustomerRecord> load_customer(db::Connection& conn, std::string_view customer_id,
                                     std::string_view company_id) {
  // The ids are bound in the order id, company. A customer of another company therefore answers
  // not found, just like an unknown one.
  auto row = TRY(db::query_optional<CustomerRow>(conn, load_sql, customer_id, company_id));
  if (!row) return fail(AppError::not_found());
  return customer_record_from_row(std::move(*row));
}

std::chrono::year_month_day local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0: tm_year 125, tm_mon 0 and tm_mday 9 give 9
  // January 2025.
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace tallowen::customers
