/*
 * Reads, orders and prints release versions. parse_release_version repairs lenient input into a
 * three-part text and leaves the final judgement to parse_semver, which splits off build and
 * pre-release before reading the numbers. Comparison goes through the three numbers, then the
 * pre-release list, then the build list, and stops at the first difference. Both lists share the
 * identifier comparison, with a flag for the extra tie-break that build identifiers need.
 */
#include "application/updates/release_version.hpp"

#include <algorithm>

#include "application/updates/build_config.hpp"
#include "domain/text/unicode.hpp"

namespace tallowen::updates {

namespace {

bool all_digits(std::string_view s) {
  // The empty text is refused explicitly, because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits, no leading zero, within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  // "0" passes, while "01" is refused for its leading zero.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. At
    // value 1844674407370955161 the digit 5 still fits and gives UINT64_MAX; the digit 6 lowers
    // the limit to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Compares two all-digit texts by numeric value, without a size limit.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // Keeps the last digit, so "000" becomes "0" and not an empty text.
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    return s;
  };
  const auto x = strip(a), y = strip(b);
  // Without leading zeros the longer number is the larger: "10" beats "9". At equal length, byte
  // order is numeric order.
  if (x.size() != y.size()) return x.size() <=> y.size();
  if (auto c = x.compare(y); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

// One identifier of a pre-release or build list: numbers numerically and
// below alphanumerics, alphanumerics by bytes. For build identifiers equal
// numbers rank by length.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b, bool build) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    if (auto c = compare_numeric(a, b); c != 0) return c;
    // Build identifiers may have leading zeros, so "007" and "7" are equal in value but differ as
    // text; length ranks "007" higher and keeps the order consistent with ==. Parsed pre-release
    // numbers have no leading zeros and need no such step.
    return build ? a.size() <=> b.size() : std::strong_ordering::equal;
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  if (auto c = a.compare(b); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b, bool build) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compare_identifier(a[i], b[i], build); c != 0) return c;
  // When one list is a prefix of the other, the shorter ranks lower: rc.1 comes before rc.1.0.
  return a.size() <=> b.size();
}

std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> out;
  for (auto id : text::split(text, '.')) {
    // An empty identifier fails this test too, and one bad identifier refuses the whole list.
    if (!identifier_chars(id)) return std::nullopt;
    if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
  }
  return out;
}

}  // namespace

std::string ReleaseVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i != 0) out += '.';
      out += ids[i];
    }
  };
  join('-', pre_release);
  join('+', build);
  return out;
}

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (pre_release.empty() != other.pre_release.empty())
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(pre_release, other.pre_release, false); c != 0) return c;
  return compare_lists(build, other.build, true);
}

std::optional<ReleaseVersion> parse_semver(std::string_view text) {
  // The plus sign is located first because build metadata may contain hyphens: in "1.0.0+a-b" the
  // hyphen belongs to the build, not to a pre-release.
  const auto plus = text.find('+');
  std::string_view head = text.substr(0, plus);
  // Optional, so that an absent build differs from an empty one: "1.0.0+" still goes through
  // parse_identifiers.
  std::optional<std::string_view> build;
  if (plus != std::string_view::npos) build = text.substr(plus + 1);
  // Only the first hyphen separates; "1.0.0-x-y" has the pre-release "x-y".
  const auto dash = head.find('-');
  std::string_view core = head.substr(0, dash);
  std::optional<std::string_view> pre;
  if (dash != std::string_view::npos) pre = head.substr(dash + 1);

  const auto numbers = text::split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  ReleaseVersion v;
  auto major = parse_number(numbers[0]), minor = parse_number(numbers[1]), patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major, v.minor = *minor, v.patch = *patch;
  if (pre) {
    auto ids = parse_identifiers(*pre, true);
    if (!ids) return std::nullopt;
    v.pre_release = std::move(*ids);
  }
  if (build) {
    auto ids = parse_identifiers(*build, false);
    if (!ids) return std::nullopt;
    v.build = std::move(*ids);
  }
  return v;
}

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  text = text::trim_white_space(text);
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Cutting off the suffix first keeps its dots out of the part count. "V1.2-rc.1" gives core
  // "1.2" and suffix "-rc.1", which are rebuilt as "1.2.0-rc.1".
  const auto cut = text.find_first_of("-+");
  const std::string_view core = text.substr(0, cut);
  const std::string_view suffix = cut == std::string_view::npos ? std::string_view() : text.substr(cut);
  auto parts = text::split(core, '.');
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  // Checks digits only; a leading zero as in "1.02" gets through here and is refused by
  // parse_semver.
  for (auto part : parts)
    if (!all_digits(part)) return std::nullopt;
  std::string normalized = std::string(parts[0]) + "." + std::string(parts[1]) + "." +
                           (parts.size() == 3 ? std::string(parts[2]) : std::string("0"));
  normalized += suffix;
  return parse_semver(normalized);
}

Result<ReleaseVersion> installed_version() {
  auto v = parse_release_version(compiled_version_text());
  if (!v) return fail(AppError::update("update_configuration", installed_version_invalid));
  return *v;
}

}  // namespace tallowen::updates
