#pragma once
// The service configuration: the few places outside the computer that the
// program deals with, fixed at build time (config/services.json, compiled
// in), validated once per process on first use.

#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>

#include "infrastructure/url/url.hpp"

namespace tallowen::updates {

struct ServiceConfig {
  std::string update_check_url;   // normal form
  std::string download_page_url;  // normal form
  // Hosts (ASCII, lower case) the update endpoint, its redirects and its
  // download links may lead to.
  std::unordered_set<std::string> update_hosts;
  // Hosts of links the page may ask to open: update_hosts, the support
  // page's host and the help links' hosts.
  std::unordered_set<std::string> link_hosts;

  // The process-wide value, loaded by the first caller (others wait). A
  // configuration that fails its rules ends the process: the compiled-in
  // text is checked by the tests, so this never happens to a user.
  static const ServiceConfig& global();

  // Validates the compiled-in text.
  static std::expected<ServiceConfig, std::string> load();

  // Validates any configuration text by the same rules.
  static std::expected<ServiceConfig, std::string> parse(std::string_view text);
};

// The absolute-URL rule: https, a host, no credentials, no fragment.
std::expected<url::Url, std::string> parse_service_url(std::string_view text);

// A root-relative path joined to `base` (the website origin in normal form),
// or an absolute https URL; API destinations may carry no query. The URL in
// normal form.
std::expected<std::string, std::string> resolve_destination(std::string_view base, std::string_view destination,
                                                            bool api);

// The host of a URL text that passed the rules above.
std::string url_host(std::string_view text);

}  // namespace tallowen::updates
