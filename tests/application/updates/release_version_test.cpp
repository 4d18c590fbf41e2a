/*
 * Tests how version texts are read, how versions are ordered, and that the installed version is
 * the expected one. parse_release_version accepts a V prefix, outer white space and a missing
 * third part, and yields a canonical text. Results of parse_semver are compared pairwise for
 * order. The last test ties the parsed and the compiled version to one literal, which has to
 * change whenever the application's version does.
 */
#include "application/updates/release_version.hpp"

#include <gtest/gtest.h>

#include "application/updates/build_config.hpp"

namespace tallowen::updates {
namespace {

TEST(ReleaseVersion, ReadsWhatPeopleAndTheServiceWrite) {
  struct Case {
    const char* input;
    const char* canonical;  // nullptr: no version
  };
  // 18446744073709551615 is 2^64 - 1, the largest number accepted; one more is refused instead of
  // wrapping to 0. Leading zeros are refused in 1.02.3 and in the pre-release 1.2.3-01, but kept
  // in build metadata such as 1.2.3+001.
  const Case cases[] = {
      {"V1.2", "1.2.0"},
      {"v1.2", "1.2.0"},
      {"  V2.0.1-beta.2 \t", "2.0.1-beta.2"},
      {"\xE3\x80\x80" "1.2.3\xC2\xA0", "1.2.3"},
      {"1.2-rc.1", "1.2.0-rc.1"},
      {"1.2+7", "1.2.0+7"},
      {"2.0.0+build.5", "2.0.0+build.5"},
      {"1.2.3+001", "1.2.3+001"},
      {"1.0.0-alpha-1.x--y", "1.0.0-alpha-1.x--y"},
      {"0.0.0", "0.0.0"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"1", nullptr},
      {"1.2.3.4", nullptr},
      {"1.x.3", nullptr},
      {"1..3", nullptr},
      {"VV1.2", nullptr},
      {"V 1.2", nullptr},
      {"1.02.3", nullptr},
      {"\xD9\xA1.\xD9\xA2.\xD9\xA3", nullptr},  // Arabic-Indic digits
      {"", nullptr},
      {"   ", nullptr},
      {"next", nullptr},
      {"1.2.3-", nullptr},
      {"1.2.3-01", nullptr},
      {"1.2.3-a..b", nullptr},
      {"1.2.3+", nullptr},
      {"1.2.3+a_b", nullptr},
      {"18446744073709551616.0.0", nullptr},
      {"-1.2.3", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto v = parse_release_version(c.input);
    if (!c.canonical) {
      EXPECT_FALSE(v.has_value()) << v->text();
    } else {
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(v->text(), c.canonical);
    }
  }
}

TEST(ReleaseVersion, OrdersBySemVerThenBuildMetadata) {
  // Keep this list strictly ascending, since the loops take the index as the expected order. Build
  // metadata counts here although SemVer ignores it for precedence: 1.0.0 < 1.0.0+1 < 1.0.0+01 <
  // 1.0.0+2.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.0+1", "1.0.0+01", "1.0.0+2", "1.0.0+a",
                             "1.0.0+a.1", "1.0.1", "1.1.0", "2.0.0"};
  const std::size_t n = std::size(ascending);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const auto a = *parse_semver(ascending[i]);
      const auto b = *parse_semver(ascending[j]);
      SCOPED_TRACE(std::string(ascending[i]) + " vs " + ascending[j]);
      // Pairs run in both directions, so a comparison that is true both ways, or an equality that
      // ignores build metadata, fails here.
      EXPECT_EQ(a < b, i < j);
      EXPECT_EQ(a == b, i == j);
    }
  }
  EXPECT_NE(*parse_semver("1.2.0+a"), *parse_semver("1.2.0+b"));
  EXPECT_EQ(*parse_release_version("V1.0.5"), *parse_semver("1.0.5"));
}

TEST(ReleaseVersion, InstalledVersionIsTheApplicationsVersion) {
  auto installed = installed_version();
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(installed->text(), "1.0.5");
  EXPECT_EQ(compiled_version_text(), "1.0.5");
}

}  // namespace
}  // namespace tallowen::updates
