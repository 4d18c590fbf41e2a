#pragma once
// The field rules of a customer (contact): the checks and normalisations that
// every writer of customers applies before it stores one, whether the contact
// editor, a document draft naming a new customer, the CSV import or the
// contact exchange. One place decides what a stored customer looks like:
// trimmed texts, lower-cased e-mail addresses, phone numbers as "+" and 7 to
// 15 digits, upper-case currency and country codes, lower-case language
// codes, the display name built from the name parts.
//
// Each rule answers the normalised value or AppError::Validation naming the
// input key at fault with one fixed sentence. `normalize_customer_fields`
// applies them all in their fixed order and answers the first refusal. Texts
// are UTF-8; trimming removes Unicode White_Space at both ends and limits
// count Unicode scalar values of the trimmed text. Pure and thread-safe: the
// caller passes today's date for the birthday rule.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"

namespace tallowen::customers {

// What a contact is, as stored and answered.
enum class CustomerType { Company, Individual };

// Whether a contact agreed to be sent marketing, as stored and answered.
enum class ConsentStatus { Unknown, OptIn, OptOut };

}  // namespace tallowen::customers

template <>
struct tallowen::fields::EnumTexts<tallowen::customers::CustomerType> {
  static constexpr std::array<std::pair<std::string_view, tallowen::customers::CustomerType>, 2> values = {
      {{"company", tallowen::customers::CustomerType::Company},
       {"individual", tallowen::customers::CustomerType::Individual}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::customers::ConsentStatus> {
  static constexpr std::array<std::pair<std::string_view, tallowen::customers::ConsentStatus>, 3> values = {
      {{"unknown", tallowen::customers::ConsentStatus::Unknown},
       {"opt_in", tallowen::customers::ConsentStatus::OptIn},
       {"opt_out", tallowen::customers::ConsentStatus::OptOut}}};
};

namespace tallowen::customers {

// --- sentences ---------------------------------------------------------------

inline constexpr std::string_view names_required_message = "Enter a first name or last name.";
inline constexpr std::string_view name_part_length_message = "First and last names must be 80 characters or fewer.";
inline constexpr std::string_view combined_name_length_message =
    "The combined contact name must be 160 characters or fewer.";
inline constexpr std::string_view customer_type_message = "Choose company or individual.";
inline constexpr std::string_view payment_terms_message = "Payment terms must be between 0 and 3650 days.";
inline constexpr std::string_view email_message = "Enter a valid email address.";
inline constexpr std::string_view phone_message = "Use an international phone number such as +60123456789.";
inline constexpr std::string_view suggestion_list_message = "Choose an item from the suggestion list.";
inline constexpr std::string_view two_letter_code_message = "Use a two-letter code.";
inline constexpr std::string_view birthday_message = "Use a valid birthday.";
inline constexpr std::string_view future_birthday_message = "Birthday cannot be in the future.";
inline constexpr std::string_view consent_status_message = "Choose Unknown, Opt-in, or Opt-out.";
inline constexpr std::string_view bulk_ids_message = "Choose between 1 and 100 contacts.";

// --- the rules of the texts ------------------------------------------------------

// The kinds and limits of a customer's texts, declared beside its fields
// below (and so carried to the page). E-mail, phone, address, tax number,
// currency code and notes take the shared rules
// (domain/shared_field_rules.hpp).
inline constexpr fields::FieldRule customer_type_rule = fields::single_line(20);
// Each name part; either may be blank, so the parts' rules are applied
// together with the display name's by validate_customer_names.
inline constexpr fields::FieldRule name_part_rule = fields::single_line(80);
inline constexpr fields::FieldRule display_name_rule = fields::single_line(160);
// The joint rule of the names: the parts joined by one space become the
// display name, and so fit its rule.
inline constexpr fields::FieldRule combined_name_rule = display_name_rule;
inline constexpr fields::FieldRule postal_code_rule = fields::single_line(30);
// A country or language chosen from the suggestion list, and its code.
inline constexpr fields::FieldRule suggestion_name_rule = fields::single_line(120);
inline constexpr fields::FieldRule suggestion_code_rule = fields::single_line(2);
inline constexpr fields::FieldRule contact_company_rule = fields::single_line(160);
inline constexpr fields::FieldRule job_title_rule = fields::single_line(120);
inline constexpr fields::FieldRule birthday_rule = fields::single_line(10);
inline constexpr fields::FieldRule lead_source_rule = fields::single_line(120);

// --- the whole set -------------------------------------------------------------

// A customer's editable fields, its type held as `Type` and its consent as
// `Consent`: as a writer received them, every one a text and absent optional
// texts as std::nullopt (CustomerFieldsInput), or as they are stored
// (CustomerFields, below).
template <class Type, class Consent>
struct CustomerFieldSet {
  Type customer_type{};
  std::string first_name;
  std::string last_name;
  std::string display_name;  // used only when display_name_custom is set
  bool display_name_custom = false;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> postal_code;
  std::optional<std::string> country_name;
  std::optional<std::string> country_code;
  std::optional<std::string> company;
  std::optional<std::string> job_title;
  std::optional<std::string> birthday;
  std::optional<std::string> preferred_language;
  std::optional<std::string> language_code;
  std::optional<std::string> tax_number;
  std::optional<std::string> lead_source;
  Consent consent_status{};
  std::string currency_code;
  std::int64_t payment_terms_days = 0;
  std::optional<std::string> notes;

  // The fields as the contact's records name them, in the order they share:
  // the kind, names and contact details up to the lead source, then the
  // consent, currency, terms and notes (whose order each record chooses).
  using F = CustomerFieldSet;
  // The type's rule checks it as it is received; a stored type is one of its
  // enumeration's texts. The type and the consent name their enumerations,
  // as received texts and as stored values alike.
  static constexpr fields::FieldRule type_rule =
      std::is_same_v<Type, std::string> ? customer_type_rule : fields::FieldRule{};
  // The names' rules are applied together by validate_customer_names.
  static constexpr auto contact_fields = std::make_tuple(
      fields::field("customer_type", &F::customer_type).as(type_rule).template texts_of<CustomerType>(),
      fields::field("first_name", &F::first_name).as(name_part_rule).checked_apart(),
      fields::field("last_name", &F::last_name).as(name_part_rule).checked_apart(),
      fields::field("display_name", &F::display_name).as(display_name_rule).checked_apart(),
      fields::field("display_name_custom", &F::display_name_custom),
      fields::field("email", &F::email).as(fields::email_rule), fields::field("phone", &F::phone).as(fields::phone_rule),
      fields::field("address", &F::address).as(fields::address_rule),
      fields::field("postal_code", &F::postal_code).as(postal_code_rule),
      fields::field("country_name", &F::country_name).as(suggestion_name_rule),
      fields::field("country_code", &F::country_code).as(suggestion_code_rule),
      fields::field("company", &F::company).as(contact_company_rule),
      fields::field("job_title", &F::job_title).as(job_title_rule),
      fields::field("birthday", &F::birthday).as(birthday_rule),
      fields::field("preferred_language", &F::preferred_language).as(suggestion_name_rule),
      fields::field("language_code", &F::language_code).as(suggestion_code_rule),
      fields::field("tax_number", &F::tax_number).as(fields::tax_number_rule),
      fields::field("lead_source", &F::lead_source).as(lead_source_rule));
  static constexpr auto consent_field =
      fields::field("consent_status", &F::consent_status).template texts_of<ConsentStatus>();
  static constexpr auto currency_field = fields::field("currency_code", &F::currency_code).as(fields::currency_code_rule);
  static constexpr auto terms_field = fields::field("payment_terms_days", &F::payment_terms_days);
  static constexpr auto notes_field = fields::field("notes", &F::notes).as(fields::notes_rule);
};

using CustomerFieldsInput = CustomerFieldSet<std::string, std::string>;

// The same fields as they are stored: every text trimmed, blank optional
// texts absent, codes in their stored case, the display name decided, the
// type and consent as their enumerations.
using CustomerFields = CustomerFieldSet<CustomerType, ConsentStatus>;

// The rules in their order, each field whole (the rule declared beside it,
// then what it must mean, as the single rules below read them) before the
// next: the names, type, currency code, payment terms, e-mail, phone,
// address, postal code, country, company, job title, birthday, language,
// tax number, lead source, consent and notes. The first refusal ends the
// check.
Result<CustomerFields> normalize_customer_fields(CustomerFieldsInput input, std::chrono::year_month_day today);

// The same rules for a writer that may store an incomplete contact (both name
// parts blank, as the CSV import does): such a contact's display name is the
// one given, checked by display_name_rule on `displayName`; a contact with a
// name part is checked as above.
Result<CustomerFields> normalize_possibly_incomplete_customer_fields(CustomerFieldsInput input,
                                                                     std::chrono::year_month_day today);

// --- the single rules ----------------------------------------------------------

struct CustomerNames {
  std::string first_name;
  std::string last_name;
  std::string display_name;
};

// Trims both parts; refuses both empty and a part longer than
// name_part_rule allows (all on `firstName`, with one sentence for both); a
// part holding a control character is refused on its own key. The display
// name is the typed one (display_name_rule, on `displayName`) when `custom`
// is set, else the non-empty parts joined by one space (combined_name_rule,
// on `firstName`).
Result<CustomerNames> validate_customer_names(std::string_view first_name, std::string_view last_name,
                                              std::string_view display_name, bool custom);

// Exactly "individual" or "company" (nothing trimmed), on `customerType`.
Result<CustomerType> customer_type_choice(std::string_view type);

// Required (limit 20) and then customer_type_choice.
Result<CustomerType> validate_customer_type(std::string_view value);

// 0 to 3650, on `paymentTermsDays`.
Status validate_payment_terms_days(std::int64_t days);

// At most 254 characters; an "@" that is not the first character, followed
// by a part that holds a "." and does not begin with one, and no final ".";
// answered with ASCII letters lower-cased. On `email`.
Result<std::optional<std::string>> validate_customer_email(std::optional<std::string> value);

// At most 50 characters; without spaces, "(", ")" and "-" it must be "+"
// then 7 to 15 ASCII digits not starting with "0"; answered cleaned. On
// `phone`.
Result<std::optional<std::string>> validate_customer_phone(std::optional<std::string> value);

struct NameAndCode {
  std::optional<std::string> name;
  std::optional<std::string> code;  // upper case
};

// A name (limit 120) chosen together with its two-letter code (limit 2):
// both or neither. One alone is refused on the name field, a code that is not
// two ASCII letters on the code field.
Result<NameAndCode> validate_name_and_code(std::string_view name_field, std::string_view code_field,
                                           std::optional<std::string> name, std::optional<std::string> code);

// At most 10 characters, a calendar date as `read_calendar_date` reads it, and
// not after `today`; answered as typed (trimmed). On `birthday`.
Result<std::optional<std::string>> validate_birthday(std::optional<std::string> value,
                                                     std::chrono::year_month_day today);

// Trimmed, exactly "unknown", "opt_in" or "opt_out", on `consentStatus`.
Result<ConsentStatus> validate_consent_status(std::string_view value);

// The text with the ASCII letters A to Z lower-cased.
std::optional<std::string> lowercase_code(std::optional<std::string> value);

// The ids of a bulk command: 1 to 100 entries as sent, each a required text
// of at most 64 characters, repeats after trimming dropped (first
// occurrences kept in order). On `customerIds`.
Result<std::vector<std::string>> validate_bulk_customer_ids(const std::vector<std::string>& ids);

// --- calendar dates ------------------------------------------------------------

struct CalendarDate {
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // Orders dates in the calendar.
  auto operator<=>(const CalendarDate&) const = default;
};

// Reads year-month-day written as the date values of contacts are written: a
// year of one to four digits, or a sign followed by digits; a month and a day
// of one or two digits; ASCII white space allowed before each of the three
// numbers and nowhere else; nothing after the day; the date must exist in the
// proleptic Gregorian calendar. Nothing when the text is not such a date.
std::optional<CalendarDate> read_calendar_date(std::string_view text);

}  // namespace tallowen::customers
