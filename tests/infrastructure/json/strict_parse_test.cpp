/*
 * Feeds JSON texts to both nlohmann's parser and parse_strict and compares the answers. Each table
 * entry runs through one parameterised test, which first records either the library's value or its
 * exception message and then demands the matching outcome from parse_strict. Valid texts must also
 * report exactly the listed objects with repeated keys. Two plain tests cover what the comparison
 * can't show: the nesting limit and a string of several megabytes.
 */
#include <gtest/gtest.h>

// Strict parsing: whatever the text, the answer is the one nlohmann's own
// parser gives (same values, same integer classes, same message for text
// that is not JSON), with repeated keys noted and nesting bounded.

#include "infrastructure/json/strict_parse.hpp"

#include <set>
#include <string>

namespace tallowen::json {
namespace {

using Json = nlohmann::json;

// Equal values of equal types, all the way down.
bool same(const Json& a, const Json& b) {
  // The library's == treats 1 and 1.0 as equal, and signed and unsigned integers too, so a changed
  // number class would go unnoticed without this check.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // With equal sizes, finding each key of a in b proves that the key sets match; contains() must
    // come first because at() throws on an absent key.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !same(it.value(), b.at(it.key()))) return false;
    return true;
  }
  if (a.is_array()) {
    // Sizes are settled before indexing, since reading past the end of a const array is undefined.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct ParseCase {
  const char* name;
  std::string text;
  // Objects are named by JSON Pointer: "" is the root, and "/" inside a key is written "~1". So
  // "/x~1y/0/b" is member b of the first element under the key "x/y".
  std::set<std::string> repeated = {};  // objects that repeat a key (valid texts only)
};

class StrictParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StrictParse, AnswersWhatTheLibraryParserAnswers) {
  const ParseCase& c = GetParam();
  Json expected;
  std::string library_error;
  try {
    expected = Json::parse(c.text);
  } catch (const Json::exception& e) {  // a syntax error, or a number beyond a double
    library_error = e.what();
  }
  auto parsed = parse_strict(c.text);
  // An empty message stands for success, so this branch is taken only when the library accepted
  // the text.
  if (library_error.empty()) {
    ASSERT_TRUE(parsed) << parsed.error();
    const auto& doc = *parsed;
    EXPECT_TRUE(same(doc.value, expected)) << doc.value.dump() << " vs " << expected.dump();
    EXPECT_EQ(doc.duplicate_key_objects, c.repeated);
  } else {
    ASSERT_FALSE(parsed) << parsed->value.dump();
    EXPECT_EQ(parsed.error(), "not valid JSON: " + library_error);
  }
}

// The first field becomes the test's name, so it must be unique and hold only letters, digits or
// underscores. 18446744073709551615 is the largest unsigned 64-bit value; one more must arrive as
// a double.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrictParse,
    ::testing::Values(
        ParseCase{"EmptyObject", "{}"}, ParseCase{"Spaced", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n"},
        ParseCase{"Scalars", R"({"t":true,"f":false,"n":null,"s":"x"})"}, ParseCase{"TopLevelScalar", "42"},
        ParseCase{"Integers", R"([0,-0,1,-1,9223372036854775807,-9223372036854775808,18446744073709551615])"},
        ParseCase{"IntegersTooLargeAreDoubles", R"([18446744073709551616,-9223372036854775809])"},
        ParseCase{"Doubles", R"([0.5,-1.25e3,1E-2,1e+2,0.0,123456789.000001])"},
        ParseCase{"Escapes", R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u4e2d\ud83d\ude00","\u0000"])"},
        ParseCase{"Utf8", "[\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \x7F\"]"},
        ParseCase{"RepeatedKeyLaterWins", R"({"a":1,"a":2})", {""}},
        ParseCase{"RepeatedKeysDeepInside", R"({"x/y":[{"b":{"c":1,"c":{"d":1}}},{"e":1,"e":2}]})", {"/x~1y/0/b", "/x~1y/1"}},
        ParseCase{"RepeatedContainerReplaced", R"({"a":{"b":1},"a":[2]})", {""}},
        ParseCase{"DeepestAllowed", nested(128)},
        // Refused texts: the library's own message.
        ParseCase{"Nothing", ""}, ParseCase{"TrailingText", "{} x"}, ParseCase{"TwoValues", "{}{}"},
        ParseCase{"LeadingZero", "[01]"}, ParseCase{"BareMinus", "[-]"}, ParseCase{"NoFractionDigits", "[1.]"},
        ParseCase{"NoExponentDigits", "[1e]"}, ParseCase{"TrailingComma", "[1,]"}, ParseCase{"MissingColon", R"({"a" 1})"},
        ParseCase{"UnquotedKey", "{a:1}"}, ParseCase{"BadLiteral", "[tru]"}, ParseCase{"UnclosedString", R"(["abc)"},
        ParseCase{"ControlCharacterInString", "[\"a\nb\"]"}, ParseCase{"BadEscape", R"(["\x"])"},
        ParseCase{"ShortUnicodeEscape", R"(["\u12"])"}, ParseCase{"LoneLowSurrogate", R"(["\udc00"])"},
        ParseCase{"LoneHighSurrogate", R"(["\ud800x"])"}, ParseCase{"OverlongUtf8", "[\"\xC0\xAF\"]"},
        ParseCase{"Utf16SurrogateInUtf8", "[\"\xED\xA0\x80\"]"}, ParseCase{"TruncatedUtf8", "[\"\xE4\xB8\"]"},
        ParseCase{"BackslashAtEnd", "[\"\\"}, ParseCase{"UnclosedArray", "[1,2"},
        ParseCase{"NumberBeyondADouble", "[1e400]"}, ParseCase{"NegativeNumberBeyondADouble", R"({"a":-2e308})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StrictParse, NestingDeeperThanTheLimitIsRefusedWithItsReason) {
  auto parsed = parse_strict(nested(129));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "the JSON is nested more than 128 levels deep");
  // The second argument replaces the default limit, and the limit itself is still allowed: four
  // levels pass at 4, five do not.
  EXPECT_TRUE(parse_strict(nested(4), 4));
  EXPECT_FALSE(parse_strict(nested(5), 4));
}

TEST(StrictParse, ALongStringArrivesWhole) {
  std::string text = R"({"data":")";
  // "\\n" puts a backslash and an n into the JSON text, which decode to one line feed. The value
  // is therefore 3145728 + 1 + 1000 = 3146729 bytes long, with the line feed at index 3145728.
  const std::string payload = std::string(3 * 1024 * 1024, 'A') + "\\n" + std::string(1000, 'b');
  text += payload + "\"}";
  auto parsed = parse_strict(text);
  ASSERT_TRUE(parsed);
  const std::string& data = parsed->value.at("data").get_ref<const std::string&>();
  EXPECT_EQ(data.size(), 3u * 1024 * 1024 + 1 + 1000);
  EXPECT_EQ(data[3 * 1024 * 1024], '\n');
}

}  // namespace
}  // namespace tallowen::json
