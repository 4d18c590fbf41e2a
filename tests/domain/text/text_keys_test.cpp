// The SKU key, the search text and the GTIN check, on the worked examples of
// their rules and the cases that tell them apart. Code points outside ASCII
// are written as \u escapes so that what is compared is unambiguous.

#include "domain/text/text_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// ASCII texts take a path of their own; a character outside ASCII after one
// sends the whole text through the Unicode path, and "\u00E9" only adds its
// decomposed, mapped self to the key. Every ASCII character alone and every
// pair of them.
TEST(TextKeys, AsciiTextsKeyAsTheUnicodePathKeysThem) {
  const auto white = [](char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; };
  std::vector<std::string> texts;
  for (int a = 0; a < 128; ++a) {
    texts.emplace_back(1, static_cast<char>(a));
    for (int b = 0; b < 128; ++b) texts.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  texts.insert(texts.end(), {"", " Box  of\t12 -pcs ", "price-LIST\r\n", "--a--", "\x7F\x1F"});
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(normalize_sku_key(text + "\u00E9"), normalize_sku_key(text) + "E\u0301");
    // A space joins the text's last word to the accent when white space ends
    // the text after something else.
    const bool joined = !text.empty() && white(text.back()) && !std::ranges::all_of(text, white);
    EXPECT_EQ(normalize_search_text(text + "\u00E9"), normalize_search_text(text) + (joined ? " " : "") + "e\u0301");
  }
  EXPECT_EQ(normalize_sku_key(" Box  of\t12 -pcs "), "BOXOF12PCS");
  EXPECT_EQ(normalize_search_text(" Box  of\t12 -pcs "), "box of 12 -pcs");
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
