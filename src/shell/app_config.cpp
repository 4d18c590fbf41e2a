/*
 * Builds the context the program starts with from the built-in version text and the caller's asset
 * store, and composes the page's security policy for a given origin.
 */
#include "shell/app_config.hpp"

#include <charconv>

namespace tallowen::shell {

std::string content_security_policy(std::string_view page_origin) {
  const std::string origin(page_origin);
  return "default-src 'self'; img-src 'self' data: blob: asset: " + origin +
         "; object-src 'self' blob:; frame-src 'self' blob:; style-src 'self' 'unsafe-inline'; connect-src ipc: " +
         origin + "/ipc/; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
}

std::optional<SemanticVersion> parse_plain_version(std::string_view text) {
  std::array<std::uint64_t, 3> parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? text.find('.') : text.size();
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    const std::string_view digits = text.substr(0, end);
    if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parts[i]);
    // The pointer test refuses trailing characters such as "3-beta"; the error code covers
    // non-digits and numbers beyond 64 bits.
    if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

Result<AppContext> generated_context(const AssetStore& assets) {
  AppContext context;
  auto version = parse_plain_version(product_version);
  if (!version) return fail(AppError::internal());
  context.package.version = *version;
  // Only the address is kept, so the store must outlive the context.
  context.assets = &assets;
  context.capability = Capability::main_window();
  return context;
}

}  // namespace tallowen::shell
