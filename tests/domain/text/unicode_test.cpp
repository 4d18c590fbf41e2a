// Whether a text is well-formed UTF-8, wherever the offending bytes fall in
// a long text.

#include <gtest/gtest.h>

#include <string>

#include "domain/text/unicode.hpp"

namespace tallowen::text {
namespace {

TEST(ValidUtf8, JudgesEveryByteOfLongTexts) {
  const struct {
    std::string bytes;
    bool valid;
  } pieces[] = {
      {"", true},
      {"\xC3\xA9", true},              // two bytes
      {"\xF0\x9F\x98\x80", true},      // four bytes
      {"\xC0\xAF", false},             // overlong
      {"\xED\xA0\x80", false},         // surrogate
      {"\xFF", false},
      {"\x80", false},                 // a lone continuation byte
      {"\xE2\x82", false},             // cut short at the end
      {std::string("\0", 1), true},
  };
  // Each piece after 0 to 70 ASCII bytes and before 0, 9 or 40 more:
  // inside, across and after runs of eight and of thirty-two.
  for (const auto& piece : pieces) {
    for (std::size_t before = 0; before <= 70; ++before) {
      for (const std::size_t after : {0, 9, 40}) {
        const std::string text = std::string(before, 'a') + piece.bytes + std::string(after, 'b');
        EXPECT_EQ(valid_utf8(text), piece.valid)
            << before << " " << after << " " << piece.bytes.size();
      }
    }
  }
}

}  // namespace
}  // namespace tallowen::text
