#include "domain/text/unicode.hpp"

#include <gtest/gtest.h>

namespace tallowen::text {
namespace {

TEST(LowerCase, MapsEveryScriptAndKeepsMalformedBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"GOLD Äpfel", "gold äpfel"},
      {"ΟΔΟΣ", "οδος"},   // the final sigma takes its final form
      {"\xC4\xB0", "i\xCC\x87"},  // U+0130 becomes two characters
      {"ABC\xFF" "DEF", "abc\xFF" "def"},
      {"", ""},
      {"straße STRASSE", "straße strasse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lower_case(c.in), c.out);
  }
}

}  // namespace
}  // namespace tallowen::text
