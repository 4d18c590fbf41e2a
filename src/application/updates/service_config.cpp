/*
 * Turns the embedded JSON configuration into the URLs and approved host sets used by the update
 * code. ServiceConfig::parse reads the strict record types, validates the website origin, resolves
 * each destination against it and collects the hosts. update_hosts is completed first and then
 * copied into link_hosts, which alone gains the support and help hosts. Parsing reports the first
 * problem as text; global() loads once per process and ends the program if that fails.
 */
#include "application/updates/service_config.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "application/updates/build_config.hpp"
#include "domain/app_error.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::updates {

namespace {

// The configuration as written: every key required, no other key, objects
// only.
struct HelpLinks {
  std::string whatsapp;
  std::string user_guide;
  std::string feedback;
  using H = HelpLinks;
  static constexpr std::string_view record_name = "HelpLinks";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr bool object_form_only = true;
  static constexpr auto fields = std::make_tuple(fields::field("whatsapp", &H::whatsapp),
                                                 fields::field("user_guide", &H::user_guide),
                                                 fields::field("feedback", &H::feedback));
  // In the order they are checked.
  std::array<const std::string*, 3> links() const { return {&whatsapp, &user_guide, &feedback}; }
};

struct HelpByLanguage {
  HelpLinks en_us;
  HelpLinks zh_cn;
  HelpLinks ms_my;
  using H = HelpByLanguage;
  static constexpr std::string_view record_name = "HelpByLanguage";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr bool object_form_only = true;
  // The JSON keys contain hyphens and so cannot be member names; this table ties each to its
  // member.
  static constexpr auto fields = std::make_tuple(fields::field("en-US", &H::en_us), fields::field("zh-CN", &H::zh_cn),
                                                 fields::field("ms-MY", &H::ms_my));
  std::array<const HelpLinks*, 3> languages() const { return {&en_us, &zh_cn, &ms_my}; }
};

struct ApiDestinations {
  std::string update_check;
  static constexpr std::string_view record_name = "ApiDestinations";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr bool object_form_only = true;
  static constexpr auto fields = std::make_tuple(fields::field("update_check", &ApiDestinations::update_check));
};

struct PageDestinations {
  std::string support;
  std::string download;
  static constexpr std::string_view record_name = "PageDestinations";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr bool object_form_only = true;
  static constexpr auto fields = std::make_tuple(fields::field("support", &PageDestinations::support),
                                                 fields::field("download", &PageDestinations::download));
};

struct ConfigText {
  std::int64_t schema_version = 0;
  std::string website_base_url;
  ApiDestinations api;
  PageDestinations pages;
  HelpByLanguage help;
  // Bare host names such as "cdn.example.com"; ServiceConfig::parse adds the https scheme itself
  // in order to check them.
  std::vector<std::string> additional_update_hosts;
  using C = ConfigText;
  static constexpr std::string_view record_name = "ServiceConfig";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr bool object_form_only = true;
  static constexpr auto fields = std::make_tuple(
      fields::field("schema_version", &C::schema_version), fields::field("website_base_url", &C::website_base_url),
      fields::field("api", &C::api), fields::field("pages", &C::pages), fields::field("help", &C::help),
      fields::field("additional_update_hosts", &C::additional_update_hosts));
};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Changes only A to Z, independent of the locale; other bytes stay as they are.
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "build-validated services.json: %s\n", message.c_str());
  // Flushed by hand, because _Exit ends the process without running destructors or exit handlers
  // and need not flush streams.
  std::fflush(stderr);
  std::_Exit(70);
}

}  // namespace

std::expected<url::Url, std::string> parse_service_url(std::string_view text) {
  auto code_points = text::decode_utf8(text);
  if (!code_points) return std::unexpected("Invalid absolute URL");
  // Looks at the raw text before url::parse, so these characters are refused whatever the parser
  // would make of them. Text that is not UTF-8 has already been refused above.
  for (char32_t c : *code_points)
    if (text::is_white_space(c) || text::is_control(c) || c == U'\\')
      return std::unexpected("URLs must not contain whitespace or backslashes");
  auto parsed = url::parse(text);
  if (!parsed) return std::unexpected("Invalid absolute URL");
  if (!parsed->has_host()) return std::unexpected("URL must have a host");
  // The fragment is tested for presence, while the user name and password are tested for content.
  if (parsed->scheme != "https" || !parsed->username.empty() || !parsed->password.empty() || parsed->fragment)
    return std::unexpected("Use HTTPS URLs without credentials or fragments (HTTP loopback is debug-only)");
  return *parsed;
}

std::expected<std::string, std::string> resolve_destination(std::string_view base, std::string_view destination,
                                                            bool api) {
  std::string absolute;
  // A text starting with "//" would name another host rather than a path, so it is kept out of
  // this branch and falls through to the error.
  if (destination.starts_with("/") && !destination.starts_with("//")) {
    std::string_view trimmed = base;
    while (trimmed.ends_with("/")) trimmed.remove_suffix(1);
    absolute = std::string(trimmed) + std::string(destination);
  } else if (destination.starts_with("https://") || destination.starts_with("http://")) {
    absolute = destination;
  } else {
    return std::unexpected("Destinations must be /root-relative paths or absolute HTTPS URLs");
  }
  const url::Url parsed = TRY(parse_service_url(absolute));
  if (api && parsed.query) return std::unexpected("API destinations must not include query parameters");
  return parsed.href();
}

std::string url_host(std::string_view text) {
  auto parsed = url::parse(text);
  // Callers pass text that has already been validated, so a failure here is a broken internal rule
  // and ends the process instead of returning an error.
  if (!parsed || !parsed->host) fatal("a validated URL could not be read again");
  return *parsed->host;
}

std::expected<ServiceConfig, std::string> ServiceConfig::parse(std::string_view text) {
  const ConfigText config = TRY(json::read_text<ConfigText>(text));
  if (config.schema_version != 1) return std::unexpected("Unsupported services.json schemaVersion");

  const url::Url website = TRY(parse_service_url(config.website_base_url));
  if (website.pathname() != "/" || website.query)
    return std::unexpected("websiteBaseUrl must be an origin, without a path or query");
  const std::string base = website.href();

  ServiceConfig out;
  out.update_check_url = TRY(resolve_destination(base, config.api.update_check, true));
  // Kept in a local variable, since only its host is needed, for link_hosts further down.
  const std::string support = TRY(resolve_destination(base, config.pages.support, false));
  out.download_page_url = TRY(resolve_destination(base, config.pages.download, false));

  // Root-relative destinations share the website's host; inserting it again changes nothing.
  out.update_hosts.insert(url_host(base));
  out.update_hosts.insert(url_host(out.update_check_url));
  out.update_hosts.insert(url_host(out.download_page_url));

  for (const auto& entry : config.additional_update_hosts) {
    // Tested before parsing so that a wildcard gets its own message.
    if (entry.find('*') != std::string::npos) return std::unexpected("Wildcard update hosts are not permitted");
    const url::Url parsed = TRY(parse_service_url("https://" + entry));
    // The host read back must equal the whole entry apart from ASCII case. "CDN.example.com"
    // passes, but "cdn.example.com/x" and "cdn.example.com:8443" yield the host "cdn.example.com",
    // which differs from the entry, and are refused.
    if (*parsed.host != ascii_lower(entry) || parsed.port || parsed.pathname() != "/" || parsed.query)
      return std::unexpected("additionalUpdateHosts must contain exact hostnames, not URLs, wildcards or ports");
    out.update_hosts.insert(*parsed.host);
  }

  // The copy has to follow the last insertion into update_hosts, or link_hosts would lack the
  // additional hosts. Support and help hosts are added after it, so they never become update
  // hosts.
  out.link_hosts = out.update_hosts;
  out.link_hosts.insert(url_host(support));
  for (const HelpLinks* language : config.help.languages()) {
    for (const std::string* destination : language->links()) {
      // Help destinations are fully validated, but only their hosts are kept; one bad link in one
      // language refuses the whole configuration.
      out.link_hosts.insert(url_host(TRY(resolve_destination(base, *destination, false))));
    }
  }
  return out;
}

std::expected<ServiceConfig, std::string> ServiceConfig::load() { return parse(embedded_services_json()); }

const ServiceConfig& ServiceConfig::global() {
  // A function-local static is initialised once, even when several threads make the first call
  // together, and the returned reference stays valid until static objects are destroyed at exit.
  static const ServiceConfig config = [] {
    auto loaded = load();
    if (!loaded) fatal(loaded.error());
    return std::move(*loaded);
  }();
  return config;
}

}  // namespace tallowen::updates
