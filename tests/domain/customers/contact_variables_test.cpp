// Contact-variable definitions (keys, types, options) and the rules a
// customer's value of a variable keeps.

#include "domain/customers/contact_variables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowen::customers {
namespace {

// Counts units, not bytes: chars(120, "é") has 120 characters in 240 bytes of UTF-8, which lets a
// test tell a limit on characters from one on bytes.
std::string chars(std::size_t n, std::string_view unit = "a") {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

std::string outcome(const Status& s) { return s ? "ok" : s.error().field() + ": " + s.error().message; }

// Keys are trimmed and lower-cased before they are judged. They start with a letter and may not
// end in an underscore, though "a__b" is fine. An empty key and one of 65 characters get messages
// of their own.
TEST(VariableKeys, AreLowerCaseIdentifiers) {
  struct Case {
    std::string key, expected;
  } cases[] = {
      {" Customer_Tier ", "customer_tier"}, {"a__b", "a__b"},     {"tier2", "tier2"},
      {"tier_", "!"},                       {"_tier", "!"},      {"2tier", "!"},
      {"tier-2", "!"},                      {"t\xC3\xAF" "er", "!"}, {"", "This field is required."},
      {chars(65), "Use 64 characters or fewer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto r = normalize_variable_key(c.key);
    // "!" stands for the refusal of a key's form and checks field and message together. Other rows
    // hold either the normalized key or just the message.
    if (c.expected == "!") {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), AppError::validation("variableKey", variable_key_message));
    } else {
      EXPECT_EQ(r ? *r : r.error().message, c.expected);
    }
  }
}

// The type is trimmed but, unlike a key, not lower-cased, so "Text" is refused.
TEST(VariableTypes, AreComparedWithTheirCase) {
  EXPECT_EQ(*validate_variable_type(" multi_select "), "multi_select");
  EXPECT_EQ(validate_variable_type("Text").error(), AppError::validation("variableType", variable_type_message));
}

TEST(VariableOptions, AreTrimmedAndDeduplicatedIgnoringCase) {
  using V = std::vector<std::string>;
  // The first spelling wins: " Gold " is trimmed to "Gold", the later "gold" and "GOLD " count as
  // repeats, and the blank entry is dropped.
  EXPECT_EQ(*clean_variable_options("single_select", {" Gold ", "gold", "", "Silver", "GOLD "}), (V{"Gold", "Silver"}));
  // Case is ignored beyond ASCII, but one letter is never matched with two, so "Straße" and
  // "STRASSE" both stay.
  EXPECT_EQ(*clean_variable_options("multi_select", {"Äpfel", "äPFEL", "Straße", "STRASSE"}),
            (V{"Äpfel", "Straße", "STRASSE"}));
  EXPECT_EQ(clean_variable_options("multi_select", {" ", ""}).error(),
            AppError::validation("options", options_required_message));
  // A type without choices throws its options away, so blanks that a select type refuses do no
  // harm here.
  EXPECT_EQ(*clean_variable_options("text", {" ", ""}), V{});
  EXPECT_EQ(*clean_variable_options("text", {"a", "b"}), V{});
  V many;
  for (int i = 0; i < 101; ++i) many.push_back("o" + std::to_string(i));
  // The limit comes before the type is considered: 101 options fail even for "text", which would
  // have dropped them.
  EXPECT_EQ(clean_variable_options("text", many).error(), AppError::validation("options", options_limit_message));
  EXPECT_TRUE(clean_variable_options("single_select", {chars(120, "é")}));
  EXPECT_FALSE(clean_variable_options("single_select", {chars(121)}));
}

TEST(VariableOptions, TravelAsACompactArray) {
  EXPECT_EQ(options_json({"Gold", "Say \"hi\"", "Äpfel"}), R"(["Gold","Say \"hi\"","Äpfel"])");
  EXPECT_EQ(options_json({}), "[]");
  EXPECT_EQ(parse_options_json(R"(["A", "B"])"), (std::vector<std::string>{"A", "B"}));
  // One item that isn't a string empties the whole list; "A" is not kept. The caller gets the same
  // empty list for an empty array, an object and text that isn't JSON.
  EXPECT_TRUE(parse_options_json(R"(["A", 1])").empty());
  EXPECT_TRUE(parse_options_json("{}").empty());
  EXPECT_TRUE(parse_options_json("not json").empty());
}

// Numbers are judged by their spelling and not their size, so "1e400" passes while "0x10" and
// "1,000" do not. A point needs a digit on at least one side. A multi-select value must be a JSON
// array of strings that match options exactly, case and spaces included; order and repeats don't
// matter. The text limit counts characters: 4000 emoji pass at 16000 bytes.
TEST(CustomFieldValues, KeepTheRuleOfTheirType) {
  const std::vector<std::string> compass{"North", "South"};
  const std::vector<std::string> letters{"A", "B"};
  struct Case {
    std::string type;
    std::string value;
    std::string expected;
  } cases[] = {
      {"text", "anything at all", "ok"},
      {"boolean", "true", "ok"},
      {"boolean", "false", "ok"},
      {"boolean", "True", "k: Choose Yes or No."},
      {"boolean", "yes", "k: Choose Yes or No."},
      {"boolean", "1", "k: Choose Yes or No."},
      {"date", "2024-02-29", "ok"},
      {"date", "2024-1-5", "ok"},
      {"date", "2023-02-29", "k: Choose a valid date."},
      {"date", "2024/01/05", "k: Choose a valid date."},
      {"date", "2024-01-05T10:00", "k: Choose a valid date."},
      {"number", "12", "ok"},
      {"number", "-0.5", "ok"},
      {"number", ".5", "ok"},
      {"number", "5.", "ok"},
      {"number", "1e3", "ok"},
      {"number", "+1E-3", "ok"},
      {"number", "NaN", "ok"},
      {"number", "inf", "ok"},
      {"number", "-Infinity", "ok"},
      {"number", "1e400", "ok"},
      {"number", "1,000", "k: Enter a valid number."},
      {"number", "1 000", "k: Enter a valid number."},
      {"number", "0x10", "k: Enter a valid number."},
      {"number", ".", "k: Enter a valid number."},
      {"number", "1e", "k: Enter a valid number."},
      {"number", "+", "k: Enter a valid number."},
      {"number", "nanx", "k: Enter a valid number."},
      {"single_select", "North", "ok"},
      {"single_select", "north", "k: Choose a listed option."},
      {"single_select", "West", "k: Choose a listed option."},
      {"multi_select", R"(["A","B"])", "ok"},
      {"multi_select", R"(["B", "A", "A"])", "ok"},
      {"multi_select", "[]", "ok"},
      {"multi_select", R"(["C"])", "k: Choose listed options."},
      {"multi_select", R"(["a"])", "k: Choose listed options."},
      {"multi_select", R"([" A"])", "k: Choose listed options."},
      {"multi_select", R"([1])", "k: Choose listed options."},
      {"multi_select", "A", "k: Choose listed options."},
      {"multi_select", R"("A")", "k: Choose listed options."},
      {"multi_select", R"(["A"] x)", "k: Choose listed options."},
      {"text", chars(4000, "\xF0\x9F\x98\x80"), "ok"},
      {"text", chars(4001), "k: Use 4000 characters or fewer."},
  };
  for (const auto& c : cases) {
    // The first 40 bytes are enough to name a row; the long texts would flood the failure output.
    SCOPED_TRACE(c.type + " " + c.value.substr(0, 40));
    // Types other than the two selects get the letters as well, though their rows don't depend on
    // any option.
    const auto& options = c.type == "single_select" ? compass : letters;
    EXPECT_EQ(outcome(check_custom_field_value("k", c.type, options, c.value)), c.expected);
  }
}

// A stored list that can't be read acts as an empty one. The value "1" is not matched with the
// number 1, but an empty multi-select still passes, as it names nothing that would have to be
// listed.
TEST(CustomFieldValues, OptionsThatDoNotReadAllowNoChoice) {
  const auto none = parse_options_json("[1,2]");
  EXPECT_FALSE(check_custom_field_value("k", "single_select", none, "1"));
  EXPECT_TRUE(check_custom_field_value("k", "multi_select", none, "[]"));
  EXPECT_FALSE(check_custom_field_value("k", "multi_select", none, R"(["1"])"));
}

}  // namespace
}  // namespace tallowen::customers
