#pragma once
// Customers (the page calls them contacts): the customer record and its
// reading, creation, update, the paged list, archive and restore, deletion,
// bulk changes, the custom-field values of a customer and the contact
// variables that define them.
//
// Every use case validates its input first (AppError::Validation naming the
// input key, nothing read or written), then writes in one BEGIN IMMEDIATE
// transaction and reads its answer inside it, so a committed change is never
// answered as a failure. Failures: validation, not found, the database
// error. Lists read without a transaction. Use cases take a pool connection
// each and may run on any thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "domain/customers/contact_variables.hpp"
#include "domain/customers/customer_fields.hpp"
#include "domain/page.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::customers {

using fields::field;

// A contact-variable key to the value text.
using CustomFieldMap = std::map<std::string, std::string>;

// --- the record ------------------------------------------------------------------

// One customer as every customer command answers it: the stored fields,
// the billing address and the custom-field values.
struct CustomerRecord : CustomerFields {
  std::string id;
  bool is_incomplete = false;
  CustomFieldMap custom_fields;
  bool is_archived = false;
  std::string updated_at;

  using R = CustomerRecord;
  // The record's fields around its custom fields, which a row carries as
  // JSON text.
  static constexpr auto head_fields =
      std::tuple_cat(std::make_tuple(field("id", &R::id)), contact_fields,
                     std::make_tuple(consent_field, notes_field, currency_field, terms_field,
                                     field("is_incomplete", &R::is_incomplete)));
  static constexpr auto tail_fields =
      std::make_tuple(field("is_archived", &R::is_archived), field("updated_at", &R::updated_at));
  static constexpr auto fields =
      std::tuple_cat(head_fields, std::make_tuple(field("custom_fields", &R::custom_fields)), tail_fields);
};

// The customer record query: one SELECT over "customers c" (billing address
// and custom-field values as correlated sub-queries), to which a reader
// appends its conditions.
extern const std::string_view customer_record_select;

// One row of that query.
struct CustomerRow : CustomerRecord {
  std::string custom_fields_json;
  static constexpr auto fields = std::tuple_cat(
      head_fields, std::make_tuple(field("custom_fields_json", &CustomerRow::custom_fields_json)), tail_fields);
};

// The record of a row; custom-field values that do not read as an object of
// texts give no custom fields.
CustomerRecord customer_record_from_row(CustomerRow row);

// The customer (archived ones included, deleted ones not) on the caller's
// connection, e.g. inside the writer's transaction; or not found.
Result<CustomerRecord> load_customer(db::Connection& conn, std::string_view customer_id,
                                     std::string_view company_id);

// Today's date in the computer's local time zone (the birthday rule).
std::chrono::year_month_day local_today();

// --- custom-field values -----------------------------------------------------------

// The values a customer save may store, from its customFields: one entry per
// non-blank member naming an active variable (key as sent to the definition
// id and the trimmed value). Members naming an archived variable are not
// checked: their stored value is kept, unless the member is blank, which
// clears it.
struct AcceptedCustomFields {
  std::map<std::string, std::pair<std::string, std::string>> values;
  std::vector<std::string> cleared_archived_ids;
};

// Reads the company's live variable definitions on a pool connection (none
// when `fields` is empty) and checks every member. Refusals: an unknown key
// ("Unknown Variable: <key>." on customFields), a value that breaks its
// type's rule or the 4000-character limit (on the variable's key); the
// database error.
Result<AcceptedCustomFields> validate_custom_field_values(db::Pool& pool, std::string_view company_id,
                                                          const CustomFieldMap& fields);

// Inside the caller's transaction: replaces the customer's stored values by
// the accepted ones, keeping the values of archived variables that the save
// did not clear.
Status replace_custom_field_values(db::Connection& conn, std::string_view customer_id, std::string_view company_id,
                                   const AcceptedCustomFields& accepted);

// --- create and update ---------------------------------------------------------------

// The 23 keys that creation and update share, after their identifying keys.
struct CustomerSaveFields : CustomerFieldsInput {
  CustomFieldMap custom_fields;

  static constexpr auto save_fields = std::tuple_cat(
      contact_fields, std::make_tuple(consent_field, currency_field, terms_field, notes_field,
                                      field("custom_fields", &CustomerSaveFields::custom_fields).or_default()));
};

// Each save checks its identifying keys' rules (`id_fields`) first; the
// other fields' rules are applied by customers::normalize_customer_fields.
struct CreateCustomerInput : CustomerSaveFields {
  std::string company_id;
  static constexpr std::string_view record_name = "CreateCustomerInput";
  static constexpr auto id_fields =
      std::make_tuple(field("company_id", &CreateCustomerInput::company_id).as(fields::id()));
  static constexpr auto fields = std::tuple_cat(id_fields, save_fields);
};

struct UpdateCustomerInput : CustomerSaveFields {
  std::string company_id;
  std::string customer_id;
  static constexpr std::string_view record_name = "UpdateCustomerInput";
  static constexpr auto id_fields =
      std::make_tuple(field("company_id", &UpdateCustomerInput::company_id).as(fields::id()),
                      field("customer_id", &UpdateCustomerInput::customer_id).as(fields::id()));
  static constexpr auto fields = std::tuple_cat(id_fields, save_fields);
};

Result<CustomerRecord> create_customer(db::Pool& pool, CreateCustomerInput input);
Result<CustomerRecord> update_customer(db::Pool& pool, UpdateCustomerInput input);

// --- list ------------------------------------------------------------------------------

struct ListCustomersInput {
  std::string company_id;
  std::optional<std::string> search;
  std::optional<std::string> customer_type;
  std::optional<std::string> currency_code;
  bool include_archived = false;
  bool archived_only = false;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::map<std::string, std::string> field_filters;

  using I = ListCustomersInput;
  static constexpr std::string_view record_name = "ListCustomersInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("search", &I::search).as(fields::list_search_rule),
      field("customer_type", &I::customer_type).texts_of<CustomerType>(),
      field("currency_code", &I::currency_code), field("include_archived", &I::include_archived),
      field("archived_only", &I::archived_only).or_default(), field("limit", &I::limit),
      field("offset", &I::offset), field("field_filters", &I::field_filters).or_default());
};

// A page of customers with the currencies the company's customers use.
struct CustomerPage : Page<CustomerRecord> {
  std::vector<std::string> currencies;
  using P = CustomerPage;
  static constexpr auto fields =
      std::make_tuple(field("items", &P::items), field("currencies", &P::currencies), field("total", &P::total),
                      field("limit", &P::limit), field("offset", &P::offset));
};

// The statements of one list call with the values they bind, in order.
using ListParam = std::variant<std::string, std::int64_t>;
struct ListStatement {
  std::string sql;
  std::vector<ListParam> params;
};
struct CustomerListPlan {
  ListStatement count;       // one row: the number of matching customers
  // The page's customer record rows, read in the list's order; a search is
  // its exact condition here, without the search index's set.
  ListStatement page;
  // The same rows picked from the set that a condition names (the search
  // index, a custom-field filter), when there is one: quicker while that set
  // is small.
  std::optional<ListStatement> page_from_set;
  ListStatement currencies;  // the company's currencies, one per row
  std::int64_t limit = 0;
  std::int64_t offset = 0;
};

// Up to how many matching customers a page is picked from a condition's set.
inline constexpr std::int64_t set_page_limit = 1000;

// Checks the input and builds the list's statements (the refusals below).
Result<CustomerListPlan> plan_customer_list(ListCustomersInput input);

// The page statement to run once the count is known.
const ListStatement& page_statement_for(const CustomerListPlan& plan, std::int64_t total);

// One page, most recently updated first. Refusals: companyId, a customer type
// other than company or individual, a currency that is not three letters, a
// field filter key that names neither a listed column nor "custom.<key>".
Result<CustomerPage> list_customers(db::Pool& pool, ListCustomersInput input);

// --- archive, restore, delete, bulk ----------------------------------------------------------

// Not found: no live customer of the company in the state the change needs.
Status archive_customer(db::Pool& pool, std::string_view company_id, std::string_view customer_id);
Status restore_customer(db::Pool& pool, std::string_view company_id, std::string_view customer_id);

// Soft-deletes a customer without business history (no live quote, invoice,
// payment, credit note, project, expense or recurring profile names it) with
// its addresses and contact persons; one with history is refused.
Status delete_customer(db::Pool& pool, std::string_view company_id, std::string_view customer_id);

// Whether any live quote, invoice, payment, credit note, project, expense or
// recurring profile names the customer, in any company (on the caller's
// connection, inside its transaction where it has one).
Result<bool> has_business_history(db::Connection& conn, std::string_view customer_id);

struct BulkCustomerIdsInput {
  std::string company_id;
  std::vector<std::string> customer_ids;
  static constexpr std::string_view record_name = "BulkCustomerIdsInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &BulkCustomerIdsInput::company_id).as(fields::id()),
                      field("customer_ids", &BulkCustomerIdsInput::customer_ids));
};

struct BulkCustomerUpdateInput {
  std::string company_id;
  std::vector<std::string> customer_ids;
  std::optional<std::string> customer_type;
  std::optional<std::string> currency_code;
  using I = BulkCustomerUpdateInput;
  static constexpr std::string_view record_name = "BulkCustomerUpdateInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                      field("customer_ids", &I::customer_ids),
                      field("customer_type", &I::customer_type).texts_of<CustomerType>(),
                      field("currency_code", &I::currency_code));
};

// All or nothing; answers the number of customers changed.
Result<std::int64_t> delete_customers(db::Pool& pool, BulkCustomerIdsInput input);
Result<std::int64_t> bulk_update_customers(db::Pool& pool, BulkCustomerUpdateInput input);

// --- contact variables ----------------------------------------------------------------------

struct ContactVariableRecord {
  std::string id;
  std::string company_id;
  std::string label;
  std::string variable_key;
  VariableType variable_type = VariableType::Text;
  std::vector<std::string> options;
  bool is_archived = false;
  std::int64_t revision = 0;

  using R = ContactVariableRecord;
  static constexpr auto head_fields =
      std::make_tuple(field("id", &R::id), field("company_id", &R::company_id), field("label", &R::label),
                      field("variable_key", &R::variable_key), field("variable_type", &R::variable_type));
  static constexpr auto tail_fields =
      std::make_tuple(field("is_archived", &R::is_archived), field("revision", &R::revision));
  static constexpr auto fields =
      std::tuple_cat(head_fields, std::make_tuple(field("options", &R::options)), tail_fields);
};

struct SaveContactVariableInput {
  std::optional<std::string> id;
  std::string company_id;
  std::string label;
  std::string variable_key;
  std::string variable_type;
  std::vector<std::string> options;
  using I = SaveContactVariableInput;
  static constexpr std::string_view record_name = "SaveContactVariableInput";
  // The options, of which blank ones are dropped, are checked together
  // (clean_variable_options).
  static constexpr auto fields = std::make_tuple(
      field("id", &I::id), field("company_id", &I::company_id).as(fields::id()),
      field("label", &I::label).as(fields::single_line(80)), field("variable_key", &I::variable_key).as(variable_key_rule),
      field("variable_type", &I::variable_type).texts_of<VariableType>(), field("options", &I::options).as(variable_option_rule).checked_apart());
};

// Active definitions by label (ignoring case); with archived ones after them.
Result<std::vector<ContactVariableRecord>> list_contact_variables(db::Pool& pool, std::string_view company_id,
                                                                  bool include_archived);
// Creates or updates one definition (its key never changes); a new
// definition under a key the company already uses, or under an id another
// company's definition holds, is the conflict error.
Result<ContactVariableRecord> save_contact_variable(db::Pool& pool, SaveContactVariableInput input);
Status set_contact_variable_archived(db::Pool& pool, std::string_view company_id, std::string_view variable_id,
                                     bool archived);
// Deletes a definition of the company with every customer's value of it.
Status delete_contact_variable(db::Pool& pool, std::string_view company_id, std::string_view variable_id);

}  // namespace tallowen::customers
