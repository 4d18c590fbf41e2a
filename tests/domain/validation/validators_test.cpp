/*
 * Checks the functions that trim, judge and convert input texts, dates, amounts and images, with
 * the LIKE escaping and the millisecond clock. Tables set an input beside the whole answer
 * expected, and outcome() flattens a Result into an Outcome so that value, field and message are
 * compared at once. utf8() and repeat() build texts whose byte and character counts differ. Inputs
 * with two faults fix the order of the checks: text is trimmed, tested for presence and length,
 * and then for its content. The escaping is also tried on SQLite's own LIKE.
 */
#include "domain/validation/validators.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::validation {
namespace {

// The UTF-8 form of one code point.
std::string utf8(char32_t c) {
  std::string out;
  // The branches follow the number of bytes needed. The first byte carries the length mark and the
  // top bits; the others carry six bits each under 0x80. The argument must be a valid scalar
  // value, as surrogates and values above U+10FFFF are not turned away.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9: 0xE9 >> 6 is 3, giving C3, and the low six bits are 0x29, giving A9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+3000 gives E3 80 80: the top four bits are 3 and the other twelve are zero.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // U+1F600 gives F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  // With times at 0 the result is empty.
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// White space of three bytes, which a trim that knows just the ASCII blanks would leave in place.
const std::string ideographic_space = utf8(0x3000);
// Three bytes for one character, so a limit counted in bytes would give a different answer.
const std::string chinese_char = "\xE4\xB8\xAD";  // U+4E2D, three bytes

// What a validator answers, for comparing whole outcomes in tables.
struct Outcome {
  std::optional<std::string> value;  // on success (absent: nothing)
  std::string field;                 // on failure
  std::string message;               // on failure
  // Tells a success without a value from a refusal, whatever the texts hold.
  bool ok = true;
  bool operator==(const Outcome&) const = default;
};

// The flag is set together with the matching members, so the unused ones stay empty and the
// defaulted comparison holds.
Outcome ok(std::optional<std::string> value) { return {std::move(value), {}, {}, true}; }
Outcome refused(std::string field, std::string message) { return {{}, std::move(field), std::move(message), false}; }

// GoogleTest prints a failed comparison through this operator. It finds it by the argument's type,
// so it must stay in the namespace of Outcome.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (o.ok) return os << "ok(" << (o.value ? '"' + *o.value + '"' : std::string("absent")) << ")";
  return os << "refused(" << o.field << ", " << o.message << ")";
}

// Serves validators that answer a text and those that answer an optional text: a plain text
// converts to a filled optional in the call to ok().
template <class T>
Outcome outcome(const Result<T>& r) {
  if (!r) {
    // The kind has no place in Outcome, so it is checked here for every refusal that passes
    // through.
    EXPECT_EQ(r.error().kind, AppError::Kind::Validation);
    return refused(r.error().field(), r.error().message);
  }
  return ok(*r);
}

TEST(WhiteSpace, TrimsEveryWhiteSpaceCodePointAndNothingElse) {
  // The whole set of code points with Unicode's White_Space property, 25 in number.
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                       0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                       0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
    // One in front and two behind, so the trim must repeat; the blank between a and b must stay.
    EXPECT_EQ(trim_white_space(utf8(c) + "a b" + utf8(c) + utf8(c)), "a b") << std::hex << static_cast<std::uint32_t>(c);
  }
  // Look-alikes without the property stay: zero-width space, byte-order mark,
  // Mongolian vowel separator, word joiner, and a character whose UTF-8 form
  // shares leading bytes with the ideographic space.
  for (char32_t c : {0x200Bu, 0xFEFFu, 0x180Eu, 0x2060u, 0x3001u, 0x1F600u}) {
    // Starting and ending with the look-alike shows that neither end is trimmed.
    EXPECT_FALSE(is_white_space(c));
    const std::string text = utf8(c) + "a" + utf8(c);
    EXPECT_EQ(trim_white_space(text), text);
  }
  // Broken UTF-8 at either end is not white space and stops the trim.
  EXPECT_EQ(trim_white_space(" \xE3\x80 x \x80 "), "\xE3\x80 x \x80");
  // With nothing but white space, the trim from the front and the trim from the back meet, and the
  // result is empty.
  EXPECT_EQ(trim_white_space(ideographic_space + ideographic_space), "");
}

TEST(CountCharacters, CountsScalarValuesNotBytes) {
  EXPECT_EQ(count_characters(""), 0u);
  EXPECT_EQ(count_characters("abc"), 3u);
  // Ten bytes, 3 + 1 + 4 + 2, but four characters.
  EXPECT_EQ(count_characters(chinese_char + "a" + utf8(0x1F600) + utf8(0xE9)), 4u);
  // A stray byte counts as one character of its own.
  EXPECT_EQ(count_characters("a\x80\xFF"), 3u);
  // The first two bytes of a three-byte character: cut short, they count one each.
  EXPECT_EQ(count_characters("\xE4\xB8"), 2u);
}

TEST(RequiredText, TrimsChecksPresenceAndCountsCharacters) {
  // The limit applies to what is left after trimming: "\tAcme\r\n" has seven characters but passes
  // a limit of 4. A blank text is missing, not too short. The number goes into the sentence as it
  // is, so a limit of 1 still reads "characters".
  const struct {
    std::string value;
    std::size_t maximum;
    Outcome expected;
  } cases[] = {
      {"  Acme Trading  ", 160, ok("Acme Trading")},
      {"\tAcme\r\n", 4, ok("Acme")},  // white space does not count toward the limit
      {"", 64, refused("name", "This field is required.")},
      {" \t \n", 64, refused("name", "This field is required.")},
      {ideographic_space + ideographic_space, 64, refused("name", "This field is required.")},
      {repeat(chinese_char, 64), 64, ok(repeat(chinese_char, 64))},  // 192 bytes pass
      {repeat(chinese_char, 65), 64, refused("name", "Use 64 characters or fewer.")},
      {"abcd", 3, refused("name", "Use 3 characters or fewer.")},
      {"x", 2000000, ok("x")},
      {"ab", 1, refused("name", "Use 1 characters or fewer.")},
      {"a", 0, refused("name", "Use 0 characters or fewer.")},
      {" a  b ", 4, ok("a  b")},  // inner white space is kept and counted
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(required_text("name", c.value, c.maximum)), c.expected) << '"' << c.value << '"';
  }
  // The number is written without separators between its thousands.
  EXPECT_EQ(length_message(2000000), "Use 2000000 characters or fewer.");
}

TEST(OptionalText, BlankIsAbsentAndTheLimitStillApplies) {
  // An absent or blank value ends as absent before the limit is looked at. " notes " is refused at
  // 4 because five characters remain after trimming.
  const struct {
    std::optional<std::string> value;
    std::size_t maximum;
    Outcome expected;
  } cases[] = {
      {std::nullopt, 10, ok(std::nullopt)},
      {"", 10, ok(std::nullopt)},
      {" \t" + ideographic_space, 10, ok(std::nullopt)},
      {"  note ", 10, ok("note")},
      {"note", 4, ok("note")},
      {" notes ", 4, refused("notes", "Use 4 characters or fewer.")},
      {repeat(chinese_char, 5), 5, ok(repeat(chinese_char, 5))},
  };
  for (const auto& c : cases) {
    // Supplies a text for the failure message where the case has no value.
    EXPECT_EQ(outcome(optional_text("notes", c.value, c.maximum)), c.expected) << c.value.value_or("<absent>");
  }
}

TEST(Ids, EveryIdArgumentIsReadTrimmedToAtMost64Characters) {
  // Exactly at the limit; one more letter is refused, while blanks around it are not counted.
  const std::string longest(64, 'a');
  const struct {
    std::optional<std::string> value;
    Outcome required;
    Outcome optional;
  } cases[] = {
      {" c1\t", ok("c1"), ok("c1")},
      {longest, ok(longest), ok(longest)},
      {" " + longest + " ", ok(longest), ok(longest)},
      {longest + "a", refused("companyId", "Use 64 characters or fewer."),
       refused("companyId", "Use 64 characters or fewer.")},
      {"  ", refused("companyId", "This field is required."), ok(std::nullopt)},
      {"c\x01", refused("companyId", "Remove control characters from this field."),
       refused("companyId", "Remove control characters from this field.")},
  };
  for (const auto& c : cases) {
    // All the rows carry a value, so it may be read here; the absent id is checked after the loop.
    SCOPED_TRACE(*c.value);
    EXPECT_EQ(outcome(required_id("companyId", *c.value)), c.required);
    EXPECT_EQ(outcome(optional_id("companyId", c.value)), c.optional);
  }
  EXPECT_EQ(outcome(optional_id("companyId", std::nullopt)), ok(std::nullopt));
  // The rule the records declare for an id is this one.
  EXPECT_EQ(fields::id(), (fields::FieldRule{fields::FieldKind::Id, 64}));
}

TEST(CurrencyCodes, ThreeAsciiLettersUpperCased) {
  const std::string bad = "Use a three-letter ISO currency code.";
  // The two functions part on blank and on overlong input. The normalizing one has a single
  // sentence for any fault; the required one first tests presence and a length of 3. "USDX"
  // therefore fails on length, while "USÉ", three characters in four bytes, gets past the length
  // and fails on its letters.
  const struct {
    std::string value;
    Outcome normalized;  // normalize_currency_code (field currencyCode)
    Outcome required;    // require_currency_code (field currencyCode)
  } cases[] = {
      {" myr ", ok("MYR"), ok("MYR")},
      {"Usd", ok("USD"), ok("USD")},
      {ideographic_space + "eur\t", ok("EUR"), ok("EUR")},
      {"XYZ", ok("XYZ"), ok("XYZ")},  // not looked up in any list
      {"", refused("currencyCode", bad), refused("currencyCode", "This field is required.")},
      {"  ", refused("currencyCode", bad), refused("currencyCode", "This field is required.")},
      {"US", refused("currencyCode", bad), refused("currencyCode", bad)},
      {"US1", refused("currencyCode", bad), refused("currencyCode", bad)},
      {"U-D", refused("currencyCode", bad), refused("currencyCode", bad)},
      {"US\xC3\x89", refused("currencyCode", bad), refused("currencyCode", bad)},  // USÉ
      {"USDX", refused("currencyCode", bad), refused("currencyCode", "Use 3 characters or fewer.")},
      {"U S", refused("currencyCode", bad), refused("currencyCode", bad)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(normalize_currency_code(c.value)), c.normalized) << '"' << c.value << '"';
    EXPECT_EQ(outcome(require_currency_code(c.value)), c.required) << '"' << c.value << '"';
    // The CSV form is the required rule on its column name.
    Outcome csv = c.required;
    // Just the field name differs, so the expectation is derived from the required one and the two
    // cannot drift apart.
    if (!csv.ok) csv.field = "currency_code";
    EXPECT_EQ(outcome(require_csv_currency_code(c.value)), csv) << '"' << c.value << '"';
  }
}

TEST(ParseMinorAmount, AcceptsOnlyNonNegativeWholeNumbers) {
  // An empty inner value. In the table it fills the outer optional, meaning accepted as absent,
  // whereas std::nullopt leaves the outer one empty, meaning refused.
  const std::optional<std::int64_t> absent;
  // A sign may lead the digits once, and minus is accepted for zero alone. Leading zeros do not
  // count toward the range: "0009223372036854775807" still fits, and one more than that number is
  // refused. A lone "-" is refused even in an optional cell, because it is not blank.
  const struct {
    std::string cell;
    bool optional;
    std::optional<std::optional<std::int64_t>> expected;  // outer absent: refused
  } cases[] = {
      {"15", false, 15},
      {"+15", false, 15},
      {"007", false, 7},
      {" 1250\t", false, 1250},
      {"-0", false, 0},
      {"-000", false, 0},
      {"0", false, 0},
      {"9223372036854775807", false, std::numeric_limits<std::int64_t>::max()},
      {"0009223372036854775807", false, std::numeric_limits<std::int64_t>::max()},
      {"", true, absent},
      {ideographic_space, true, absent},
      {"", false, std::nullopt},
      {"  ", false, std::nullopt},
      {"-1", false, std::nullopt},
      {"-9223372036854775808", false, std::nullopt},
      {"9223372036854775808", false, std::nullopt},
      {"99999999999999999999", false, std::nullopt},
      {"12.50", false, std::nullopt},
      {"1,250", false, std::nullopt},
      {"1e3", false, std::nullopt},
      {"+", false, std::nullopt},
      {"-", true, std::nullopt},
      {"++1", false, std::nullopt},
      {"+-1", false, std::nullopt},
      {"1 000", false, std::nullopt},
      {"\xEF\xBC\x91", false, std::nullopt},  // full-width digit one
  };
  for (const auto& c : cases) {
    auto r = parse_minor_amount(c.cell, "amount_minor", c.optional);
    // Looks at the outer optional, so a cell accepted as absent goes to the other branch.
    if (!c.expected) {
      ASSERT_FALSE(r) << '"' << c.cell << '"';
      EXPECT_EQ(r.error(), AppError::validation("amount_minor", "Use a non-negative whole minor-unit amount."));
    } else {
      ASSERT_TRUE(r) << '"' << c.cell << '"';
      // Compares two inner optionals: absent equals absent, and a number equals the same number.
      EXPECT_EQ(*r, *c.expected) << '"' << c.cell << '"';
    }
  }
}

TEST(ValidateIsoDate, ChecksShapeMonthAndDayOfMonth) {
  // The date must be exactly four, two and two digits with hyphens, and it is not trimmed here.
  // Days follow the Gregorian leap rule: 2000 has a 29 February, 1900 has none. Year 0000 is
  // accepted and counts as a leap year.
  const struct {
    const char* value;
    bool valid;
  } cases[] = {
      {"2024-02-29", true},  {"2000-02-29", true},  {"0000-02-29", true},  {"2023-02-28", true},
      {"2025-12-31", true},  {"9999-01-01", true},  {"2025-04-30", true},  {"2025-01-31", true},
      {"2023-02-29", false}, {"1900-02-29", false}, {"2025-04-31", false}, {"2025-13-01", false},
      {"2025-00-10", false}, {"2025-01-00", false}, {"2025-01-32", false}, {"2025-1-01", false},
      {" 2025-01-01", false}, {"2025-01-01 ", false}, {"2025/01/01", false}, {"20250101", false},
      {"2025-01-1a", false}, {"", false},            {"+025-01-01", false}, {"2025-06-31", false},
  };
  for (const auto& c : cases) {
    const Status s = validate_iso_date("issueDate", c.value);
    EXPECT_EQ(s.has_value(), c.valid) << c.value;
    // The error can be read only after a refusal.
    if (!s) {
      EXPECT_EQ(s.error(), AppError::validation("issueDate", "Use a valid ISO date.")) << c.value;
    }
  }
}

TEST(EntryDates, RefuseYearsOutside1900To2999WithOneSentence) {
  const std::string bad_date = "Use a valid ISO date.";
  const std::string bad_year = "Use a date between 1900 and 2999.";
  // Shape, month and day are judged before the year: "20255-13-01" gets the date sentence for its
  // month, "20255-03-14" the year sentence. A year of more than four digits is still read as a
  // year, even with a leading zero, but one of three digits is a malformed date.
  const struct {
    const char* value;
    std::string expected;  // empty: accepted
  } cases[] = {
      {"2000-01-01", ""},           {"2999-12-31", ""},          {"2024-02-29", ""},
      {"1900-01-01", ""},           {"1900-12-31", ""},          {"2999-01-01", ""},
      {"1899-12-31", bad_year},     {"3000-01-01", bad_year},    {"1899-03-14", bad_year},
      {"0055-03-14", bad_year},     {"0000-02-29", bad_year},    {"20255-03-14", bad_year},
      {"020255-03-14", bad_year},   {"2023-02-29", bad_date},    {"1925-02-30", bad_date},
      {"20255-13-01", bad_date},    {"202-03-14", bad_date},     {"2025-3-14", bad_date},
      {" 2025-03-14", bad_date},    {"2025/03/14", bad_date},    {"", bad_date},
  };
  for (const auto& c : cases) {
    const Status s = validate_entry_date("paymentDate", c.value);
    // An empty expected sentence stands for acceptance, so no separate flag is needed.
    EXPECT_EQ(s.has_value(), c.expected.empty()) << c.value;
    if (!s) {
      EXPECT_EQ(s.error(), AppError::validation("paymentDate", c.expected)) << c.value;
    }
  }
}

TEST(EntryDates, RequiredDateIsTrimmedAndALongYearIsAYearNotALength) {
  EXPECT_EQ(required_entry_date("issueDate", " 2026-03-14\t").value(), "2026-03-14");
  // Two texts of 11 characters answer differently. "20255-03-14" is a date with a long year and
  // gets the year sentence; "2025-03-011" is not a date of that form and gets the length sentence.
  const struct {
    const char* value;
    std::string expected;
  } refusals[] = {
      {"  ", "This field is required."},
      {" 20255-03-14 ", "Use a date between 1900 and 2999."},
      {"1899-03-14", "Use a date between 1900 and 2999."},
      {"2025-03-011", "Use 10 characters or fewer."},
      {"2025-02-30", "Use a valid ISO date."},
  };
  for (const auto& c : refusals) {
    const auto r = required_entry_date("issueDate", c.value);
    // Stops here if a date is accepted, because the next line reads the error.
    ASSERT_FALSE(r) << c.value;
    EXPECT_EQ(r.error(), AppError::validation("issueDate", c.expected)) << c.value;
  }
}

// Data URLs of each kind whose bytes begin with the type's signature.
const std::string png_url = "data:image/png;base64,iVBORw0KGgo=";  // the 8-byte PNG signature
const std::string jpeg_url = "data:image/jpeg;base64,/9j/4A==";    // FF D8 FF E0
// Twelve bytes in sixteen base64 characters, so there is no padding. The type is known by the
// first four and the last four bytes; the size between them is zero here and still accepted.
const std::string webp_url = "data:image/webp;base64,UklGRgAAAABXRUJQ";  // RIFF, size, WEBP

TEST(ValidateImageDataUrl, AcceptsPaddedBase64WithTheDeclaredTypesSignature) {
  const std::string bad = "Use a PNG, JPEG, or WebP image.";
  // Scheme and type must match in lower case, the payload must be padded base64 of the standard
  // alphabet, and its first bytes must fit the declared type. "/9j/" is FF D8 FF, which is enough
  // for a JPEG, while "iVBORw0KGg==" holds seven of the eight PNG bytes. The row with a NUL gives
  // its length, 35, because a plain literal would end at the NUL.
  const struct {
    const char* what;
    std::optional<std::string> value;
    Outcome expected;
  } cases[] = {
      {"absent", std::nullopt, ok(std::nullopt)},
      {"blank", " \t ", ok(std::nullopt)},
      {"png", png_url, ok(png_url)},
      {"trimmed", " " + jpeg_url + "\n", ok(jpeg_url)},
      {"jpeg of three bytes", "data:image/jpeg;base64,/9j/", ok("data:image/jpeg;base64,/9j/")},
      {"webp", webp_url, ok(webp_url)},
      {"png with more bytes", "data:image/png;base64,iVBORw0KGgoAAAAA", ok("data:image/png;base64,iVBORw0KGgoAAAAA")},
      {"no payload", "data:image/png;base64,", refused("signatureDataUrl", bad)},
      {"gif", "data:image/gif;base64,R0lGODlh", refused("signatureDataUrl", bad)},
      {"jpg is not a type", "data:image/jpg;base64,/9j/4A==", refused("signatureDataUrl", bad)},
      {"upper-case scheme", "DATA:image/png;base64,iVBORw0KGgo=", refused("signatureDataUrl", bad)},
      {"upper-case type", "data:image/PNG;base64,iVBORw0KGgo=", refused("signatureDataUrl", bad)},
      {"not base64", "data:image/png,rawbytes", refused("signatureDataUrl", bad)},
      {"a web address", "https://example.com/a.png", refused("signatureDataUrl", bad)},
      {"markup", R"~(data:image/png;base64,"><script>alert(1)</script>)~", refused("signatureDataUrl", bad)},
      {"one character", "data:image/png;base64,x", refused("signatureDataUrl", bad)},
      {"unpadded", "data:image/png;base64,iVBORw0KGgo", refused("signatureDataUrl", bad)},
      {"padding inside", "data:image/png;base64,iVBO=w0KGgo=", refused("signatureDataUrl", bad)},
      {"three padding characters", "data:image/png;base64,iVBORw0K====", refused("signatureDataUrl", bad)},
      {"URL-safe alphabet", "data:image/jpeg;base64,_9j_4A==", refused("signatureDataUrl", bad)},
      {"white space inside", "data:image/png;base64,iVBO Rw0KGgo=", refused("signatureDataUrl", bad)},
      {"NUL inside", std::string("data:image/png;base64,iVBO\0Rw0KGgo=", 35), refused("signatureDataUrl", bad)},
      {"png signature cut short", "data:image/png;base64,iVBORw0KGg==", refused("signatureDataUrl", bad)},
      {"jpeg bytes declared as png", "data:image/png;base64,/9j/4A==", refused("signatureDataUrl", bad)},
      {"png bytes declared as webp", "data:image/webp;base64,iVBORw0KGgo=", refused("signatureDataUrl", bad)},
      {"riff without webp", "data:image/webp;base64,UklGRgAAAABBVkkg", refused("signatureDataUrl", bad)},
      {"webp cut short", "data:image/webp;base64,UklG", refused("signatureDataUrl", bad)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(validate_image_data_url("signatureDataUrl", c.value)), c.expected) << c.what;
  }
}

TEST(ValidateImageDataUrl, LimitIsTwoMillionCharacters) {
  // A PNG signature and a zero byte, then zero bytes three at a time: the
  // longest such data URL that fits, 1,999,998 characters.
  const std::string largest = "data:image/png;base64,iVBORw0KGgoA" + repeat("AAAA", 499'991);
  // 22 characters up to the comma, 12 of payload and 4 × 499,991 more make 1,999,998. Another
  // group of four would pass 2,000,000. Checking the size here keeps a slip in the prefix from
  // moving the test off the limit.
  ASSERT_EQ(largest.size(), 1'999'998u);
  EXPECT_EQ(outcome(validate_image_data_url("logo", " " + largest + " ")), ok(largest));
  // The length is checked first, on the trimmed text.
  EXPECT_EQ(outcome(validate_image_data_url("logo", largest + "AAA")),
            refused("logo", "Use 2000000 characters or fewer."));
  // Not a data URL at all, yet the answer is still the length sentence.
  EXPECT_EQ(outcome(validate_image_data_url("logo", std::string(2'000'001, 'x'))),
            refused("logo", "Use 2000000 characters or fewer."));
}

TEST(SingleLineTexts, RefuseControlCharactersAfterTrimming) {
  const std::string sentence = "Remove control characters from this field.";
  // Controls are looked for in the trimmed text, so a tab or line break at the ends is harmless
  // and one inside is refused. NUL is not white space: a text of a lone NUL is not blank and gets
  // the control sentence. The last row has both faults, 66 characters and a NUL, and answers with
  // the length.
  const struct {
    const char* what;
    std::string value;
    Outcome expected;
  } cases[] = {
      {"NUL", std::string("Acme\0Trading", 12), refused("name", sentence)},
      {"NUL alone", std::string(1, '\0'), refused("name", sentence)},
      {"bell", "Acme\aTrading", refused("name", sentence)},
      {"escape", "Acme\x1B[31m", refused("name", sentence)},
      {"tab inside", "Acme\tTrading", refused("name", sentence)},
      {"line feed inside", "Acme\nTrading", refused("name", sentence)},
      {"delete", "Acme\x7F", refused("name", sentence)},
      {"C1 control U+0090", "Acme" + utf8(0x90) + "x", refused("name", sentence)},
      {"next line inside", "Acme" + utf8(0x85) + "Trading", refused("name", sentence)},
      {"white space at the ends is trimmed", "\t\r\nAcme Trading\n" + utf8(0x85), ok("Acme Trading")},
      {"format characters are not controls", "Acme" + utf8(0x200B) + "x", ok("Acme" + utf8(0x200B) + "x")},
      {"the length is checked first", std::string(65, 'a') + '\0', refused("name", "Use 64 characters or fewer.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(required_text("name", c.value, 64)), c.expected) << c.what;
    std::optional<std::string> maybe = c.value;
    // One expectation serves both forms because no row is blank, the one input on which they
    // differ.
    EXPECT_EQ(outcome(optional_text("name", maybe, 64)), c.expected) << c.what;
  }
}

TEST(MultiLineTexts, KeepLineBreaksAndRefuseOnlyNul) {
  const std::string sentence = "Remove control characters from this field.";
  // Tabs, line breaks and form feeds inside the text pass here, although the single-line rule
  // refuses them. Texts holding a NUL are built with their length, 14 here, or they would end
  // before it.
  const struct {
    const char* what;
    std::optional<std::string> value;
    Outcome expected;
  } cases[] = {
      {"lines and tabs", " 1 Jalan Ampang\r\n50450\tKuala Lumpur ", ok("1 Jalan Ampang\r\n50450\tKuala Lumpur")},
      {"form feed kept", "Page\fTwo", ok("Page\fTwo")},
      {"NUL", std::string("1 Jalan\0Ampang", 14), refused("businessAddress", sentence)},
      {"blank", "\n\n", ok(std::nullopt)},
      {"too long", std::string(41, 'a'), refused("businessAddress", "Use 40 characters or fewer.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(optional_multiline_text("businessAddress", c.value, 40)), c.expected) << c.what;
    // The required form answers the same, except that blank is refused.
    const Outcome required = c.expected == ok(std::nullopt) ? refused("businessAddress", "This field is required.")
                                                             : c.expected;
    // Reading the value is allowed because every row in the table has one.
    EXPECT_EQ(outcome(required_multiline_text("businessAddress", *c.value, 40)), required) << c.what;
  }
}

TEST(RichText, RefusesUnsafeElementsInAnyCase) {
  const std::string unsafe = "Rich text contains an unsupported or unsafe element.";
  // The search ignores case and goes by the beginning of a tag name, so "scripted" is refused like
  // "script". An event name counts as an attribute inside a tag, not as a word in the text. Length
  // and NUL have their own sentences, apart from the one for unsafe elements.
  const struct {
    const char* what;
    std::string value;
    Outcome expected;
  } cases[] = {
      {"paragraph", "<p>1 <b>Jalan</b>\nAmpang</p>", ok("<p>1 <b>Jalan</b>\nAmpang</p>")},
      {"script", "<SCRIPT>x</SCRIPT>", refused("invoiceFooterHtml", unsafe)},
      {"tag beginning with script", "<scripted>Hi</scripted>", refused("invoiceFooterHtml", unsafe)},
      {"javascript link", R"~(<a href="JavaScript:go()">x</a>)~", refused("invoiceFooterHtml", unsafe)},
      {"event attribute", R"~(<img src=x onerror=alert(1)>)~", refused("invoiceFooterHtml", unsafe)},
      {"event word without attribute", "<p>onclick handlers: none</p>", ok("<p>onclick handlers: none</p>")},
      {"import", "<style>@import url(x)</style>", refused("invoiceFooterHtml", unsafe)},
      {"NUL", std::string("<p>a\0</p>", 9), refused("invoiceFooterHtml", "Remove control characters from this field.")},
      {"too long", std::string(101, 'a'), refused("invoiceFooterHtml", "Use 100 characters or fewer.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(validate_rich_text("invoiceFooterHtml", c.value, 100)), c.expected) << c.what;
  }
}

TEST(EscapeLikePattern, EscapesTheThreeSpecialCharactersOnly) {
  // The percent sign, the underscore and the backslash each get a backslash in front. The two
  // characters \% become four, \\\%, since the backslash is itself the escape character. Brackets,
  // asterisk and question mark mean nothing to LIKE and stay.
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"50%", "50\\%"},
      {"a_b", "a\\_b"},
      {"C:\\tmp", "C:\\\\tmp"},
      {"\\%", "\\\\\\%"},
      {" plain text ", " plain text "},
      {chinese_char + "[*]?'\"", chinese_char + "[*]?'\""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_like_pattern(c.text), c.escaped) << c.text;
}

TEST(EscapeLikePattern, MatchesTheSearchTextLiterallyInSqlite) {
  // The database lives in memory and needs no tables, because the query compares two bound values.
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn) << conn.error().diagnostic();
  // The ESCAPE clause names the backslash that escape_like_pattern writes; without it SQLite's
  // LIKE has no escape character. The C++ literal doubles it, so SQL sees just one.
  const std::string sql = "SELECT ? LIKE ? ESCAPE '\\'";
  // The pairs differ in the one character that a wildcard would cover: unescaped, "50%" would also
  // find "500" and "e_n" would also find "ena" in "filename".
  const struct {
    std::string haystack;
    std::string search;
    bool matches;
  } cases[] = {
      {"Discount 50% off", "50%", true},
      {"Discount 500 off", "50%", false},
      {"file_name", "e_n", true},
      {"filename", "e_n", false},
      {"C:\\tmp\\x", "\\tmp\\", true},
      {"C:/tmp/x", "\\tmp\\", false},
      {"anything", "", true},
  };
  for (const auto& c : cases) {
    // The outer percent signs are added after escaping and stay wildcards: "50%" becomes "%50\%%",
    // a search anywhere in the text. An empty search becomes "%%", which matches everything.
    auto matched = db::query_value<bool>(**conn, sql, c.haystack, "%" + escape_like_pattern(c.search) + "%");
    // Two layers to pass before the bool can be read: the query must succeed, and it must have
    // given a value.
    ASSERT_TRUE(matched && *matched) << c.search;
    EXPECT_EQ(**matched, c.matches) << c.haystack << " / " << c.search;
  }
}

TEST(CurrentTimeMillis, CountsWholeMillisecondsSinceTheEpoch) {
  using namespace std::chrono;
  // Times before the epoch are held at 0 and do not become negative.
  EXPECT_EQ(epoch_millis(nanoseconds(-1)), 0);
  EXPECT_EQ(epoch_millis(seconds(-5)), 0);
  EXPECT_EQ(epoch_millis(nanoseconds(0)), 0);
  // Part of a millisecond is dropped, not rounded: 1999.999999 ms gives 1999.
  EXPECT_EQ(epoch_millis(nanoseconds(1'999'999'999)), 1999);
  EXPECT_EQ(epoch_millis(microseconds(1'735'689'600'123'999)), 1'735'689'600'123);
  // The largest whole number of seconds whose milliseconds still fit in 64 bits, so it must come
  // out exact.
  EXPECT_EQ(epoch_millis(seconds(std::numeric_limits<std::int64_t>::max() / 1000)),
            std::numeric_limits<std::int64_t>::max() / 1000 * 1000);
  // A thousand times this would overflow, so the result is held at the largest value.
  EXPECT_EQ(epoch_millis(seconds::max()), std::numeric_limits<std::int64_t>::max());

  // Reading the clock before and after gives bounds for a value that cannot be known beforehand.
  // It relies on the system clock not being set back in between.
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const auto now = current_time_millis();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Equality is allowed because all three readings may fall in the same millisecond.
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace tallowen::validation
