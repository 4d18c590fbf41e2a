#pragma once
// Web addresses after the WHATWG URL Standard: the basic URL parser (with an
// optional base, for relative references such as redirect targets), host
// parsing (domains through IDNA to ASCII, IPv4 in all its numeric forms,
// IPv6, opaque hosts of other schemes), percent-encoding and the serializer.
// Setters, the state-override mode and non-UTF-8 encodings are not needed
// here and are not built.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallowen::url {

enum class HostKind { Domain, IPv4, IPv6, Opaque, Empty };

struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  // The host as serialized (an IPv6 address within brackets); absent for a
  // URL without a host, empty for the empty host of a file URL.
  std::optional<std::string> host;
  HostKind host_kind = HostKind::Empty;
  std::optional<std::uint16_t> port;  // never the scheme's default port
  // Either a list of segments or one opaque text ("mailto:x", "data:...").
  bool has_opaque_path = false;
  std::string opaque_path;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  // A non-empty host: a domain, an IP address or an opaque host.
  bool has_host() const { return host.has_value() && !host->empty(); }
  bool has_credentials() const { return !username.empty() || !password.empty(); }

  std::string pathname() const;
  std::string serialize(bool exclude_fragment = false) const;
  std::string href() const { return serialize(); }

  bool operator==(const Url&) const = default;
};

// Parses `input`, resolving it against `base` when one is given. Nothing on
// failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The host parser: the serialized host, or nothing on failure.
struct Host {
  std::string text;
  HostKind kind = HostKind::Domain;
};
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// The port that a special scheme leaves out of its URLs.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// Percent-decoding: every "%" followed by two hex digits becomes that byte;
// anything else, an incomplete escape included, stays as it is.
std::string percent_decode(std::string_view input);

// application/x-www-form-urlencoded serialization of name-value pairs.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// Appends pairs to the URL's query as URLSearchParams.append would.
void append_query_pairs(Url& url, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tallowen::url
