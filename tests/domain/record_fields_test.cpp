// An enumeration's texts, read both ways.

#include "domain/record_fields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tallowen::fields {
namespace {
enum class Tide { Low, High };
}  // namespace

// The specialization has to stand in tallowen::fields itself, so the unnamed namespace closes
// before it and opens again after it.
template <>
struct EnumTexts<Tide> {
  // The text of High is not its enumerator's spelling, so a lookup built on enumerator names would
  // fail the cases below.
  static constexpr std::array<std::pair<std::string_view, Tide>, 2> values = {
      {{"low", Tide::Low}, {"high_water", Tide::High}}};
};

namespace {

TEST(EnumFromText, AnswersOnlyAnExactText) {
  const struct {
    std::string_view text;
    std::optional<Tide> value;
  } cases[] = {
      {"low", Tide::Low},   {"high_water", Tide::High},  // its own texts
      {"Low", std::nullopt}, {"HIGH_WATER", std::nullopt},  // case counts
      {"", std::nullopt},    {"medium", std::nullopt},      // empty, unknown
      {" low", std::nullopt}, {"highWater", std::nullopt},  // no trimming, no other spelling
  };
  for (const auto& c : cases) EXPECT_EQ(enum_from_text<Tide>(c.text), c.value) << '"' << c.text << '"';
}

TEST(EnumFromText, ReadsBackEveryText) {
  // Needs the lookup to run at compile time: if it stops being constexpr, the build fails here.
  static_assert(enum_from_text<Tide>("high_water") == Tide::High);
  for (const auto& [text, value] : EnumTexts<Tide>::values) {
    // Passes through both directions, so a text paired with the wrong value shows up.
    EXPECT_EQ(enum_from_text<Tide>(enum_text(value)), value) << text;
  }
}

}  // namespace
}  // namespace tallowen::fields
