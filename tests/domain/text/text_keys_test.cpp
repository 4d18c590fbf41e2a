// The SKU key, the search text and the GTIN check, on the worked examples of
// their rules and the cases that tell them apart. Code points outside ASCII
// are written as \u escapes so that what is compared is unambiguous.

#include "domain/text/text_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowen::text {
namespace {

struct KeyCase {
  const char* input;
  const char* expected;
};

TEST(SkuKey, WorkedExamples) {
  const std::vector<KeyCase> cases = {
      {" ab-c 12 ", "ABC12"},
      {"Caf\u00E9-Latte 01", "CAFE\u0301LATTE01"},  // precomposed é decomposes; the accent stays
      {"Stra\u00DFe", "STRASSE"},
      {"\uFF21\uFF0D\uFF11", "A1"},                 // full-width A, hyphen-minus, 1
      {"\uFB01sh\u00A0bowl", "FISHBOWL"},           // fi ligature, no-break space
      {"A\u2011B", "A\u2010B"},                     // non-breaking hyphen becomes a hyphen, which stays
      {"ab_1.2", "AB_1.2"},
      {"--  --", ""},
      {"abc", "ABC"},
      {"ABC", "ABC"},
      {" a-b-c ", "ABC"},
      {"A B C", "ABC"},
      {"a\u2013b", "A\u2013B"},                     // en dash is not dropped
      {"Cafe\u0301", "CAFE\u0301"},
      {"Cafe", "CAFE"},
      {"\u00DF", "SS"},
      {"SS", "SS"},
      {"a\u3000b\u2028c\u0085d\te", "ABCDE"},       // White_Space characters of every kind
      {"a\u200Bb\uFEFFc", "A\u200BB\uFEFFC"},       // zero-width space and BOM are not white space
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalize_sku_key(c.input), c.expected);
  }
}

TEST(SearchText, WorkedExamples) {
  const std::vector<KeyCase> cases = {
      {"  Caf\u00E9  au\tLait  ", "cafe\u0301 au lait"},
      {"\u00C5NGSTR\u00D6M Unit", "a\u030Angstro\u0308m unit"},
      {"\uFB01ne  \u00BD Price", "fine 1\u20442 price"},
      {"Big-Box\u3000Store", "big-box store"},
      {"\u0130stanbul", "i\u0307stanbul"},
      {"Price  List", "price list"},
      {"price list", "price list"},
      {"  PRICE LIST ", "price list"},
      {"price-list", "price-list"},
      {"Cafe\u0301", "cafe\u0301"},
      {"Caf\u00E9", "cafe\u0301"},
      {"Cafe", "cafe"},
      {"\u00DF", "\u00DF"},
      {"SS", "ss"},
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C3"},  // no final-sigma context rule
      {" \t\u00A0 ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalize_search_text(c.input), c.expected);
  }
}

TEST(Gtin, CheckDigitRule) {
  struct Case {
    const char* code;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"4006381333931", true},        // GTIN-13
      {"4006 381-333 931", true},     // blanks and hyphens between the digits
      {"4006381333931 ", true},
      {"-4006381333931", true},
      {"96385074", true},             // GTIN-8
      {"036000291452", true},         // GTIN-12
      {"10012345678902", true},       // GTIN-14
      {"0000000000000", true},
      {"4006381333932", false},       // check digit changed
      {"40063813339A1", false},       // a letter
      {"+4006381333931", false},
      {"4006381333931.", false},
      {"\uFF14\uFF10\uFF10\uFF16\uFF13\uFF18\uFF11\uFF13\uFF13\uFF13\uFF19\uFF13\uFF11", false},  // full-width digits
      {"", false},
      {" - ", false},
      {"400638133393", false},        // 12 digits, wrong check digit for GTIN-12
      {"1234567", false},             // 7 digits
      {"40063813339310", false},      // 14 digits with a wrong check digit
      {"400638133393100", false},     // 15 digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(is_valid_gtin(c.code), c.valid);
  }
}

}  // namespace
}  // namespace tallowen::text
