#pragma once
// Release versions: semantic versions (SemVer 2.0.0) read leniently from what
// people and the update service write ("V1.2" is 1.2.0), held and reported in
// canonical text.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_error.hpp"

namespace tallowen::updates {

struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // 1.2.0-rc.1+7
  std::string text() const;

  // Equal exactly when all five parts are equal, build metadata included.
  bool operator==(const ReleaseVersion&) const = default;
  // SemVer precedence, then build metadata by the same rules (none ranks
  // lowest; equal all-digit identifiers rank by length), so that the
  // ordering is total and agrees with ==.
  std::strong_ordering operator<=>(const ReleaseVersion& other) const;
};

// Trims white space, drops one leading "v"/"V", fills in a missing patch
// number and parses the rest strictly. Nothing when the text is no version.
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// The strict SemVer 2.0.0 parse.
std::optional<ReleaseVersion> parse_semver(std::string_view text);

// The application's own version, or the update_configuration error.
Result<ReleaseVersion> installed_version();

inline constexpr const char* installed_version_invalid = "The installed Tallowen version is not a valid semantic version.";

}  // namespace tallowen::updates
