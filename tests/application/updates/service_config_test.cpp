/*
 * Tests how the service configuration is read from JSON text into resolved addresses and two sets
 * of hosts. Most tests start from one valid configuration, change a value, turn it back into text
 * and parse that, then check either the resolved result or the exact error message. Faults that a
 * JSON object cannot express, such as a duplicate key, are made by editing the text itself. The
 * shipped configuration is loaded and held to the same rules, and the small URL helpers are called
 * directly at the end.
 */
#include "application/updates/service_config.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "application/updates/build_config.hpp"

namespace tallowen::updates {
namespace {

using nlohmann::ordered_json;

// A valid configuration to change one value at a time.
ordered_json valid_config() {
  ordered_json help = {{"whatsapp", "https://chat.whatsapp.example/60300000000"},
                       {"userGuide", "/docs/"},
                       {"feedback", "/contact"}};
  // Key order matters here: ordered_json keeps it when dumping, and the strict schema test edits
  // the dumped text by searching for pieces such as a comma followed by the additionalUpdateHosts
  // key.
  return ordered_json{{"schemaVersion", 1},
                      {"websiteBaseUrl", "https://tallowen.example"},
                      {"api", {{"updateCheck", "https://updates.tallowen.example/v1/check"}}},
                      {"pages", {{"support", "/contact"}, {"download", "/download"}}},
                      {"help", {{"en-US", help}, {"zh-CN", help}, {"ms-MY", help}}},
                      {"additionalUpdateHosts", ordered_json::array({"www.tallowen.example"})}};
}

std::expected<ServiceConfig, std::string> parse_json(const ordered_json& config) {
  // dump() throws on text that is not valid UTF-8, so test values with non-ASCII characters have
  // to be well-formed.
  return ServiceConfig::parse(config.dump());
}

TEST(ServiceConfig, TheShippedConfigurationPassesEveryRule) {
  auto config = ServiceConfig::load();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_TRUE(config->update_check_url.starts_with("https://"));
  EXPECT_TRUE(config->download_page_url.starts_with("https://"));
  // Each update host must also be a link host, or an address good enough for an update would be
  // refused as a page link.
  for (const auto& host : config->update_hosts) {
    EXPECT_TRUE(config->link_hosts.contains(host)) << host;
    // No real maker exists: every outside place is a reserved example name.
    EXPECT_TRUE(host.ends_with(".example")) << host;
  }
  for (const auto& host : config->link_hosts) EXPECT_TRUE(host.ends_with(".example")) << host;
  // The process-wide value is the same, loaded once.
  EXPECT_EQ(&ServiceConfig::global(), &ServiceConfig::global());
  // Comparing with a separately loaded value shows that the shared instance comes from the same
  // data as load().
  EXPECT_EQ(ServiceConfig::global().update_check_url, config->update_check_url);
}

TEST(ServiceConfig, ResolvesDestinationsAndCollectsHosts) {
  auto config = parse_json(valid_config());
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->update_check_url, "https://updates.tallowen.example/v1/check");
  EXPECT_EQ(config->download_page_url, "https://tallowen.example/download");
  const std::unordered_set<std::string> update_hosts{"tallowen.example", "updates.tallowen.example",
                                                     "www.tallowen.example"};
  EXPECT_EQ(config->update_hosts, update_hosts);
  auto link_hosts = update_hosts;
  link_hosts.insert("chat.whatsapp.example");
  EXPECT_EQ(config->link_hosts, link_hosts);
}

TEST(ServiceConfig, WebsiteOriginFormsAndPorts) {
  auto with_port = valid_config();
  // The port stays in the resolved addresses, but update_hosts holds the bare lower-case name. The
  // closing slash of the base does not double the leading slash of /api/check.
  with_port["websiteBaseUrl"] = "https://Tallowen.example:8443/";
  with_port["api"]["updateCheck"] = "/api/check";
  auto config = parse_json(with_port);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->update_check_url, "https://tallowen.example:8443/api/check");
  EXPECT_EQ(config->download_page_url, "https://tallowen.example:8443/download");
  EXPECT_TRUE(config->update_hosts.contains("tallowen.example"));
}

TEST(ServiceConfig, RefusesEachFaultWithItsRulesMessage) {
  const std::string https_message = "Use HTTPS URLs without credentials or fragments (HTTP loopback is debug-only)";
  const std::string destinations = "Destinations must be /root-relative paths or absolute HTTPS URLs";
  const std::string exact_hosts = "additionalUpdateHosts must contain exact hostnames, not URLs, wildcards or ports";
  struct Fault {
    const char* pointer;  // JSON pointer of the value to change
    ordered_json value;
    std::string message;
  };
  const Fault faults[] = {
      {"/schemaVersion", 2, "Unsupported services.json schemaVersion"},
      {"/websiteBaseUrl", "https://tallowen.example/en/", "websiteBaseUrl must be an origin, without a path or query"},
      {"/websiteBaseUrl", "https://tallowen.example/?a=1", "websiteBaseUrl must be an origin, without a path or query"},
      {"/websiteBaseUrl", "http://tallowen.example", https_message},
      {"/websiteBaseUrl", "https://tallowen.example/#top", https_message},
      {"/websiteBaseUrl", "tallowen.example", "Invalid absolute URL"},
      {"/websiteBaseUrl", "mailto:a@tallowen.example", "URL must have a host"},
      {"/pages/support", "//tallowen.example/contact", destinations},
      {"/pages/support", "HTTPS://tallowen.example/contact", destinations},
      {"/pages/support", "ftp://tallowen.example/contact", destinations},
      {"/pages/support", "", destinations},
      {"/pages/support", "contact", destinations},
      {"/pages/support", "http://tallowen.example/contact", https_message},
      {"/pages/download", "/download#latest", https_message},
      {"/pages/download", "https://user@tallowen.example/download", https_message},
      {"/pages/download", "https://user:pw@tallowen.example/download", https_message},
      {"/pages/download", "/down load", "URLs must not contain whitespace or backslashes"},
      {"/pages/download", "/down\\load", "URLs must not contain whitespace or backslashes"},
      {"/pages/download", "/down\xC2\x85load", "URLs must not contain whitespace or backslashes"},
      {"/pages/download", "/down\xE3\x80\x80load", "URLs must not contain whitespace or backslashes"},
      {"/api/updateCheck", "https://updates.tallowen.example/v1/check?x=1",
       "API destinations must not include query parameters"},
      {"/api/updateCheck", "https://updates.tallowen.example/v1/check?",
       "API destinations must not include query parameters"},
      {"/additionalUpdateHosts/0", "*.tallowen.example", "Wildcard update hosts are not permitted"},
      {"/additionalUpdateHosts/0", "www.tallowen.example:443", exact_hosts},
      {"/additionalUpdateHosts/0", "www.tallowen.example:8443", exact_hosts},
      {"/additionalUpdateHosts/0", "www.tallowen.example/path", exact_hosts},
      {"/additionalUpdateHosts/0", "1.2", exact_hosts},
      {"/additionalUpdateHosts/0", "b\xC3\xBC" "cher.example", exact_hosts},
      {"/additionalUpdateHosts/0", "", "Invalid absolute URL"},
      {"/additionalUpdateHosts/0", " www.tallowen.example", "URLs must not contain whitespace or backslashes"},
      {"/additionalUpdateHosts/0", "user@www.tallowen.example", https_message},
      {"/help/ms-MY/feedback", "contact", destinations},
      {"/help/zh-CN/whatsapp", "http://chat.whatsapp.example/1", https_message},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(std::string(f.pointer) + " = " + f.value.dump());
    auto config = valid_config();
    // The pointer must name an existing value. A misspelled one would add a new key instead, and
    // the strict schema would then answer with a different message from the one expected.
    config[ordered_json::json_pointer(f.pointer)] = f.value;
    auto parsed = parse_json(config);
    // An assertion is used instead of an expectation because error() below may only be read when
    // parsing failed.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), f.message);
  }
}

TEST(ServiceConfig, ThePageAndHelpLinksMayCarryQueries) {
  auto config = valid_config();
  // Only API destinations refuse a query; page and help links keep theirs in the resolved address.
  config["pages"]["download"] = "/download?channel=stable";
  config["help"]["en-US"]["userGuide"] = "https://tallowen.example/docs/?lang=en";
  auto parsed = parse_json(config);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->download_page_url, "https://tallowen.example/download?channel=stable");
}

TEST(ServiceConfig, AdditionalHostsAreExactNames) {
  auto config = valid_config();
  config["additionalUpdateHosts"] = ordered_json::array({"WWW.Tallowen.EXAMPLE", "tallowen.example", "[::1]"});
  auto parsed = parse_json(config);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_TRUE(parsed->update_hosts.contains("www.tallowen.example"));
  EXPECT_TRUE(parsed->update_hosts.contains("[::1]"));
  EXPECT_EQ(parsed->update_hosts.size(), 4u);  // the repeated website host counts once

  config["additionalUpdateHosts"] = ordered_json::array();
  parsed = parse_json(config);
  ASSERT_TRUE(parsed) << parsed.error();
  // An empty list is allowed and leaves the two hosts that the website and the update check bring
  // in themselves.
  EXPECT_EQ(parsed->update_hosts.size(), 2u);
}

TEST(ServiceConfig, ReportsTheFirstFailingRule) {
  // Faults in two places: the earlier destination's message wins.
  auto config = valid_config();
  // The ms-MY fault is set first here, but zh-CN stands earlier in the configuration, so its
  // fragment error is the one reported. The two faults have different messages, which makes the
  // order visible.
  config["help"]["ms-MY"]["feedback"] = "nowhere";
  config["help"]["zh-CN"]["userGuide"] = "/docs/#top";
  auto parsed = parse_json(config);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "Use HTTPS URLs without credentials or fragments (HTTP loopback is debug-only)");
  // A fault in the last help link alone is found.
  config = valid_config();
  config["help"]["ms-MY"]["feedback"] = "nowhere";
  parsed = parse_json(config);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "Destinations must be /root-relative paths or absolute HTTPS URLs");
}

TEST(ServiceConfig, TheSchemaIsStrictAtEveryLevel) {
  const std::string valid = valid_config().dump();
  // Replaces only the first occurrence, so a help edit lands in en-US, the first language. The
  // searched piece must match the compact dump exactly, without spaces after colons or commas.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = valid;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Text {
    const char* what;
    std::string text;
    const char* message_part;
  };
  // These are edits of the text because an ordered_json value cannot hold a duplicate key or
  // trailing text. The version must be written as a whole number: 1.0 is refused although it
  // equals 1, and 4294967296 is 2^32, one more than 32 unsigned bits can hold. A duplicate is
  // refused even when both values agree.
  const Text texts[] = {
      {"negative version", replace("\"schemaVersion\":1", "\"schemaVersion\":-1"), "schemaVersion"},
      {"fractional version", replace("\"schemaVersion\":1", "\"schemaVersion\":1.0"), "schemaVersion"},
      {"too large version", replace("\"schemaVersion\":1", "\"schemaVersion\":4294967296"), "schemaVersion"},
      {"version as text", replace("\"schemaVersion\":1", "\"schemaVersion\":\"1\""), "schemaVersion"},
      {"missing hosts", replace(",\"additionalUpdateHosts\":[\"www.tallowen.example\"]", ""), "additionalUpdateHosts"},
      {"extra top key", replace("\"schemaVersion\":1", "\"schemaVersion\":1,\"extra\":true"), "extra"},
      {"extra api key", replace("{\"updateCheck\"", "{\"status\":\"/s\",\"updateCheck\""), "status"},
      {"extra help language", replace("\"help\":{", "\"help\":{\"fr-FR\":{},"), "fr-FR"},
      {"extra help key", replace("{\"whatsapp\"", "{\"phone\":\"1\",\"whatsapp\""), "phone"},
      {"duplicate key", replace("\"schemaVersion\":1", "\"schemaVersion\":1,\"schemaVersion\":1"), "duplicate"},
      {"host of wrong type", replace("[\"www.tallowen.example\"]", "[7]"), "additionalUpdateHosts"},
      {"trailing text", valid + " {}", ""},
      {"not JSON", "services", ""},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.what);
    auto parsed = ServiceConfig::parse(t.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().find(t.message_part), std::string::npos) << parsed.error();
  }
  // White space around the document is the one kind of surrounding text that is accepted.
  EXPECT_TRUE(ServiceConfig::parse(" \n" + valid + "\n\t "));
}

TEST(ServiceConfig, DestinationAndHostHelpers) {
  // The base already ends in a slash, so a lone slash must give the base itself and not a doubled
  // slash.
  EXPECT_EQ(resolve_destination("https://tallowen.example/", "/", false), "https://tallowen.example/");
  EXPECT_EQ(resolve_destination("https://tallowen.example/", "/docs/", false), "https://tallowen.example/docs/");
  // An absolute destination replaces the base altogether. It also comes back normalized: the host
  // in lower case and the default port 443 dropped.
  EXPECT_EQ(resolve_destination("https://tallowen.example/", "https://Other.EXAMPLE:443/x", true),
            "https://other.example/x");
  // The host helper leaves the port out, which is why host sets can be compared without regard to
  // ports.
  EXPECT_EQ(url_host("https://other.example:8443/x"), "other.example");
  auto parsed = parse_service_url("https://tallowen.example:8443/a?b=1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->port, 8443);
}

}  // namespace
}  // namespace tallowen::updates
