/*
 * Pins z85_encode, percent_encode and constant_time_equal to fixed inputs, and feeds random_bytes
 * through z85_encode to check length, alphabet and the absence of repeats.
 */
#include <gtest/gtest.h>

#include <set>

#include "shell/secrets.hpp"

namespace tallowen::shell {
namespace {

TEST(ShellSecrets, Z85MatchesTheReferenceVector) {
  EXPECT_EQ(z85_encode({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}), "HelloWorld");
  EXPECT_EQ(z85_encode({0, 0, 0, 0}), "00000");
  // The largest 32-bit value, 4294967295, has the base-85 digits 82, 23, 54, 12, 0, which the
  // alphabet below maps to %, n, S, c, 0.
  EXPECT_EQ(z85_encode({0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
}

TEST(ShellSecrets, SignInTokensAreFreshTwentyCharacterZ85Texts) {
  static const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto bytes = random_bytes(16);
    ASSERT_TRUE(bytes);
    const auto token = z85_encode(*bytes);
    // Z85 writes 5 characters for 4 bytes, so 16 bytes give 20.
    EXPECT_EQ(token.size(), 20u);
    EXPECT_EQ(token.find_first_not_of(alphabet), std::string::npos) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(ShellSecrets, PercentEncodingLeavesOnlyUnreservedCharacters) {
  EXPECT_EQ(percent_encode("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(percent_encode("+/:?&=% #[]"), "%2B%2F%3A%3F%26%3D%25%20%23%5B%5D");
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "abcd"));
}

}  // namespace
}  // namespace tallowen::shell
