/*
 * Cleans and checks customer fields, one value at a time or as a whole record. Most texts pass two
 * steps: a field rule trims and limits them, then a form function such as phone_form or pair_form
 * checks the meaning and sets the stored form. The form functions rely on that order and do no
 * trimming of their own. Single-value functions such as validate_customer_phone run both steps on
 * one text, while normalize_fields runs them over a record, moving cleaned texts from the input to
 * the result. The first refusal ends either path.
 */
#include "domain/customers/customer_fields.hpp"

#include <array>
#include <limits>
#include <unordered_set>

#include "domain/validation/field_rules.hpp"

namespace tallowen::customers {

namespace {

using validation::count_characters;
using validation::trim_white_space;

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

AppError refusal(std::string_view field, std::string_view message) { return AppError::validation(field, message); }

// The value cleaned by its field's rule.
template <class Value>
Result<Value> by_rule(const fields::FieldRule& rule, std::string_view field, Value value) {
  TRY(validation::apply_text_rule(rule, field, value));
  return value;
}

// An e-mail address already cleaned by its rule, lower-cased.
Result<std::optional<std::string>> email_form(std::optional<std::string> email) {
  TRY(validation::check_email_address("email", email));
  // Only the bytes A to Z change. The bytes of a multi-byte UTF-8 character are all 0x80 or
  // higher, so other letters stay whole.
  if (email)
    for (char& c : *email) c = ascii_lower(c);
  return email;
}

// A phone number already cleaned by its rule, in its international form.
Result<std::optional<std::string>> phone_form(std::optional<std::string> phone) {
  if (!phone) return phone;
  std::string cleaned;
  for (char c : *phone)
    if (c != ' ' && c != '(' && c != ')' && c != '-') cleaned.push_back(c);
  // For an empty text this wraps to a huge number, so the empty test has to come first below. "+60
  // 12-345 6789" is cleaned to 12 characters, which gives 11 digits.
  const std::size_t digit_count = cleaned.size() - 1;
  // cleaned[1] is read only after the count has shown at least 7 characters past the first; keep
  // that order.
  bool valid = !cleaned.empty() && cleaned.front() == '+' && digit_count >= 7 && digit_count <= 15 &&
               cleaned[1] != '0';
  for (std::size_t i = 1; valid && i < cleaned.size(); ++i) valid = is_ascii_digit(cleaned[i]);
  if (!valid) return fail(refusal("phone", phone_message));
  return std::optional<std::string>(std::move(cleaned));
}

// A birthday already cleaned by its rule: a calendar date not after today.
Result<std::optional<std::string>> birthday_form(std::optional<std::string> birthday,
                                                 std::chrono::year_month_day today) {
  if (!birthday) return birthday;
  const auto date = read_calendar_date(*birthday);
  if (!date) return fail(refusal("birthday", birthday_message));
  const CalendarDate now{static_cast<int>(today.year()), static_cast<unsigned>(today.month()),
                         static_cast<unsigned>(today.day())};
  // The members compare in the order year, month, day. A birthday equal to today is accepted,
  // tomorrow's is not.
  if (*date > now) return fail(refusal("birthday", future_birthday_message));
  return birthday;
}

// A name and its code already cleaned by their rules: both or neither, the
// code upper-cased.
Result<NameAndCode> pair_form(std::string_view name_field, std::string_view code_field, NameAndCode pair) {
  // One without the other is refused before the code's shape is looked at. Past this line a
  // missing code means a missing name too.
  if (pair.name.has_value() != pair.code.has_value()) return fail(refusal(name_field, suggestion_list_message));
  if (!pair.code) return pair;
  std::string& c = *pair.code;
  // size counts bytes, whereas the rule's limit of 2 counts characters. A single two-byte letter
  // such as "é" has size 2 but fails the letter test.
  if (c.size() != 2 || !is_ascii_letter(c[0]) || !is_ascii_letter(c[1]))
    return fail(refusal(code_field, two_letter_code_message));
  for (char& ch : c) ch = ascii_upper(ch);
  return pair;
}

// Negative years work too, as a remainder of zero does not depend on the sign. 1900 is no leap
// year; 2000 and year 0 are.
bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29u : days[month - 1];
}

}  // namespace

// Walks pos once through the text: the lambdas move it past spaces, digits and hyphens, and the
// month and day ranges are checked only after the whole text has been read. Birthdays and the
// values of date variables both come through here.
std::optional<CalendarDate> read_calendar_date(std::string_view text) {
  std::size_t pos = 0;
  const auto skip_space = [&] {
    while (pos < text.size() && is_ascii_space(text[pos])) ++pos;
  };
  // Reads up to `max_digits` digits (at least one); nothing when none.
  const auto digits = [&](std::size_t max_digits) -> std::optional<std::int64_t> {
    const std::size_t start = pos;
    std::int64_t value = 0;
    while (pos < text.size() && is_ascii_digit(text[pos]) && pos - start < max_digits) {
      // Stops before value * 10 + 9 could overflow. This matters for a signed year, whose number
      // of digits is not limited.
      if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
  };
  const auto hyphen = [&] {
    if (pos >= text.size() || text[pos] != '-') return false;
    ++pos;
    return true;
  };

  skip_space();
  std::optional<std::int64_t> year;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool negative = text[pos] == '-';
    ++pos;
    year = digits(std::numeric_limits<std::size_t>::max());
    // A signed year of any length; one too large to hold is no date.
    if (year && negative) *year = -*year;
  } else {
    // Four digits at most: in "20245-1-1" the hyphen test then meets the 5 and the text is
    // refused.
    year = digits(4);
  }
  if (!year || !hyphen()) return std::nullopt;
  skip_space();
  auto month = digits(2);
  if (!month || !hyphen()) return std::nullopt;
  skip_space();
  auto day = digits(2);
  if (!day || pos != text.size()) return std::nullopt;
  if (*month < 1 || *month > 12) return std::nullopt;
  const auto m = static_cast<unsigned>(*month);
  // The month must be known to be 1 to 12 by now, because days_in_month uses it as a table index.
  // 2023-2-29 fails here, as 29 is over 28.
  if (*day < 1 || *day > days_in_month(*year, m)) return std::nullopt;
  return CalendarDate{*year, m, static_cast<unsigned>(*day)};
}

Result<CustomerNames> validate_customer_names(std::string_view first_name, std::string_view last_name,
                                              std::string_view display_name, bool custom) {
  // Trimming comes before every test, so a blank part counts as empty and the joined name gets no
  // stray spaces.
  CustomerNames names{std::string(trim_white_space(first_name)), std::string(trim_white_space(last_name)), {}};
  if (names.first_name.empty() && names.last_name.empty()) return fail(refusal("firstName", names_required_message));
  if (count_characters(names.first_name) > name_part_rule.max || count_characters(names.last_name) > name_part_rule.max)
    return fail(refusal("firstName", name_part_length_message));
  TRY(validation::check_single_line("firstName", names.first_name));
  TRY(validation::check_single_line("lastName", names.last_name));
  if (custom) {
    // A typed display name is checked by its own rule, and the length of the joined parts is then
    // not tested.
    names.display_name = TRY(by_rule(display_name_rule, "displayName", std::string(display_name)));
    return names;
  }
  names.display_name = names.first_name;
  if (!names.first_name.empty() && !names.last_name.empty()) names.display_name += ' ';
  names.display_name += names.last_name;
  // Two parts that each fit can still be too long together: 80 + 1 + 80 is 161, over the limit of
  // 160.
  if (count_characters(names.display_name) > combined_name_rule.max)
    return fail(refusal("firstName", combined_name_length_message));
  return names;
}

Result<CustomerType> customer_type_choice(std::string_view type) {
  if (const auto choice = fields::enum_from_text<CustomerType>(type)) return *choice;
  return fail(refusal("customerType", customer_type_message));
}

Result<CustomerType> validate_customer_type(std::string_view value) {
  return customer_type_choice(TRY(by_rule(customer_type_rule, "customerType", std::string(value))));
}

Status validate_payment_terms_days(std::int64_t days) {
  if (days < 0 || days > 3650) return fail(refusal("paymentTermsDays", payment_terms_message));
  return {};
}

Result<std::optional<std::string>> validate_customer_email(std::optional<std::string> value) {
  return email_form(TRY(by_rule(fields::email_rule, "email", std::move(value))));
}

Result<std::optional<std::string>> validate_customer_phone(std::optional<std::string> value) {
  return phone_form(TRY(by_rule(fields::phone_rule, "phone", std::move(value))));
}

Result<NameAndCode> validate_name_and_code(std::string_view name_field, std::string_view code_field,
                                           std::optional<std::string> name, std::optional<std::string> code) {
  NameAndCode pair;
  // Both rules run before pair_form compares the two, so that a blank text already counts as
  // absent.
  pair.name = TRY(by_rule(suggestion_name_rule, name_field, std::move(name)));
  pair.code = TRY(by_rule(suggestion_code_rule, code_field, std::move(code)));
  return pair_form(name_field, code_field, std::move(pair));
}

Result<std::optional<std::string>> validate_birthday(std::optional<std::string> value,
                                                     std::chrono::year_month_day today) {
  return birthday_form(TRY(by_rule(birthday_rule, "birthday", std::move(value))), today);
}

Result<ConsentStatus> validate_consent_status(std::string_view value) {
  if (const auto status = fields::enum_from_text<ConsentStatus>(trim_white_space(value))) return *status;
  return fail(refusal("consentStatus", consent_status_message));
}

std::optional<std::string> lowercase_code(std::optional<std::string> value) {
  if (value)
    for (char& c : *value) c = ascii_lower(c);
  return value;
}

Result<std::vector<std::string>> validate_bulk_customer_ids(const std::vector<std::string>& ids) {
  // The size is that of the list as sent, so 101 copies of one id are refused although a single id
  // would remain.
  if (ids.empty() || ids.size() > 100) return fail(refusal("customerIds", bulk_ids_message));
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const auto& entry : ids) {
    std::string id = TRY(validation::required_id("customerIds", entry));
    if (seen.insert(id).second) kept.push_back(std::move(id));
  }
  return kept;
}

namespace {

// The shared body of the two public functions below, which differ only in incomplete_allowed. It
// owns its copy of the record, so the rules may rewrite texts in place and the results can be
// moved out. A move has to come after that field's rule, or an uncleaned text would be stored.
Result<CustomerFields> normalize_fields(CustomerFieldsInput in, std::chrono::year_month_day today,
                                        bool incomplete_allowed) {
  using F = CustomerFieldsInput;
  CustomerFields out;
  CustomerNames names;
  // A single non-blank part sends the record through the full name rules even when incomplete ones
  // are allowed. In this branch both parts are stored empty, and the given display name is used
  // whatever display_name_custom says.
  if (incomplete_allowed && trim_white_space(in.first_name).empty() && trim_white_space(in.last_name).empty())
    names.display_name = TRY(by_rule(display_name_rule, "displayName", std::move(in.display_name)));
  else
    names = TRY(validate_customer_names(in.first_name, in.last_name, in.display_name, in.display_name_custom));
  out.first_name = std::move(names.first_name);
  out.last_name = std::move(names.last_name);
  out.display_name = std::move(names.display_name);
  out.display_name_custom = in.display_name_custom;
  // Each field by the rule declared beside it, then what it must mean, one
  // field whole before the next.
  TRY(validation::apply_rules_in<F::contact_fields, &F::customer_type>(in));
  // The rule has just cleaned in.customer_type in place, which the exact comparison here depends
  // on.
  out.customer_type = TRY(customer_type_choice(in.customer_type));
  TRY(validation::apply_field_rules(in, std::make_tuple(F::currency_field)));
  out.currency_code = TRY(validation::normalize_currency_code(in.currency_code));
  TRY(validate_payment_terms_days(in.payment_terms_days));
  out.payment_terms_days = in.payment_terms_days;
  TRY(validation::apply_rules_in<F::contact_fields, &F::email>(in));
  out.email = TRY(email_form(std::move(in.email)));
  TRY(validation::apply_rules_in<F::contact_fields, &F::phone>(in));
  out.phone = TRY(phone_form(std::move(in.phone)));
  // Address and postal code need no second step, but the country's name and code must both be
  // cleaned before pair_form sees them.
  TRY(validation::apply_rules_in<F::contact_fields, &F::address, &F::postal_code, &F::country_name,
                                 &F::country_code>(in));
  out.address = std::move(in.address);
  out.postal_code = std::move(in.postal_code);
  auto country = TRY(pair_form("countryName", "countryCode", {std::move(in.country_name), std::move(in.country_code)}));
  out.country_name = std::move(country.name);
  out.country_code = std::move(country.code);
  TRY(validation::apply_rules_in<F::contact_fields, &F::company, &F::job_title, &F::birthday>(in));
  out.company = std::move(in.company);
  out.job_title = std::move(in.job_title);
  out.birthday = TRY(birthday_form(std::move(in.birthday), today));
  TRY(validation::apply_rules_in<F::contact_fields, &F::preferred_language, &F::language_code>(in));
  auto language = TRY(pair_form("preferredLanguage", "languageCode",
                                {std::move(in.preferred_language), std::move(in.language_code)}));
  out.preferred_language = std::move(language.name);
  // pair_form has upper-cased the code, so it is lowered again: "EN" and "en" are both stored as
  // "en", while a country "my" is stored as "MY".
  out.language_code = lowercase_code(std::move(language.code));
  TRY(validation::apply_rules_in<F::contact_fields, &F::tax_number, &F::lead_source>(in));
  out.tax_number = std::move(in.tax_number);
  out.lead_source = std::move(in.lead_source);
  // validate_consent_status trims for itself, so no rule is applied first.
  out.consent_status = TRY(validate_consent_status(in.consent_status));
  TRY(validation::apply_field_rules(in, std::make_tuple(F::notes_field)));
  out.notes = std::move(in.notes);
  return out;
}

}  // namespace

Result<CustomerFields> normalize_customer_fields(CustomerFieldsInput in, std::chrono::year_month_day today) {
  return normalize_fields(std::move(in), today, false);
}

Result<CustomerFields> normalize_possibly_incomplete_customer_fields(CustomerFieldsInput in,
                                                                     std::chrono::year_month_day today) {
  // true lets both name parts be blank; the other fields are checked as for a complete contact.
  return normalize_fields(std::move(in), today, true);
}

}  // namespace tallowen::customers
