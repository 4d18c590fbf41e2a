// Writing one received contact into the customers of a company.

#include <chrono>
#include <cstdio>

#include "application/contact_sync/apply.hpp"
#include "application/contact_sync/contact_sync.hpp"
#include "application/customers/customers.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::contact_sync {

namespace {

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The first `count` characters of the trimmed text.
std::string trim_to_length(std::string_view value, std::size_t count) {
  const std::string_view trimmed = text::trim_white_space(value);
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < trimmed.size(); ++n) pos += text::decode_at(trimmed, pos).length;
  return std::string(trimmed.substr(0, pos));
}

// Exactly `size` ASCII letters once trimmed, upper-cased; else empty.
std::string letter_code(std::string_view value, std::size_t size) {
  const std::string code = ascii_upper(std::string(text::trim_white_space(value)));
  if (code.size() != size) return {};
  for (char c : code)
    if (!ascii_letter(c)) return {};
  return code;
}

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
  if (std::sscanf(copy.c_str(), "%d%c%u%c%u%n", &y, &dash1, &m, &dash2, &d, &used) != 5 || dash1 != '-' ||
      dash2 != '-' || static_cast<std::size_t>(used) != copy.size())
    return {};
  ymd = std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!ymd.ok() || y < 0 || y > 9999) return {};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", y, m, d);
  if (std::string(out) > today) return {};
  return out;
}

struct CleanContact {
  std::string customer_type, first_name, last_name, display_name, company_name, email, phone, job_title, birthday,
      language, language_code, tax_number, lead_source, consent, currency, notes;
  std::optional<std::int64_t> payment_terms;
  bool display_name_custom = false;
  bool incomplete = false;
  bool archived = false;
  std::string line_1, postal_code, country_name, country_code;
};

CleanContact clean(const SnapshotEntry& entry, const std::string& today) {
  const SyncContact& c = entry.contact;
  CleanContact out;
  out.first_name = trim_to_length(c.first_name, 80);
  out.last_name = trim_to_length(c.last_name, 80);
  const std::string full_name(text::trim_white_space(out.first_name + " " + out.last_name));
  std::string display(text::trim_white_space(c.display_name));
  if (display.empty()) display = full_name;
  if (display.empty()) display = std::string(text::trim_white_space(c.email));
  if (display.empty()) display = std::string(text::trim_white_space(c.phone));
  if (display.empty()) display = "Unnamed contact";
  out.display_name = trim_to_length(display, 160);
  using customers::CustomerType;
  out.customer_type = fields::enum_text(c.contact_type == "company" ? CustomerType::Company : CustomerType::Individual);
  out.company_name = trim_to_length(c.company, 160);
  out.email = trim_to_length(c.email, 320);
  out.phone = trim_to_length(c.phone, 40);
  out.job_title = trim_to_length(c.job_title, 120);
  out.birthday = normalize_birthday(c.birthday, today);
  out.language = trim_to_length(c.language, 80);
  out.language_code = ascii_lower(letter_code(c.language_code, 2));
  out.tax_number = trim_to_length(c.tax_number, 100);
  out.lead_source = trim_to_length(c.lead_source, 120);
  out.consent = normalize_consent_status(c.consent);
  out.currency = letter_code(c.currency_code, 3);  // empty: keep the customer's (or take the company's)
  if (c.payment_terms_days && *c.payment_terms_days >= 0 && *c.payment_terms_days <= 3650)
    out.payment_terms = c.payment_terms_days;
  out.notes = trim_to_length(c.notes, 10000);
  out.incomplete = c.is_incomplete || (out.first_name.empty() && out.last_name.empty());
  out.archived = entry.state == SnapshotEntryState::archived;
  out.display_name_custom = c.display_name_custom;
  out.line_1 = trim_to_length(c.address, 240);
  out.postal_code = trim_to_length(c.postal_code, 32);
  out.country_name = trim_to_length(c.country_name, 100);
  out.country_code = letter_code(c.country_code, 2);
  return out;
}

std::string today_utc() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day ymd{today};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return out;
}

Status insert_contact_sync_audit(db::Connection& conn, std::string_view company_id, std::string_view customer_id,
                                 const SnapshotEntry& entry, std::string_view state) {
  json::OJson metadata = json::OJson::object();
  metadata["sourceApp"] = entry.source_app;
  metadata["state"] = std::string(state);
  metadata["syncId"] = entry.sync_id;
  std::string text;
  try {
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

Status write_variables(db::Connection& conn, std::string_view company_id, const std::string& customer_id,
                       const SyncContact& contact) {
  TRY(db::execute(conn,
                  "DELETE FROM contact_variable_values WHERE customer_id = ? AND variable_id IN "
                  "(SELECT id FROM contact_variable_definitions WHERE company_id = ?)",
                  customer_id, company_id));
  for (const auto& [received_key, variable] : contact.variables) {
    const std::string key = normalize_variable_key(received_key);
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
    auto definition = TRY(db::query_value<std::string>(
        conn, "SELECT id FROM contact_variable_definitions WHERE company_id = ? AND variable_key = ? AND deleted_at IS NULL",
        company_id, key));
    if (definition) {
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
    TRY(db::execute(conn,
                    "INSERT INTO contact_variable_values (customer_id, variable_id, value_json, updated_at) "
                    "VALUES (?, ?, ?, CURRENT_TIMESTAMP) ON CONFLICT (customer_id, variable_id) DO UPDATE SET "
                    "value_json = excluded.value_json, updated_at = CURRENT_TIMESTAMP",
                    customer_id, *definition, variable.value));
  }
  return {};
}

Status write_billing_address(db::Connection& conn, const std::string& customer_id, const CleanContact& c) {
  if (c.line_1.empty() && c.postal_code.empty() && c.country_name.empty()) {
    TRY(db::execute(conn,
                    "UPDATE customer_addresses SET deleted_at = CURRENT_TIMESTAMP, updated_at = CURRENT_TIMESTAMP "
                    "WHERE customer_id = ? AND address_type = 'billing' AND deleted_at IS NULL",
                    customer_id));
    return {};
  }
  const auto address = TRY(db::query_value<std::string>(
      conn,
      "SELECT id FROM customer_addresses WHERE customer_id = ? AND address_type = 'billing' AND deleted_at IS NULL "
      "ORDER BY is_primary DESC, created_at LIMIT 1",
      customer_id));
  if (address) {
    TRY(db::execute(conn,
                    "UPDATE customer_addresses SET line_1 = ?, postal_code = NULLIF(?, ''), country_name = NULLIF(?, ''), "
                    "country_code = NULLIF(?, ''), updated_at = CURRENT_TIMESTAMP WHERE id = ?",
                    c.line_1, c.postal_code, c.country_name, c.country_code, *address));
  } else {
    TRY(db::execute(conn,
                    "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, postal_code, country_name, "
                    "country_code, is_primary, created_at, updated_at) VALUES (?, ?, 'billing', ?, NULLIF(?, ''), "
                    "NULLIF(?, ''), NULLIF(?, ''), 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                    crypto::uuid_v7(), customer_id, c.line_1, c.postal_code, c.country_name, c.country_code));
  }
  return {};
}

}  // namespace

std::string normalize_consent_status(std::string_view consent) {
  const std::string value = ascii_lower(std::string(text::trim_white_space(consent)));
  using customers::ConsentStatus;
  ConsentStatus status = ConsentStatus::Unknown;
  if (value == "opt_in" || value == "opted_in" || value == "consented") status = ConsentStatus::OptIn;
  if (value == "opt_out" || value == "opted_out" || value == "unsubscribed") status = ConsentStatus::OptOut;
  return std::string(fields::enum_text(status));
}

std::string normalize_variable_type(std::string_view type) {
  const auto known = fields::enum_from_text<customers::VariableType>(type);
  return std::string(fields::enum_text(known.value_or(customers::VariableType::Text)));
}

std::string normalize_variable_key(std::string_view key) {
  std::string out;
  bool pending_separator = false;
  const std::string_view trimmed = text::trim_white_space(key);
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::size_t length = text::decode_at(trimmed, pos).length;
    const char c = trimmed[pos];
    pos += length;
    if (length != 1 || !(ascii_letter(c) || ascii_digit(c))) {
      pending_separator = true;
      continue;
    }
    if (pending_separator && !out.empty()) out.push_back('_');
    pending_separator = false;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (out.size() > 64) out.resize(64);
  return out;
}

Result<std::string> apply_incoming_contact(db::Connection& conn, CustomerMatcher& matcher, std::string_view company_id,
                                           const SnapshotEntry& winner,
                                           const std::optional<std::string>& mapped_customer_id,
                                           const std::string& today) {
  auto tx = TRY(db::Transaction::begin(conn));
  std::string customer_id;
  if (mapped_customer_id) {
    if (TRY(db::query_value<std::string>(conn, "SELECT id FROM customers WHERE id = ? AND company_id = ?",
                                         *mapped_customer_id, company_id)))
      customer_id = *mapped_customer_id;
  }
  if (customer_id.empty()) customer_id = matcher.find(winner.contact.email, winner.contact.phone);
  if (customer_id.empty()) customer_id = crypto::uuid_v7();

  if (winner.state == SnapshotEntryState::deleted) {
    // A customer with business history is archived instead: its documents
    // keep a customer to show.
    const bool history = TRY(customers::has_business_history(conn, customer_id));
    const auto changed = TRY(db::execute(
        conn,
        history ? "UPDATE customers SET is_archived = 1, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
                  "WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND is_archived = 0"
                : "UPDATE customers SET deleted_at = COALESCE(deleted_at, CURRENT_TIMESTAMP), is_archived = 0, "
                  "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ?",
        customer_id, company_id));
    if (changed > 0) TRY(insert_contact_sync_audit(conn, company_id, customer_id, winner, history ? "archived" : "deleted"));
    TRY(tx.commit());
    if (!history) matcher.put(customer_id, {}, {}, {}, false);
    return customer_id;
  }

  const CleanContact c = clean(winner, today);
  const bool exists = TRY(db::query_value<bool>(
                              conn, "SELECT EXISTS(SELECT 1 FROM customers WHERE id = ? AND company_id = ?)",
                              customer_id, company_id))
                          .value_or(false);
  if (exists) {
    TRY(db::execute(conn,
                    "UPDATE customers SET customer_type = ?, first_name = ?, last_name = ?, display_name = ?, "
                    "display_name_custom = ?, company_name = ?, email = NULLIF(?, ''), phone = NULLIF(?, ''), "
                    "job_title = NULLIF(?, ''), birthday = NULLIF(?, ''), preferred_language = NULLIF(?, ''), "
                    "language_code = NULLIF(?, ''), tax_number = NULLIF(?, ''), lead_source = NULLIF(?, ''), "
                    "consent_status = ?, currency_code = COALESCE(NULLIF(?, ''), currency_code), "
                    "payment_terms_days = COALESCE(?, payment_terms_days), notes = NULLIF(?, ''), is_incomplete = ?, "
                    "is_archived = ?, deleted_at = NULL, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
                    "WHERE id = ? AND company_id = ?",
                    c.customer_type, c.first_name, c.last_name, c.display_name, c.display_name_custom, c.company_name,
                    c.email, c.phone, c.job_title, c.birthday, c.language, c.language_code, c.tax_number,
                    c.lead_source, c.consent, c.currency, c.payment_terms, c.notes, c.incomplete, c.archived,
                    customer_id, company_id));
  } else {
    // A new customer without a usable currency takes the company's.
    TRY(db::execute(conn,
                    "INSERT INTO customers (id, company_id, customer_type, first_name, last_name, display_name, "
                    "display_name_custom, company_name, email, phone, job_title, birthday, preferred_language, "
                    "language_code, tax_number, lead_source, consent_status, currency_code, payment_terms_days, notes, "
                    "is_incomplete, is_archived, revision, created_at, updated_at) "
                    "SELECT ?, id, ?, ?, ?, ?, ?, ?, NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), "
                    "NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), ?, COALESCE(NULLIF(?, ''), "
                    "currency_code), ?, ?, ?, ?, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM companies WHERE id = ?",
                    customer_id, c.customer_type, c.first_name, c.last_name, c.display_name, c.display_name_custom,
                    c.company_name, c.email, c.phone, c.job_title, c.birthday, c.language, c.language_code,
                    c.tax_number, c.lead_source, c.consent, c.currency, c.payment_terms.value_or(30), c.notes,
                    c.incomplete, c.archived, company_id));
  }
  TRY(write_billing_address(conn, customer_id, c));
  TRY(write_variables(conn, company_id, customer_id, winner.contact));
  TRY(insert_contact_sync_audit(conn, company_id, customer_id, winner, c.archived ? "archived" : "updated"));
  const auto updated_at = TRY(db::query_value<std::string>(conn, "SELECT updated_at FROM customers WHERE id = ?",
                                                           customer_id));
  TRY(tx.commit());
  matcher.put(customer_id, c.email, c.phone, updated_at.value_or(""), true);
  return customer_id;
}

std::string today_for(const PassEnvironment& environment) {
  return environment.today ? environment.today() : today_utc();
}

Result<std::string> apply_incoming_contacts(db::Pool& pool, std::string_view company_id, const SnapshotEntry& winner,
                                            const std::optional<std::string>& mapped_customer_id,
                                            const PassEnvironment& environment) {
  auto conn = TRY(pool.acquire());
  auto matcher = TRY(CustomerMatcher::load(*conn, company_id));
  return apply_incoming_contact(*conn, matcher, company_id, winner, mapped_customer_id, today_for(environment));
}

}  // namespace tallowen::contact_sync
