#include "application/updates/service_config.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "application/updates/build_config.hpp"
#include "application/updates/strict_json.hpp"
#include "domain/text/unicode.hpp"

namespace tallowen::updates {

namespace {

using nlohmann::json;

constexpr const char* help_languages[] = {"en-US", "zh-CN", "ms-MY"};
constexpr const char* help_keys[] = {"whatsapp", "userGuide", "feedback"};

// The configuration as written, after the strict schema.
struct ConfigText {
  std::uint32_t schema_version = 0;
  std::string website_base_url;
  std::string update_check;
  std::string support;
  std::string download;
  std::string help[3][3];  // [language][key], in the orders above
  std::vector<std::string> additional_update_hosts;
};

std::string at(std::string_view path) { return path.empty() ? std::string("at the top level") : "at " + std::string(path); }
std::string join(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

// An object with exactly these keys; the description of the first fault.
std::optional<std::string> check_object(const json& value, std::string_view path,
                                        std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return "invalid type: " + json_kind(value) + ", expected an object " + at(path);
  for (const auto& [key, _] : value.items()) {
    bool known = false;
    for (auto k : keys) known = known || k == key;
    if (!known) return "unknown field \"" + key + "\" " + at(path);
  }
  for (auto k : keys)
    if (!value.contains(std::string(k))) return "missing field \"" + std::string(k) + "\" " + at(path);
  return std::nullopt;
}

std::optional<std::string> read_string(const json& object, std::string_view path, const char* key, std::string& out) {
  const auto& value = object.at(key);
  if (!value.is_string()) return "invalid type: " + json_kind(value) + ", expected a string at " + join(path, key);
  out = value.get<std::string>();
  return std::nullopt;
}

std::expected<ConfigText, std::string> read_config_text(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  const json& root = *parsed;
  ConfigText out;
  if (auto e = check_object(root, "",
                            {"schemaVersion", "websiteBaseUrl", "api", "pages", "help", "additionalUpdateHosts"}))
    return std::unexpected(*e);

  const auto& version = root.at("schemaVersion");
  if (!version.is_number_unsigned() || version.get<std::uint64_t>() > UINT32_MAX)
    return std::unexpected("invalid value: " + json_kind(version) +
                           ", expected an unsigned 32-bit integer at schemaVersion");
  out.schema_version = static_cast<std::uint32_t>(version.get<std::uint64_t>());

  if (auto e = read_string(root, "", "websiteBaseUrl", out.website_base_url)) return std::unexpected(*e);

  const auto& api = root.at("api");
  if (auto e = check_object(api, "api", {"updateCheck"})) return std::unexpected(*e);
  if (auto e = read_string(api, "api", "updateCheck", out.update_check)) return std::unexpected(*e);

  const auto& pages = root.at("pages");
  if (auto e = check_object(pages, "pages", {"support", "download"})) return std::unexpected(*e);
  if (auto e = read_string(pages, "pages", "support", out.support)) return std::unexpected(*e);
  if (auto e = read_string(pages, "pages", "download", out.download)) return std::unexpected(*e);

  const auto& help = root.at("help");
  if (auto e = check_object(help, "help", {"en-US", "zh-CN", "ms-MY"})) return std::unexpected(*e);
  for (int l = 0; l < 3; ++l) {
    const std::string path = join("help", help_languages[l]);
    const auto& entry = help.at(help_languages[l]);
    if (auto e = check_object(entry, path, {"whatsapp", "userGuide", "feedback"})) return std::unexpected(*e);
    for (int k = 0; k < 3; ++k)
      if (auto e = read_string(entry, path, help_keys[k], out.help[l][k])) return std::unexpected(*e);
  }

  const auto& hosts = root.at("additionalUpdateHosts");
  if (!hosts.is_array())
    return std::unexpected("invalid type: " + json_kind(hosts) + ", expected an array at additionalUpdateHosts");
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (!hosts[i].is_string())
      return std::unexpected("invalid type: " + json_kind(hosts[i]) + ", expected a string at additionalUpdateHosts[" +
                             std::to_string(i) + "]");
    out.additional_update_hosts.push_back(hosts[i].get<std::string>());
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "build-validated services.json: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(70);
}

}  // namespace

std::expected<url::Url, std::string> parse_service_url(std::string_view text) {
  auto code_points = text::decode_utf8(text);
  if (!code_points) return std::unexpected("Invalid absolute URL");
  for (char32_t c : *code_points)
    if (text::is_white_space(c) || text::is_control(c) || c == U'\\')
      return std::unexpected("URLs must not contain whitespace or backslashes");
  auto parsed = url::parse(text);
  if (!parsed) return std::unexpected("Invalid absolute URL");
  if (!parsed->has_host()) return std::unexpected("URL must have a host");
  if (parsed->scheme != "https" || !parsed->username.empty() || !parsed->password.empty() || parsed->fragment)
    return std::unexpected("Use HTTPS URLs without credentials or fragments (HTTP loopback is debug-only)");
  return *parsed;
}

std::expected<std::string, std::string> resolve_destination(std::string_view base, std::string_view destination,
                                                            bool api) {
  std::string absolute;
  if (destination.starts_with("/") && !destination.starts_with("//")) {
    std::string_view trimmed = base;
    while (trimmed.ends_with("/")) trimmed.remove_suffix(1);
    absolute = std::string(trimmed) + std::string(destination);
  } else if (destination.starts_with("https://") || destination.starts_with("http://")) {
    absolute = destination;
  } else {
    return std::unexpected("Destinations must be /root-relative paths or absolute HTTPS URLs");
  }
  auto parsed = parse_service_url(absolute);
  if (!parsed) return std::unexpected(parsed.error());
  if (api && parsed->query) return std::unexpected("API destinations must not include query parameters");
  return parsed->href();
}

std::string url_host(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || !parsed->host) fatal("a validated URL could not be read again");
  return *parsed->host;
}

std::expected<ServiceConfig, std::string> ServiceConfig::parse(std::string_view text) {
  auto config = read_config_text(text);
  if (!config) return std::unexpected(config.error());
  if (config->schema_version != 1) return std::unexpected("Unsupported services.json schemaVersion");

  auto website = parse_service_url(config->website_base_url);
  if (!website) return std::unexpected(website.error());
  if (website->pathname() != "/" || website->query)
    return std::unexpected("websiteBaseUrl must be an origin, without a path or query");
  const std::string base = website->href();

  ServiceConfig out;
  auto update_check = resolve_destination(base, config->update_check, true);
  if (!update_check) return std::unexpected(update_check.error());
  out.update_check_url = *update_check;

  auto support = resolve_destination(base, config->support, false);
  if (!support) return std::unexpected(support.error());
  auto download = resolve_destination(base, config->download, false);
  if (!download) return std::unexpected(download.error());
  out.download_page_url = *download;

  out.update_hosts.insert(url_host(base));
  out.update_hosts.insert(url_host(out.update_check_url));
  out.update_hosts.insert(url_host(out.download_page_url));

  for (const auto& entry : config->additional_update_hosts) {
    if (entry.find('*') != std::string::npos) return std::unexpected("Wildcard update hosts are not permitted");
    auto parsed = parse_service_url("https://" + entry);
    if (!parsed) return std::unexpected(parsed.error());
    if (*parsed->host != ascii_lower(entry) || parsed->port || parsed->pathname() != "/" || parsed->query)
      return std::unexpected("additionalUpdateHosts must contain exact hostnames, not URLs, wildcards or ports");
    out.update_hosts.insert(*parsed->host);
  }

  out.link_hosts = out.update_hosts;
  out.link_hosts.insert(url_host(*support));
  for (int l = 0; l < 3; ++l) {
    for (int k = 0; k < 3; ++k) {
      auto link = resolve_destination(base, config->help[l][k], false);
      if (!link) return std::unexpected(link.error());
      out.link_hosts.insert(url_host(*link));
    }
  }
  return out;
}

std::expected<ServiceConfig, std::string> ServiceConfig::load() { return parse(embedded_services_json()); }

const ServiceConfig& ServiceConfig::global() {
  static const ServiceConfig config = [] {
    auto loaded = load();
    if (!loaded) fatal(loaded.error());
    return std::move(*loaded);
  }();
  return config;
}

}  // namespace tallowen::updates
