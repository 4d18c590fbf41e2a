// The customer field rules: one table per rule, then the whole set in its
// order.

#include "domain/customers/customer_fields.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tallowen::customers {
namespace {

using namespace std::chrono;
using Opt = std::optional<std::string>;

// The rules take today's date as an argument, so a fixed day keeps the birthday cases at the
// boundary whenever the tests run.
const year_month_day today{year{2024}, month{6}, day{15}};

// Repeats a unit n times, so with "é" the result has n characters but 2n bytes, and the length
// limits can be shown to count characters.
std::string repeated(std::size_t n, std::string_view unit = "a") {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// Either the value or "field: message".
template <class T>
std::string outcome(const Result<T>& r, auto show) {
  // The error is read only on failure and the value only on success. The caller's show function
  // turns the value into text, so one string column can hold both kinds of expectation.
  if (!r) return r.error().field() + ": " + r.error().message;
  return show(*r);
}
// The "=" keeps a present but empty value apart from an absent one.
std::string show_opt(const Opt& o) { return o ? "=" + *o : "absent"; }

// Without the custom flag the typed display name is ignored and the two names are joined, with a
// space only if both are there. Two full names give 80 + 1 + 80 = 161 characters, over the limit
// of 160; with the flag set, the same names pass because only the typed name is measured. Blank
// names fail even when a display name is typed. An over-long last name is reported under
// firstName, but a control character in it under lastName.
TEST(CustomerNames, BuildTheDisplayNameOrTakeTheTypedOne) {
  struct Case {
    std::string first, last, display;
    bool custom;
    std::string expected;  // first|last|display, or field: message
  } cases[] = {
      {"  Alpha ", "", "ignored", false, "Alpha||Alpha"},
      {" Alpha", "Beta ", "", false, "Alpha|Beta|Alpha Beta"},
      {"", "Beta", "", false, "|Beta|Beta"},
      {" ", "\t", "Shown", true, "firstName: Enter a first name or last name."},
      {repeated(81), "", "", false, "firstName: First and last names must be 80 characters or fewer."},
      {"A", repeated(81), "", false, "firstName: First and last names must be 80 characters or fewer."},
      {repeated(80), repeated(80), "", false, "firstName: The combined contact name must be 160 characters or fewer."},
      {repeated(80), repeated(80), repeated(160, "b"), true, repeated(80) + "|" + repeated(80) + "|" + repeated(160, "b")},
      {"A", "B", " ", true, "displayName: This field is required."},
      {"A", "B", repeated(161), true, "displayName: Use 160 characters or fewer."},
      {"A", "B", "  Chosen Name ", true, "A|B|Chosen Name"},
      {repeated(80, "é"), "", "", false, repeated(80, "é") + "||" + repeated(80, "é")},
      {std::string("Al\0pha", 6), "", "", false, "firstName: Remove control characters from this field."},
      {"Alpha", "Be\tta", "", false, "lastName: Remove control characters from this field."},
      {"A", "B", "Chosen\x1BName", true, "displayName: Remove control characters from this field."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + "/" + c.last);
    // Trimming comes before the search for control characters: a last name of a single tab counts
    // as blank, while "Be\tta" is refused. The row with a NUL gives its length explicitly, or the
    // string would end at "Al" and pass as a valid name.
    auto r = validate_customer_names(c.first, c.last, c.display, c.custom);
    EXPECT_EQ(outcome(r, [](const CustomerNames& n) { return n.first_name + "|" + n.last_name + "|" + n.display_name; }),
              c.expected);
  }
}

TEST(CustomerEmail, IsCheckedLooselyAndLowerCased) {
  struct Case {
    Opt in;
    std::string expected;
  } cases[] = {
      {std::nullopt, "absent"},
      {"   ", "absent"},
      {" Ann.Lee@Example.COM ", "=ann.lee@example.com"},
      {"a@b@c.d", "=a@b@c.d"},
      {"@example.com", "email: Enter a valid email address."},
      {"ann@example", "email: Enter a valid email address."},
      {"ann@.example.com", "email: Enter a valid email address."},
      {"ann@example.com.", "email: Enter a valid email address."},
      {"ann.example.com", "email: Enter a valid email address."},
      {"Ä@Ü.de", "=Ä@Ü.de"},
      {repeated(250) + "@b.c", "=" + repeated(250) + "@b.c"},
      {repeated(251) + "@b.c", "email: Use 254 characters or fewer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.value_or("<absent>"));
    EXPECT_EQ(outcome(validate_customer_email(c.in), show_opt), c.expected);
  }
}

// Spaces, hyphens and parentheses are dropped; dots and slashes are not, and make the number
// invalid. What remains must be a plus, a first digit other than 0, and 7 to 15 ASCII digits in
// all. Control characters and length are checked on the typed text: 3 + 38 + 9 = 50 characters
// pass although only 12 remain, and one more space is refused.
TEST(CustomerPhone, KeepsPlusAndSevenToFifteenDigits) {
  const std::string message = "phone: Use an international phone number such as +60123456789.";
  struct Case {
    Opt in;
    std::string expected;
  } cases[] = {
      {std::nullopt, "absent"},
      {"+60 (12) 345-6789", "=+60123456789"},
      {" +60 12-345 6789 ", "=+60123456789"},
      {"+1234567", "=+1234567"},
      {"+" + repeated(15, "9"), "=+" + repeated(15, "9")},
      {"+" + repeated(16, "9"), message},
      {"+123456", message},
      {"0123456789", message},
      {"+0123456789", message},
      {"+60.123.456", message},
      {"+60/123456789", message},
      {"+60\t123456789", "phone: Remove control characters from this field."},
      {"+６０123456789", message},
      {"+60" + repeated(38, " ") + "123456789", "=+60123456789"},
      {"+60" + repeated(39, " ") + "123456789", "phone: Use 50 characters or fewer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.value_or("<absent>"));
    EXPECT_EQ(outcome(validate_customer_phone(c.in), show_opt), c.expected);
  }
}

// Both parts are given or neither is, and a blank name counts as missing. Whichever half is
// missing, the error goes to the name field. The code's length is checked before its form, so
// "MYS" is too long while "M" and "M1" are told to use two letters. The code is returned in upper
// case.
TEST(CustomerNameAndCode, ComeTogetherFromTheSuggestionList) {
  struct Case {
    Opt name, code;
    std::string expected;
  } cases[] = {
      {std::nullopt, std::nullopt, "absent/absent"},
      {" Malaysia ", "my", "=Malaysia/=MY"},
      {"Malaysia", std::nullopt, "countryName: Choose an item from the suggestion list."},
      {std::nullopt, "MY", "countryName: Choose an item from the suggestion list."},
      {" ", "MY", "countryName: Choose an item from the suggestion list."},
      {"Malaysia", "M1", "countryCode: Use a two-letter code."},
      {"Malaysia", "M", "countryCode: Use a two-letter code."},
      {"Malaysia", "MYS", "countryCode: Use 2 characters or fewer."},
      {repeated(121), "MY", "countryName: Use 120 characters or fewer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.value_or("<absent>") + "/" + c.code.value_or("<absent>"));
    auto r = validate_name_and_code("countryName", "countryCode", c.name, c.code);
    EXPECT_EQ(outcome(r, [](const NameAndCode& p) { return show_opt(p.name) + "/" + show_opt(p.code); }),
              c.expected);
  }
}

// A year without a sign has at most four digits, so "12024" is refused and "+12345" is read. Month
// and day take up to two characters and may be padded with a space, as in "- 1". The whole text
// must be used, which rules out a time or a trailing space. Days are checked against the real
// month: 2000 is a leap year because 400 divides it, 1900 is not. A year too large for its number
// type is refused, not wrapped.
TEST(CalendarDates, AreReadAsTypedPeopleAndProgramsWriteThem) {
  struct Case {
    std::string text;
    std::optional<CalendarDate> expected;
  } cases[] = {
      {"2024-02-29", CalendarDate{2024, 2, 29}},
      {"2024-1-5", CalendarDate{2024, 1, 5}},
      {"1-01-01", CalendarDate{1, 1, 1}},
      {"2024- 1- 5", CalendarDate{2024, 1, 5}},
      {"+12345-06-07", CalendarDate{12345, 6, 7}},
      {"-44-03-15", CalendarDate{-44, 3, 15}},
      {"2000-02-29", CalendarDate{2000, 2, 29}},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"2024/01/05", std::nullopt},
      {"2024-01-05T10:00", std::nullopt},
      {"2024-01-05 ", std::nullopt},
      {"12024-01-01", std::nullopt},
      {"2024-001-01", std::nullopt},
      {"2024 -01-01", std::nullopt},
      {"-2024", std::nullopt},
      {"", std::nullopt},
      {"+99999999999999999999-01-01", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_calendar_date(c.text), c.expected);
  }
}

// The trimmed text is returned as typed, so "2024-6-15" is not padded with zeros. Today itself is
// accepted; the next day is in the future. The limit of 10 characters comes before the date is
// read, so "2001-02-03x" gets the length message, and a signed five-digit year such as
// "+12345-06-07", with 12 characters, can't get through here.
TEST(CustomerBirthday, IsAPastDateKeptAsTyped) {
  struct Case {
    Opt in;
    std::string expected;
  } cases[] = {
      {std::nullopt, "absent"},
      {" 2001-02-03 ", "=2001-02-03"},
      {"2024-6-15", "=2024-6-15"},
      {"2024-06-16", "birthday: Birthday cannot be in the future."},
      {"2023-02-30", "birthday: Use a valid birthday."},
      {"2001-02-03x", "birthday: Use 10 characters or fewer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.value_or("<absent>"));
    EXPECT_EQ(outcome(validate_birthday(c.in, today), show_opt), c.expected);
  }
}

// Type and consent are trimmed but compared with their case. An empty consent gets the message
// that lists the choices, whereas an empty type is called required. An over-long type is refused
// for its length before it is compared. Payment terms include both ends, 0 and 3650.
TEST(CustomerChoices, TypeConsentTermsAndCodes) {
  EXPECT_EQ(*validate_customer_type(" company "), CustomerType::Company);
  EXPECT_EQ(validate_customer_type("Company").error().message, "Choose company or individual.");
  EXPECT_EQ(validate_customer_type(" ").error().message, "This field is required.");
  EXPECT_EQ(validate_customer_type(repeated(21)).error().message, "Use 20 characters or fewer.");
  EXPECT_EQ(*validate_consent_status(" opt_out "), ConsentStatus::OptOut);
  EXPECT_EQ(validate_consent_status("Opt_in").error().field(), "consentStatus");
  EXPECT_EQ(validate_consent_status("").error().message, "Choose Unknown, Opt-in, or Opt-out.");
  EXPECT_TRUE(validate_payment_terms_days(0));
  EXPECT_TRUE(validate_payment_terms_days(3650));
  EXPECT_EQ(validate_payment_terms_days(-1).error().message, "Payment terms must be between 0 and 3650 days.");
  EXPECT_FALSE(validate_payment_terms_days(3651));
  EXPECT_EQ(lowercase_code(std::string("EN")), "en");
  EXPECT_EQ(lowercase_code(std::nullopt), std::nullopt);
}

TEST(BulkCustomerIds, AreOneToAHundredDistinctTrimmedIds) {
  // Ids are trimmed before they are compared, so " a " repeats "a", and the order of first
  // appearance is kept.
  EXPECT_EQ(*validate_bulk_customer_ids({"a", " a ", "b"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(validate_bulk_customer_ids({}).error(),
            AppError::validation("customerIds", "Choose between 1 and 100 contacts."));
  // The count is taken before repeats are removed: 101 copies of one id are too many, while 100
  // copies pass and shrink to a single id.
  EXPECT_FALSE(validate_bulk_customer_ids(std::vector<std::string>(101, "a")));
  EXPECT_EQ(validate_bulk_customer_ids(std::vector<std::string>(100, "a"))->size(), 1u);
  // One blank id refuses the whole list; it is not skipped.
  EXPECT_EQ(validate_bulk_customer_ids({"a", " "}).error(), AppError::validation("customerIds", "This field is required."));
  EXPECT_EQ(validate_bulk_customer_ids({repeated(65)}).error().message, "Use 64 characters or fewer.");
}

// The smallest input that passes every rule, with the optional fields left unset. Tests start from
// it and change only what they are about, so a refusal can come from nothing else. A new required
// field needs a valid value here, or the tests below fail for the wrong reason.
CustomerFieldsInput valid_input() {
  CustomerFieldsInput in;
  in.customer_type = "company";
  in.first_name = "Ann";
  in.last_name = "Lee";
  in.consent_status = "unknown";
  in.currency_code = "myr";
  in.payment_terms_days = 30;
  return in;
}

TEST(CustomerFieldRules, NormaliseEveryField) {
  CustomerFieldsInput in = valid_input();
  in.email = "ANN@EXAMPLE.COM";
  in.phone = "+60 12-345 6789";
  // The address keeps its inner line break and loses only the outer spaces. A company name with a
  // line break is refused in the next test.
  in.address = " 1 Jalan Ampang\n50450 Kuala Lumpur ";
  // A blank optional field becomes absent, not an empty string.
  in.postal_code = " ";
  in.country_name = "Malaysia";
  in.country_code = "my";
  in.preferred_language = "English";
  in.language_code = "EN";
  in.notes = " note ";
  auto r = normalize_customer_fields(in, today);
  // ASSERT and not EXPECT, because the lines below dereference r, which holds no value after a
  // failure.
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->display_name, "Ann Lee");
  EXPECT_EQ(r->currency_code, "MYR");
  EXPECT_EQ(r->email, "ann@example.com");
  EXPECT_EQ(r->phone, "+60123456789");
  EXPECT_EQ(r->address, "1 Jalan Ampang\n50450 Kuala Lumpur");  // several lines
  EXPECT_EQ(r->postal_code, std::nullopt);
  EXPECT_EQ(r->country_code, "MY");
  // Language codes end up in lower case and country codes in upper case, whatever the input had.
  EXPECT_EQ(r->language_code, "en");
  EXPECT_EQ(r->notes, "note");
}

// Rows named "before" break two rules at once and expect only the earlier one, which fixes the
// order of the checks; the first failure ends the run. The other rows break a single rule. "MYRR"
// is refused for its length and "MY" for its form, so length is looked at first. Moving a check
// changes which message a user sees.
TEST(CustomerFieldRules, RefuseInTheirOrder) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas capture nothing. The NUL rows pass a
    // length to std::string, which keeps the NUL in the text; even at the end of the address it is
    // refused and not trimmed away.
    void (*change)(CustomerFieldsInput&);
    std::string expected;
  } cases[] = {
      {"names before type", [](CustomerFieldsInput& i) { i.first_name = i.last_name = ""; i.customer_type = "x"; },
       "firstName: Enter a first name or last name."},
      {"type before currency", [](CustomerFieldsInput& i) { i.customer_type = "x"; i.currency_code = "x"; },
       "customerType: Choose company or individual."},
      {"currency length", [](CustomerFieldsInput& i) { i.currency_code = "MYRR"; },
       "currencyCode: Use 3 characters or fewer."},
      {"currency letters", [](CustomerFieldsInput& i) { i.currency_code = "MY"; },
       "currencyCode: Use a three-letter ISO currency code."},
      {"terms before email", [](CustomerFieldsInput& i) { i.payment_terms_days = 3651; i.email = "x"; },
       "paymentTermsDays: Payment terms must be between 0 and 3650 days."},
      {"email before phone", [](CustomerFieldsInput& i) { i.email = "x"; i.phone = "x"; },
       "email: Enter a valid email address."},
      {"address", [](CustomerFieldsInput& i) { i.address = repeated(1001); }, "address: Use 1000 characters or fewer."},
      {"postal code", [](CustomerFieldsInput& i) { i.postal_code = repeated(31); },
       "postalCode: Use 30 characters or fewer."},
      {"company", [](CustomerFieldsInput& i) { i.company = repeated(161); }, "company: Use 160 characters or fewer."},
      {"job title", [](CustomerFieldsInput& i) { i.job_title = repeated(121); }, "jobTitle: Use 120 characters or fewer."},
      {"language pair", [](CustomerFieldsInput& i) { i.language_code = "en"; },
       "preferredLanguage: Choose an item from the suggestion list."},
      {"tax number", [](CustomerFieldsInput& i) { i.tax_number = repeated(81); }, "taxNumber: Use 80 characters or fewer."},
      {"lead source", [](CustomerFieldsInput& i) { i.lead_source = repeated(121); },
       "leadSource: Use 120 characters or fewer."},
      {"consent before notes", [](CustomerFieldsInput& i) { i.consent_status = "yes"; i.notes = repeated(4001); },
       "consentStatus: Choose Unknown, Opt-in, or Opt-out."},
      {"notes", [](CustomerFieldsInput& i) { i.notes = repeated(4001); }, "notes: Use 4000 characters or fewer."},
      {"company with a line break", [](CustomerFieldsInput& i) { i.company = "Acme\nTrading"; },
       "company: Remove control characters from this field."},
      {"address with NUL", [](CustomerFieldsInput& i) { i.address = std::string("1 Jalan\0", 8); },
       "address: Remove control characters from this field."},
      {"notes with NUL", [](CustomerFieldsInput& i) { i.notes = std::string("a\0b", 3); },
       "notes: Remove control characters from this field."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a fresh input, or the fault of one row would stay in the next and hide
    // the fault meant there.
    CustomerFieldsInput in = valid_input();
    c.change(in);
    auto r = normalize_customer_fields(in, today);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().field() + ": " + r.error().message, c.expected);
  }
}

}  // namespace
}  // namespace tallowen::customers
