/*
 * Tests a link in two steps: parse_link turns the text into a URL with a host, then approve checks
 * scheme, host and credentials. Each failure carries the same error code with its own message.
 */
#include "application/updates/approved_links.hpp"

namespace tallowen::updates {

namespace {

Result<url::Url> parse_link(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return fail(AppError::update("update_invalid_url", invalid_link_message));
  if (!parsed->has_host()) return fail(AppError::update("update_invalid_url", no_host_message));
  return *parsed;
}

Result<url::Url> approve(url::Url link, bool page_link, const ServiceConfig& config) {
  // The parser already writes hosts in lower case; IPv6 and opaque hosts
  // keep their form.
  const auto& hosts = page_link ? config.link_hosts : config.update_hosts;
  // Dereferencing the host relies on parse_link having refused links without one. The host must
  // match an entry exactly, so a subdomain of an approved host is refused.
  if (link.scheme != "https" || !hosts.contains(*link.host) || link.has_credentials())
    return fail(AppError::update("update_invalid_url", unapproved_link_message));
  return link;
}

}  // namespace

Result<url::Url> validate_approved_url(std::string_view text, bool page_link, const ServiceConfig& config) {
  return approve(TRY(parse_link(text)), page_link, config);
}

Result<url::Url> validate_approved_url(std::string_view text, bool page_link) {
  return approve(TRY(parse_link(text)), page_link, ServiceConfig::global());
}

}  // namespace tallowen::updates
