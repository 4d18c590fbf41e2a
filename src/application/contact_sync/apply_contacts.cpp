// Writing one received contact into the customers of a company.

#include <chrono>
#include <cstdio>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "application/contact_sync/apply.hpp"
#include "application/contact_sync/contact_sync.hpp"
#include "application/customers/customers.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::contact_sync {

namespace {

// Received contacts committed together by apply_incoming_contact_list.
constexpr std::size_t contacts_per_commit = 1024;

// Changes the bytes a to z and nothing else, whatever the locale, so the bytes of multi-byte UTF-8
// characters pass through as they are.
std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The counterpart of ascii_upper, under the same rule: text outside ASCII keeps its case, so "É"
// stays "É".
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Plain range checks instead of the <cctype> functions, whose behaviour is undefined for the
// negative char values that UTF-8 bytes can have.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The first `count` characters of the trimmed text.
std::string trim_to_length(std::string_view value, std::size_t count) {
  // Trimmed before counting, so leading blanks do not use up the limit. The result is not trimmed
  // again: a cut that falls just after a space keeps that space.
  const std::string_view trimmed = text::trim_white_space(value);
  std::size_t pos = 0;
  // Moves on by whole characters, so a multi-byte one is never split: "Zoë" cut to 2 gives "Zo" (2
  // bytes), cut to 3 gives all 4 bytes.
  for (std::size_t n = 0; n < count && pos < trimmed.size(); ++n) pos += text::decode_at(trimmed, pos).length;
  return std::string(trimmed.substr(0, pos));
}

// Exactly `size` ASCII letters once trimmed, upper-cased; else empty.
std::string letter_code(std::string_view value, std::size_t size) {
  // Sizes are compared in bytes. "é" is two bytes long and so passes a size of 2, but the letter
  // check below then turns it away.
  const std::string code = ascii_upper(std::string(text::trim_white_space(value)));
  if (code.size() != size) return {};
  for (char c : code)
    if (!ascii_letter(c)) return {};
  return code;
}

// Answers the date zero-padded, or empty when it is malformed, impossible or later than today:
// "1990-3-7" becomes "1990-03-07". Today itself is accepted. `today` must be YYYY-MM-DD, because
// the two are compared as text.
std::string normalize_birthday(std::string_view value, const std::string& today) {
  const std::string_view date = text::trim_white_space(value);
  std::chrono::year_month_day ymd{};
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  char dash1 = 0;
  char dash2 = 0;
  int used = 0;
  const std::string copy(date);
  // %n is not counted in the result of sscanf, so five conversions are a full match. It stores how
  // many characters were read, and comparing that with the whole length rejects trailing text such
  // as "1990-03-07T00:00".
  if (std::sscanf(copy.c_str(), "%d%c%u%c%u%n", &y, &dash1, &m, &dash2, &d, &used) != 5 || dash1 != '-' ||
      dash2 != '-' || static_cast<std::size_t>(used) != copy.size())
    return {};
  ymd = std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  // ok() refuses days the calendar does not have, such as 2023-02-29. The year range keeps the
  // output at four year digits, which the text comparison below relies on.
  if (!ymd.ok() || y < 0 || y > 9999) return {};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", y, m, d);
  // With both sides zero-padded to the same width, text order is date order.
  if (std::string(out) > today) return {};
  return out;
}

// A received contact's values brought within the limits of the columns. Empty text stands for "not
// given", and so does an unset payment_terms; the statements below decide whether that becomes
// NULL, a default or the value already stored.
struct CleanContact {
  std::string customer_type, first_name, last_name, display_name, company_name, email, phone, job_title, birthday,
      language, language_code, tax_number, lead_source, consent, currency, notes;
  std::optional<std::int64_t> payment_terms;
  bool display_name_custom = false;
  bool incomplete = false;
  bool archived = false;
  std::string line_1, postal_code, country_name, country_code;
};

// Never refuses a contact: an overlong text is cut, and an unusable code, birthday or payment term
// is dropped, so one bad value does not keep the rest from being written. It reads no database.
CleanContact clean(const SnapshotEntry& entry, const std::string& today) {
  const SyncContact& c = entry.contact;
  CleanContact out;
  out.first_name = trim_to_length(c.first_name, 80);
  out.last_name = trim_to_length(c.last_name, 80);
  // The outer trim removes the joining space when one of the names is missing: an empty first name
  // and "Berg" give "Berg", and two empty names give empty text, which lets the fallbacks below go
  // on.
  const std::string full_name(text::trim_white_space(out.first_name + " " + out.last_name));
  std::string display(text::trim_white_space(c.display_name));
  // The first non-empty one of display name, full name, e-mail and phone is taken, then a fixed
  // text, so the display name is never empty.
  if (display.empty()) display = full_name;
  if (display.empty()) display = std::string(text::trim_white_space(c.email));
  if (display.empty()) display = std::string(text::trim_white_space(c.phone));
  if (display.empty()) display = "Unnamed contact";
  // The limit applies to fallbacks as well: two names of 80 characters with a space between make
  // 161, so the last character is dropped.
  out.display_name = trim_to_length(display, 160);
  using customers::CustomerType;
  // Compared exactly: any type other than "company", an empty one included, makes an individual.
  out.customer_type = fields::enum_text(c.contact_type == "company" ? CustomerType::Company : CustomerType::Individual);
  out.company_name = trim_to_length(c.company, 160);
  out.email = trim_to_length(c.email, 320);
  out.phone = trim_to_length(c.phone, 40);
  out.job_title = trim_to_length(c.job_title, 120);
  out.birthday = normalize_birthday(c.birthday, today);
  out.language = trim_to_length(c.language, 80);
  // letter_code upper-cases, so the result is lowered again: " DE " gives "de", while the
  // three-letter "deu" gives empty text.
  out.language_code = ascii_lower(letter_code(c.language_code, 2));
  out.tax_number = trim_to_length(c.tax_number, 100);
  out.lead_source = trim_to_length(c.lead_source, 120);
  out.consent = normalize_consent_status(c.consent);
  out.currency = letter_code(c.currency_code, 3);  // empty: keep the customer's (or take the company's)
  // 0 and 3650 are both accepted. Anything outside leaves the term unset, which means 30 days for
  // a new customer and the stored term for an existing one.
  if (c.payment_terms_days && *c.payment_terms_days >= 0 && *c.payment_terms_days <= 3650)
    out.payment_terms = c.payment_terms_days;
  out.notes = trim_to_length(c.notes, 10000);
  // Decided on the cleaned names, so names of nothing but white space count as missing. A contact
  // with only a company name is therefore incomplete even when the sender did not mark it so.
  out.incomplete = c.is_incomplete || (out.first_name.empty() && out.last_name.empty());
  out.archived = entry.state == SnapshotEntryState::archived;
  out.display_name_custom = c.display_name_custom;
  out.line_1 = trim_to_length(c.address, 240);
  out.postal_code = trim_to_length(c.postal_code, 32);
  out.country_name = trim_to_length(c.country_name, 100);
  out.country_code = letter_code(c.country_code, 2);
  return out;
}

// system_clock counts from the Unix epoch in UTC, so rounding down to days gives the UTC date. The
// format is the one normalize_birthday compares against.
std::string today_utc() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day ymd{today};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return out;
}

// Written on the caller's connection inside the contact's savepoint, so the audit row stays or
// goes together with the change it records.
Status insert_contact_sync_audit(db::Connection& conn, std::string_view company_id, std::string_view customer_id,
                                 const SnapshotEntry& entry, std::string_view state) {
  json::OJson metadata = json::OJson::object();
  metadata["sourceApp"] = entry.source_app;
  metadata["state"] = std::string(state);
  metadata["syncId"] = entry.sync_id;
  std::string text;
  try {
    // The replace handler puts U+FFFD in place of invalid UTF-8 from the sender. The default
    // handler would throw, and one bad byte in source_app or sync_id would then fail the whole
    // contact.
    text = metadata.dump(-1, ' ', false, json::OJson::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    return fail(AppError::internal());
  }
  TRY(db::execute(conn,
                  "INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, metadata_json, "
                  "created_at) VALUES (?, ?, 'customer', ?, 'synchronized', "
                  "'Contact synchronized from a companion application', ?, CURRENT_TIMESTAMP)",
                  crypto::uuid_v7(), company_id, customer_id, text));
  return {};
}

// Replaces the customer's whole set of variable values: one the contact no longer carries is gone
// afterwards. The definitions are shared by the company's customers, so they are created or
// updated here but not removed.
Status write_variables(db::Connection& conn, std::string_view company_id, const std::string& customer_id,
                       const SyncContact& contact) {
  // Must come before the loop, which would otherwise add to the old values. Only values of this
  // company's definitions are cleared.
  TRY(db::execute(conn,
                  "DELETE FROM contact_variable_values WHERE customer_id = ? AND variable_id IN "
                  "(SELECT id FROM contact_variable_definitions WHERE company_id = ?)",
                  customer_id, company_id));
  for (const auto& [received_key, variable] : contact.variables) {
    // Different received keys can come out the same: "Shoe Size" and "shoe-size" both give
    // "shoe_size". They then share one definition and one value, and the later in the iteration
    // wins.
    const std::string key = normalize_variable_key(received_key);
    // A key without a single ASCII letter or digit has no normalized form, so its variable is
    // skipped without failing the contact.
    if (key.empty()) continue;
    std::string label = trim_to_length(variable.label, 120);
    if (label.empty()) label = trim_to_length(key, 120);
    const std::string type = normalize_variable_type(variable.variable_type);
    std::string options;
    try {
      options = json::OJson(variable.options).dump(-1, ' ', false, json::OJson::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
      return fail(AppError::internal());
    }
    // Deleted definitions are not found, so a key whose definition was deleted gets a new
    // definition with a new id.
    auto definition = TRY(db::query_value<std::string>(
        conn, "SELECT id FROM contact_variable_definitions WHERE company_id = ? AND variable_key = ? AND deleted_at IS NULL",
        company_id, key));
    if (definition) {
      // Runs for every contact that carries the variable, changed or not: the revision rises each
      // time, an archived definition becomes active again, and the label, type and options of the
      // last contact applied stand.
      TRY(db::execute(conn,
                      "UPDATE contact_variable_definitions SET label = ?, variable_type = ?, options_json = ?, "
                      "is_archived = 0, revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
                      label, type, options, *definition));
    } else {
      definition = crypto::uuid_v7();
      TRY(db::execute(conn,
                      "INSERT INTO contact_variable_definitions (id, company_id, label, variable_key, variable_type, "
                      "options_json, is_archived, revision, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, 1, "
                      "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                      *definition, company_id, label, key, type, options));
    }
    // The old values are already gone, so the conflict branch serves the case of two received keys
    // that share one definition.
    TRY(db::execute(conn,
                    "INSERT INTO contact_variable_values (customer_id, variable_id, value_json, updated_at) "
                    "VALUES (?, ?, ?, CURRENT_TIMESTAMP) ON CONFLICT (customer_id, variable_id) DO UPDATE SET "
                    "value_json = excluded.value_json, updated_at = CURRENT_TIMESTAMP",
                    customer_id, *definition, variable.value));
  }
  return {};
}

// A savepoint of the caller's open transaction around one contact: released
// when the contact was written, rolled back to (and released) when writing
// it failed, so a failed contact leaves nothing of itself behind while what
// the transaction wrote before it stands.
class ContactSavepoint {
 public:
  // Needs an open transaction on the connection: outside one, SQLite's SAVEPOINT would start a
  // transaction itself, and the release would commit it.
  static Result<ContactSavepoint> begin(db::Connection& conn) {
    TRY(conn.exec_script("SAVEPOINT contact_apply"));
    return ContactSavepoint(conn);
  }
  // The moved-from object is left with no connection, so its destructor does nothing. Without
  // that, passing the savepoint out of begin() would roll it back before the contact was written.
  ContactSavepoint(ContactSavepoint&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  ContactSavepoint& operator=(ContactSavepoint&&) = delete;
  ~ContactSavepoint() {
    // Some errors make SQLite roll back the whole transaction, and the savepoint goes with it;
    // autocommit() then shows that there is nothing left to undo. RELEASE follows because ROLLBACK
    // TO leaves the savepoint itself open.
    if (conn_ && !conn_->autocommit()) (void)conn_->exec_script("ROLLBACK TO contact_apply; RELEASE contact_apply");
  }
  Status release() {
    // When the release fails, conn_ is still set, so the destructor rolls the contact back.
    TRY(conn_->exec_script("RELEASE contact_apply"));
    conn_ = nullptr;
    return {};
  }

 private:
  explicit ContactSavepoint(db::Connection& conn) : conn_(&conn) {}
  // Null once the savepoint was released or moved away; otherwise the destructor still has to undo
  // it.
  db::Connection* conn_;
};

// The mapped customer when it is one of the company's (deleted ones too),
// else the empty text.
Result<std::string> mapped_customer(db::Connection& conn, std::string_view company_id,
                                    const std::optional<std::string>& mapped_customer_id) {
  if (!mapped_customer_id) return std::string();
  // A mapping to another company's customer counts as no mapping, and the search by e-mail and
  // phone goes on. Deleted customers are accepted so that a contact received again brings back its
  // old customer instead of making a second one.
  if (TRY(db::query_value<std::string>(conn, "SELECT id FROM customers WHERE id = ? AND company_id = ?",
                                       *mapped_customer_id, company_id)))
    return *mapped_customer_id;
  return std::string();
}

// A received deletion: the customer soft-deleted, or archived when it has
// business history (its documents keep a customer to show), with its audit
// row when a row changed.
Status write_deleted(db::Connection& conn, CustomerMatcher& matcher, std::string_view company_id,
                     const std::string& customer_id, const SnapshotEntry& winner) {
  // Asked before the update, since it chooses the statement, the state in the audit row and
  // whether the matcher is told.
  const bool history = TRY(customers::has_business_history(conn, customer_id));
  // With history, an already archived or deleted customer is left alone, so a repeated deletion
  // changes no row. Without history, a repeat raises the revision again, while COALESCE keeps the
  // first deletion time. An id freshly made for an unmatched contact finds no row in either case.
  const auto changed = TRY(db::execute(
      conn,
      history ? "UPDATE customers SET is_archived = 1, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
                "WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND is_archived = 0"
              : "UPDATE customers SET deleted_at = COALESCE(deleted_at, CURRENT_TIMESTAMP), is_archived = 0, "
                "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ?",
      customer_id, company_id));
  // No changed row means no audit row, as for a deletion received for a contact that never had a
  // customer here.
  if (changed > 0) TRY(insert_contact_sync_audit(conn, company_id, customer_id, winner, history ? "archived" : "deleted"));
  // Clears the e-mail and phone the matcher holds for the customer. An archived customer is still
  // a customer, so its entry is left as it was.
  if (!history) matcher.put(customer_id, {}, {}, {}, false);
  return {};
}

// A received contact that is not deleted, as it is to be written: its
// cleaned values, its customer (new or existing) and what becomes of the
// customer's billing address.
struct PlannedContact {
  // Only the list version sets this; a contact applied alone keeps 0.
  std::size_t position = 0;  // in the list being applied
  // Points into the caller's entries, which must outlive the plan: write_planned reads the
  // variables and the audit data through it.
  const SnapshotEntry* winner = nullptr;
  CleanContact clean;
  std::string customer_id;
  bool exists = false;
  enum class Address { remove, update, insert } address = Address::insert;
  std::string address_id;  // the one updated, or the new one's
};

// Only reads, so plans can be gathered and written later. What it finds must still hold at that
// time: no unwritten plan may exist for the same customer, or both could decide to insert the
// customer or its address.
Result<PlannedContact> plan_contact(db::Connection& conn, std::string_view company_id, const SnapshotEntry& winner,
                                    std::string customer_id, const std::string& today) {
  PlannedContact planned;
  planned.winner = &winner;
  planned.clean = clean(winner, today);
  // Deleted customers count as existing. They take the update, which clears deleted_at; an insert
  // would collide with the id of the row already there.
  planned.exists = TRY(db::query_value<bool>(
                           conn, "SELECT EXISTS(SELECT 1 FROM customers WHERE id = ? AND company_id = ?)",
                           customer_id, company_id))
                       .value_or(false);
  const CleanContact& c = planned.clean;
  // The country code is not looked at: a contact with only a code counts as having no address, and
  // the customer's billing addresses are removed.
  if (c.line_1.empty() && c.postal_code.empty() && c.country_name.empty()) {
    planned.address = PlannedContact::Address::remove;
  } else if (const auto address =
                 planned.exists ? TRY(db::query_value<std::string>(
                                      conn,
                                      "SELECT id FROM customer_addresses WHERE customer_id = ? AND address_type = "
                                      "'billing' AND deleted_at IS NULL ORDER BY is_primary DESC, created_at LIMIT 1",
                                      customer_id))
                                : std::nullopt) {
    // Of several live billing addresses, the primary one is updated, or the oldest when none is
    // primary. The others stay as they are.
    planned.address = PlannedContact::Address::update;
    planned.address_id = *address;
  } else {
    planned.address = PlannedContact::Address::insert;
    planned.address_id = crypto::uuid_v7();
  }
  // Moved only here because the queries above still read it.
  planned.customer_id = std::move(customer_id);
  return planned;
}

// The customer columns of a planned contact, as the statements below read
// them from a JSON list.
struct CustomerColumns {
  // write_planned fills this by position, and nearly all members are text, so swapping two of them
  // compiles and writes values to the wrong columns. The statements read camel-case keys
  // ('customerType' for customer_type); a key that is not in the JSON reads as NULL instead of
  // failing.
  std::string id, customer_type, first_name, last_name, display_name, company_name, email, phone, job_title,
      birthday, language, language_code, tax_number, lead_source, consent, currency, notes;
  // When unset, ->> gives NULL and COALESCE takes over: 30 in the insert, the stored term in the
  // update.
  std::optional<std::int64_t> payment_terms;
  bool display_name_custom = false;
  bool incomplete = false;
  bool archived = false;
  using C = CustomerColumns;
  static constexpr auto fields = std::make_tuple(
      fields::field("id", &C::id), fields::field("customer_type", &C::customer_type),
      fields::field("first_name", &C::first_name), fields::field("last_name", &C::last_name),
      fields::field("display_name", &C::display_name), fields::field("company_name", &C::company_name),
      fields::field("email", &C::email), fields::field("phone", &C::phone), fields::field("job_title", &C::job_title),
      fields::field("birthday", &C::birthday), fields::field("language", &C::language),
      fields::field("language_code", &C::language_code), fields::field("tax_number", &C::tax_number),
      fields::field("lead_source", &C::lead_source), fields::field("consent", &C::consent),
      fields::field("currency", &C::currency), fields::field("notes", &C::notes),
      fields::field("payment_terms", &C::payment_terms),
      fields::field("display_name_custom", &C::display_name_custom), fields::field("incomplete", &C::incomplete),
      fields::field("archived", &C::archived));
};

// Also filled by position. customer_id is read only by the insert, since the update finds its row
// by the address id.
struct AddressColumns {
  std::string id, customer_id, line, postal_code, country_name, country_code;
  using A = AddressColumns;
  static constexpr auto fields =
      std::make_tuple(fields::field("id", &A::id), fields::field("customer_id", &A::customer_id),
                      fields::field("line", &A::line), fields::field("postal_code", &A::postal_code),
                      fields::field("country_name", &A::country_name), fields::field("country_code", &A::country_code));
};

// Each statement writes the rows of a whole list (a JSON text, in list
// order), so the customers' full-text index, which flushes what it holds
// at the end of every writing statement, is written once per list rather
// than once per contact.
constexpr std::string_view customers_insert_sql =
    "INSERT INTO customers (id, company_id, customer_type, first_name, last_name, display_name, display_name_custom, "
    "company_name, email, phone, job_title, birthday, preferred_language, language_code, tax_number, lead_source, "
    "consent_status, currency_code, payment_terms_days, notes, is_incomplete, is_archived, revision, created_at, "
    "updated_at) SELECT r.value ->> 'id', c.id, r.value ->> 'customerType', r.value ->> 'firstName', "
    "r.value ->> 'lastName', r.value ->> 'displayName', r.value ->> 'displayNameCustom', r.value ->> 'companyName', "
    "NULLIF(r.value ->> 'email', ''), NULLIF(r.value ->> 'phone', ''), NULLIF(r.value ->> 'jobTitle', ''), "
    "NULLIF(r.value ->> 'birthday', ''), NULLIF(r.value ->> 'language', ''), NULLIF(r.value ->> 'languageCode', ''), "
    "NULLIF(r.value ->> 'taxNumber', ''), NULLIF(r.value ->> 'leadSource', ''), r.value ->> 'consent', "
    "COALESCE(NULLIF(r.value ->> 'currency', ''), c.currency_code), COALESCE(r.value ->> 'paymentTerms', 30), "
    "r.value ->> 'notes', r.value ->> 'incomplete', r.value ->> 'archived', 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP "
    "FROM json_each(?1) r JOIN companies c ON c.id = ?2 ORDER BY r.key";
// Each customer may be in the list once: with two matching rows, SQLite's UPDATE FROM uses just
// one of them, and which one is not defined. Empty texts clear their optional columns, but a
// missing currency or payment term keeps the stored one. Setting deleted_at to NULL brings a
// deleted customer back.
constexpr std::string_view customers_update_sql =
    "UPDATE customers SET customer_type = r.value ->> 'customerType', first_name = r.value ->> 'firstName', "
    "last_name = r.value ->> 'lastName', display_name = r.value ->> 'displayName', "
    "display_name_custom = r.value ->> 'displayNameCustom', company_name = r.value ->> 'companyName', "
    "email = NULLIF(r.value ->> 'email', ''), phone = NULLIF(r.value ->> 'phone', ''), "
    "job_title = NULLIF(r.value ->> 'jobTitle', ''), birthday = NULLIF(r.value ->> 'birthday', ''), "
    "preferred_language = NULLIF(r.value ->> 'language', ''), language_code = NULLIF(r.value ->> 'languageCode', ''), "
    "tax_number = NULLIF(r.value ->> 'taxNumber', ''), lead_source = NULLIF(r.value ->> 'leadSource', ''), "
    "consent_status = r.value ->> 'consent', "
    "currency_code = COALESCE(NULLIF(r.value ->> 'currency', ''), customers.currency_code), "
    "payment_terms_days = COALESCE(r.value ->> 'paymentTerms', customers.payment_terms_days), "
    "notes = NULLIF(r.value ->> 'notes', ''), is_incomplete = r.value ->> 'incomplete', "
    "is_archived = r.value ->> 'archived', deleted_at = NULL, revision = customers.revision + 1, "
    "updated_at = CURRENT_TIMESTAMP FROM json_each(?1) r WHERE customers.id = r.value ->> 'id' AND "
    "customers.company_id = ?2";
// This list holds plain ids, not objects, hence `value` without a key. It takes away every live
// billing address of those customers, not just the primary one.
constexpr std::string_view addresses_remove_sql =
    "UPDATE customer_addresses SET deleted_at = CURRENT_TIMESTAMP, updated_at = CURRENT_TIMESTAMP WHERE customer_id IN "
    "(SELECT value FROM json_each(?1)) AND address_type = 'billing' AND deleted_at IS NULL";
// Leaves is_primary and the address type alone, as the address being updated was picked by
// plan_contact from the customer's own billing addresses.
constexpr std::string_view addresses_update_sql =
    "UPDATE customer_addresses SET line_1 = r.value ->> 'line', postal_code = NULLIF(r.value ->> 'postalCode', ''), "
    "country_name = NULLIF(r.value ->> 'countryName', ''), country_code = NULLIF(r.value ->> 'countryCode', ''), "
    "updated_at = CURRENT_TIMESTAMP FROM json_each(?1) r WHERE customer_addresses.id = r.value ->> 'id'";
// The new address can be primary because plan_contact chooses an insert only when it found no live
// billing address.
constexpr std::string_view addresses_insert_sql =
    "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, postal_code, country_name, country_code, "
    "is_primary, created_at, updated_at) SELECT r.value ->> 'id', r.value ->> 'customerId', 'billing', "
    "r.value ->> 'line', NULLIF(r.value ->> 'postalCode', ''), NULLIF(r.value ->> 'countryName', ''), "
    "NULLIF(r.value ->> 'countryCode', ''), 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM json_each(?1) r "
    "ORDER BY r.key";

template <class T>
Result<std::string> json_list(const std::vector<T>& rows) {
  // An exception from writing the JSON becomes an ordinary failure here, so it takes the same path
  // as a database error and the caller's savepoint undoes the contact.
  try {
    return json::write_text(rows);
  } catch (const std::exception&) {
    return fail(AppError::internal());
  }
}

// The planned contacts written, none two of one customer: the customers
// created and updated, their billing addresses, then each contact's
// variables and audit row in list order, and the matcher told of every
// customer as it now stands. A failure leaves part of it written (callers
// hold a savepoint).
Status write_planned(db::Connection& conn, CustomerMatcher& matcher, std::string_view company_id,
                     std::span<const PlannedContact> planned) {
  std::vector<CustomerColumns> created, updated;
  std::vector<std::string> removed;
  std::vector<AddressColumns> changed_addresses, new_addresses;
  std::vector<std::string> ids;
  // Sorts each contact into one customer list and one address list. Two contacts, one new with an
  // address and one existing without, give one row each in created, new_addresses, updated and
  // removed.
  for (const PlannedContact& p : planned) {
    const CleanContact& c = p.clean;
    (p.exists ? updated : created)
        .push_back(CustomerColumns{p.customer_id, c.customer_type, c.first_name, c.last_name, c.display_name,
                                   c.company_name, c.email, c.phone, c.job_title, c.birthday, c.language,
                                   c.language_code, c.tax_number, c.lead_source, c.consent, c.currency, c.notes,
                                   c.payment_terms, c.display_name_custom, c.incomplete, c.archived});
    if (p.address == PlannedContact::Address::remove) {
      removed.push_back(p.customer_id);
    } else {
      (p.address == PlannedContact::Address::update ? changed_addresses : new_addresses)
          .push_back(AddressColumns{p.address_id, p.customer_id, c.line_1, c.postal_code, c.country_name,
                                    c.country_code});
    }
    ids.push_back(p.customer_id);
  }
  // Customers go first because the addresses, variable values and audit rows written after them
  // refer to customers by id. Empty lists are skipped, so a single contact runs one customer
  // statement and one address statement.
  if (!created.empty()) TRY(db::execute(conn, customers_insert_sql, TRY(json_list(created)), company_id));
  if (!updated.empty()) TRY(db::execute(conn, customers_update_sql, TRY(json_list(updated)), company_id));
  if (!removed.empty()) TRY(db::execute(conn, addresses_remove_sql, TRY(json_list(removed))));
  if (!changed_addresses.empty()) TRY(db::execute(conn, addresses_update_sql, TRY(json_list(changed_addresses))));
  if (!new_addresses.empty()) TRY(db::execute(conn, addresses_insert_sql, TRY(json_list(new_addresses))));
  // One by one, as a variable definition created for one contact must be found by the next contact
  // with the same key. A newly created customer is audited as "updated" too.
  for (const PlannedContact& p : planned) {
    TRY(write_variables(conn, company_id, p.customer_id, p.winner->contact));
    TRY(insert_contact_sync_audit(conn, company_id, p.customer_id, *p.winner, p.clean.archived ? "archived" : "updated"));
  }
  // The time was set by CURRENT_TIMESTAMP inside the statements, so it is read back for the
  // matcher rather than taken from a clock here.
  std::unordered_map<std::string, std::string> updated_at;
  {
    auto rows = TRY(db::run_query(conn, "SELECT id, updated_at FROM customers WHERE id IN (SELECT value FROM json_each(?))",
                                  TRY(json_list(ids))));
    while (TRY(rows.step()))
      updated_at.insert_or_assign(std::string(rows.column_text(0)), std::string(rows.column_text(1)));
  }
  // Last, once every statement has succeeded: the matcher is not part of the savepoint, so what it
  // was told would outlive a rollback. It gets the cleaned e-mail and phone, the values that were
  // stored.
  for (const PlannedContact& p : planned) {
    const auto found = updated_at.find(p.customer_id);
    matcher.put(p.customer_id, p.clean.email, p.clean.phone, found == updated_at.end() ? "" : found->second, true);
  }
  return {};
}

}  // namespace

// Accepts a few spellings without regard to case or outer blanks: " Opted_In " gives OptIn.
// Anything else, "opted out" with a space included, is Unknown, so consent is never assumed from
// text that is not recognised.
std::string normalize_consent_status(std::string_view consent) {
  const std::string value = ascii_lower(std::string(text::trim_white_space(consent)));
  using customers::ConsentStatus;
  ConsentStatus status = ConsentStatus::Unknown;
  if (value == "opt_in" || value == "opted_in" || value == "consented") status = ConsentStatus::OptIn;
  if (value == "opt_out" || value == "opted_out" || value == "unsubscribed") status = ConsentStatus::OptOut;
  return std::string(fields::enum_text(status));
}

// An unrecognised type is kept as Text, so a sender with newer types does not make the contact
// fail.
std::string normalize_variable_type(std::string_view type) {
  const auto known = fields::enum_from_text<customers::VariableType>(type);
  return std::string(fields::enum_text(known.value_or(customers::VariableType::Text)));
}

// Lower-cases ASCII letters and digits and turns each run of other characters into one underscore:
// "Shoe Size (EU)" gives "shoe_size_eu". Accented letters separate as well, so "Größe" gives
// "gr_e".
std::string normalize_variable_key(std::string_view key) {
  std::string out;
  bool pending_separator = false;
  const std::string_view trimmed = text::trim_white_space(key);
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::size_t length = text::decode_at(trimmed, pos).length;
    // For a multi-byte character this is just its first byte; the length check below keeps it from
    // being taken as a letter.
    const char c = trimmed[pos];
    pos += length;
    if (length != 1 || !(ascii_letter(c) || ascii_digit(c))) {
      pending_separator = true;
      continue;
    }
    // Written only when another letter or digit follows and something came before it, so a key
    // neither starts with an underscore nor gets one from trailing characters.
    if (pending_separator && !out.empty()) out.push_back('_');
    pending_separator = false;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  // The text is pure ASCII by now, so cutting at 64 bytes splits no character. Longer keys that
  // agree in their first 64 characters become the same key.
  if (out.size() > 64) out.resize(64);
  return out;
}

Result<std::string> apply_incoming_contact(db::Connection& conn, CustomerMatcher& matcher, std::string_view company_id,
                                           const SnapshotEntry& winner,
                                           const std::optional<std::string>& mapped_customer_id,
                                           const std::string& today) {
  // Every early return below passes through this object's destructor, which undoes whatever the
  // contact had written.
  auto savepoint = TRY(ContactSavepoint::begin(conn));
  // The order matters: a known mapping wins even when the e-mail or phone now fits another
  // customer, then comes the match, and only then a new id.
  std::string customer_id = TRY(mapped_customer(conn, company_id, mapped_customer_id));
  if (customer_id.empty()) customer_id = matcher.find(winner.contact.email, winner.contact.phone);
  // Made for a deletion as well. It matches no row there, so nothing is deleted, and the caller
  // still gets an id as the answer.
  if (customer_id.empty()) customer_id = crypto::uuid_v7();
  if (winner.state == SnapshotEntryState::deleted) {
    TRY(write_deleted(conn, matcher, company_id, customer_id, winner));
  } else {
    PlannedContact planned = TRY(plan_contact(conn, company_id, winner, std::move(customer_id), today));
    TRY(write_planned(conn, matcher, company_id, std::span(&planned, 1)));
    // The id was moved into the plan, so it is taken back to be answered.
    customer_id = std::move(planned.customer_id);
  }
  TRY(savepoint.release());
  return customer_id;
}

Result<std::vector<std::string>> apply_incoming_contact_list(db::Connection& conn, CustomerMatcher& matcher,
                                                             std::string_view company_id,
                                                             std::span<const IncomingContact> contacts,
                                                             const std::string& today) {
  // Sized up front because ids arrive out of order: a deletion sets its own at once, while planned
  // contacts get theirs when their batch is written.
  std::vector<std::string> customer_ids(contacts.size());
  // Opened by the first contact after a commit, so an empty list never starts a transaction.
  std::optional<db::Transaction> transaction;
  std::vector<PlannedContact> batch;
  // The customers, e-mails and phones of contacts planned but not yet written. The matcher does
  // not know of them yet, so each new contact is checked against these sets; they are cleared
  // together with the batch.
  std::unordered_set<std::string> batch_customers;
  std::unordered_set<std::string> batch_emails;
  std::unordered_set<std::string> batch_phones;
  // Counts the contacts handled since the last commit, including deletions and those still waiting
  // in the batch.
  std::size_t since_commit = 0;

  // The planned contacts written at once; when that fails, nothing of them
  // stays and they are written again one by one, so that the ones before
  // the failing contact stand and its own failure is answered.
  const auto flush = [&]() -> Status {
    if (batch.empty()) return {};
    // Emptying the batch before writing means a flush called again after a failure has nothing to
    // do and cannot write the same contacts twice.
    std::vector<PlannedContact> pending = std::move(batch);  // taken whatever happens
    batch.clear();
    batch_customers.clear();
    batch_emails.clear();
    batch_phones.clear();
    TRY(conn.exec_script("SAVEPOINT contact_batch"));
    if (write_planned(conn, matcher, company_id, pending)) {
      TRY(conn.exec_script("RELEASE contact_batch"));
      // Ids are handed out only after the release, so a batch that was rolled back leaves none
      // behind.
      for (PlannedContact& planned : pending) customer_ids[planned.position] = std::move(planned.customer_id);
      return {};
    }
    TRY(conn.exec_script("ROLLBACK TO contact_batch; RELEASE contact_batch"));
    for (const PlannedContact& planned : pending) {
      // Starts again from the received contact instead of the plan: the customer is looked up and
      // planned anew, so an unmatched contact gets a different new id than the one planned for it.
      const IncomingContact& incoming = contacts[planned.position];
      customer_ids[planned.position] = TRY(apply_incoming_contact(conn, matcher, company_id, *incoming.winner,
                                                                  incoming.mapped_customer_id, today));
    }
    return {};
  };
  const auto commit = [&]() -> Status {
    // The waiting contacts must be in the transaction before it ends. If writing them fails, the
    // transaction stays open, and the code after the loop or in it commits what was kept.
    TRY(flush());
    if (!transaction) return {};
    TRY(transaction->commit());
    // Ended before waiting writers are let in, as they cannot write while this connection holds
    // the write transaction.
    transaction.reset();
    since_commit = 0;
    db::let_waiting_writers_in();
    return {};
  };
  const auto apply_one = [&](std::size_t position) -> Status {
    const SnapshotEntry& winner = *contacts[position].winner;
    // Begun before the lookups, so what they find cannot be changed by another writer before this
    // contact is written.
    if (!transaction) transaction.emplace(TRY(db::Transaction::begin(conn)));
    std::string customer_id = TRY(mapped_customer(conn, company_id, contacts[position].mapped_customer_id));
    // The customer a contact finds by its e-mail or phone may be one that a
    // planned contact writes: those are written first.
    if (customer_id.empty() && matcher.names_any(winner.contact.email, winner.contact.phone, batch_customers,
                                                 batch_emails, batch_phones))
      TRY(flush());
    if (customer_id.empty()) customer_id = matcher.find(winner.contact.email, winner.contact.phone);
    if (customer_id.empty()) customer_id = crypto::uuid_v7();
    // Planning reads the tables, so an earlier contact of the same customer must be in them: with
    // customers A, B, A, the third contact has the first two written and then starts a new batch.
    // A deletion is written at once, so the contacts before it go first to keep list order.
    if (batch_customers.contains(customer_id) || winner.state == SnapshotEntryState::deleted) TRY(flush());
    if (winner.state == SnapshotEntryState::deleted) {
      auto savepoint = TRY(ContactSavepoint::begin(conn));
      TRY(write_deleted(conn, matcher, company_id, customer_id, winner));
      TRY(savepoint.release());
      customer_ids[position] = std::move(customer_id);
    } else {
      PlannedContact planned = TRY(plan_contact(conn, company_id, winner, std::move(customer_id), today));
      planned.position = position;
      // Noted before the plan is moved into the batch. The e-mail and phone come from the cleaned
      // values, since those are what gets written.
      batch_customers.insert(planned.customer_id);
      // Empty keys are left out; otherwise two contacts without an e-mail would seem to depend on
      // each other.
      if (std::string key = email_key(planned.clean.email); !key.empty()) batch_emails.insert(std::move(key));
      if (std::string key = phone_digits(planned.clean.phone); !key.empty()) batch_phones.insert(std::move(key));
      batch.push_back(std::move(planned));
    }
    // With 2500 contacts this commits after 1024 and 2048, and the last 452 are committed after
    // the loop.
    if (++since_commit == contacts_per_commit) TRY(commit());
    return {};
  };

  for (std::size_t position = 0; position < contacts.size(); ++position) {
    if (auto applied = apply_one(position); !applied) {
      // The contacts planned before this one are written before its failure
      // is answered (a failure of theirs comes first).
      Status earlier = flush();
      // Committed in spite of the failure, so the contacts before the failing one stand. The
      // outcome is ignored because a failure is already being answered.
      if (transaction) (void)transaction->commit();
      // When the failure came from a flush inside apply_one, the batch was already empty, the
      // second flush succeeded, and that first failure is the one answered.
      return fail(earlier ? applied.error() : earlier.error());
    }
  }
  // Writes and commits what is left below a full 1024. If a contact in that last batch fails, the
  // ones before it are still committed.
  if (auto committed = commit(); !committed) {
    if (transaction) (void)transaction->commit();
    return fail(committed.error());
  }
  return customer_ids;
}

// The environment's function is optional; without one the UTC date is used.
std::string today_for(const PassEnvironment& environment) {
  return environment.today ? environment.today() : today_utc();
}

Result<std::string> apply_incoming_contacts(db::Pool& pool, std::string_view company_id, const SnapshotEntry& winner,
                                            const std::optional<std::string>& mapped_customer_id,
                                            const PassEnvironment& environment) {
  // Declared before the matcher and the transaction so that it is destroyed after them: the
  // transaction still needs the connection when it ends.
  auto conn = TRY(pool.acquire());
  auto matcher = TRY(CustomerMatcher::load(*conn, company_id));
  auto tx = TRY(db::Transaction::begin(*conn));
  // A failure returns before the commit below, so nothing of the contact is committed.
  std::string customer_id =
      TRY(apply_incoming_contact(*conn, matcher, company_id, winner, mapped_customer_id, today_for(environment)));
  TRY(tx.commit());
  return customer_id;
}

}  // namespace tallowen::contact_sync
