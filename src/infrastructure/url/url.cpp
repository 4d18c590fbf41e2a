/*
 * Turns address text into a Url record and back. parse strips the input and runs it byte by byte
 * through a state machine that fills one Url, gathering unfinished pieces in a shared buffer; the
 * authority is first scanned for credentials and then rewound so that the host can be read on its
 * own. Hosts go through parse_host, which returns normalized text that serialize later joins as it
 * is. Components are percent-encoded while they are stored, so serializing encodes nothing, and
 * appended query pairs are encoded before they join the query.
 */
#include "infrastructure/url/url.hpp"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "domain/text/unicode.hpp"

namespace tallowen::url {

namespace {

// Lies outside the byte range 0 to 255, so the end of input can share an int with input bytes and
// fails the character tests below.
constexpr int eof = -1;

// These tests take an int so that eof and negative char values simply fail; the C library's
// versions depend on the locale and are undefined for most negative values.
bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ascii_alnum(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Expects a character that is_ascii_hex accepts; others fall through to the last formula and give
// a meaningless number. 'F' gives 70 - 65 + 10 = 15.
int hex_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}

// --- percent-encoding -------------------------------------------------

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, Form };

// The order of the cases is part of the logic: Form falls through Component, Userinfo and Path to
// Query, and each adds its own characters. SpecialQuery, Fragment and C0Control stand apart. For
// example '/' is caught under Userinfo but not under Path, so a slash in a password becomes %2F
// while the path set lets it pass.
bool in_encode_set(unsigned char c, EncodeSet set) {
  // Applies to every set, so non-ASCII text is escaped one UTF-8 byte at a time.
  if (c <= 0x1F || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::Form:
      if (c == '!' || (c >= '\'' && c <= ')') || c == '~') return true;
      [[fallthrough]];
    case EncodeSet::Component:
      // The range '$' to '&' includes '%', so Component and Form escape a percent sign. The other
      // sets let it pass, which keeps escapes already present in an address from being encoded
      // twice.
      if ((c >= '$' && c <= '&') || c == '+' || c == ',') return true;
      [[fallthrough]];
    case EncodeSet::Userinfo:
      if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|') return true;
      [[fallthrough]];
    case EncodeSet::Path:
      if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
      [[fallthrough]];
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::C0Control:
      return false;
  }
  return true;
}

void percent_encode_byte(unsigned char c, std::string& out) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[c >> 4];
  out += digits[c & 0xF];
}

// Membership is decided per byte and the result is appended, so feeding a UTF-8 sequence in
// one-byte calls, as parse does, gives the same output as one call.
void encode_append(std::string_view bytes, EncodeSet set, std::string& out) {
  for (unsigned char c : bytes) {
    if (in_encode_set(c, set)) percent_encode_byte(c, out);
    else out += static_cast<char>(c);
  }
}

}  // namespace

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Both digits must exist, so a trailing "%4" is copied as it stands. Output is not scanned
    // again: "%2541" gives "%41", not "A".
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex(input[i + 1]) && is_ascii_hex(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

namespace {

// --- hosts --------------------------------------------------------------

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Stricter than for an opaque host. The check runs after percent-decoding, so a '%' found here
// comes from "%25" or from an incomplete escape.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// UTS #46 ToASCII as the URL Standard calls it (CheckHyphens, STD3 rules and
// DNS length checks off). Plain ASCII names without A-labels only need
// lower-casing; everything else goes through libidn2's TR46 processing.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string result;
  bool has_a_label = false;
  if (ascii) {
    // An A-label can stand in a later label or in upper case, as in "a.XN--b", so the labels are
    // tested one by one.
    for (auto label : text::split(domain, '.'))
      if (label.size() >= 4 && lower(label.substr(0, 4)) == "xn--") has_a_label = true;
  }
  if (ascii && !has_a_label) {
    result = lower(domain);
  } else {
    // Percent-decoding can produce arbitrary bytes, while libidn2's u8 function expects UTF-8.
    if (!text::valid_utf8(domain)) return std::nullopt;
    std::string input(domain);
    char* output = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()),
                                  reinterpret_cast<uint8_t**>(&output), IDN2_NONTRANSITIONAL);
    // libidn2 allocates the output, so idn2_free has to release it. The owner is set up before the
    // result check so that the early return does not leak.
    std::unique_ptr<char, void (*)(void*)> owned(output, idn2_free);
    if (rc != IDN2_OK || output == nullptr) return std::nullopt;
    result = output;
  }
  if (result.empty()) return std::nullopt;
  // Tested on the result rather than the input, because the mapping can produce ASCII characters
  // from others, such as '/' from a full-width slash.
  for (unsigned char c : result)
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  return result;
}

// An IPv4 number: decimal, octal after "0", hexadecimal after "0x". Values
// too large for any address saturate above 2^32.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  // Reached with "0x", which counts as zero. A lone "0" is too short for either prefix and is read
  // as decimal.
  if (input.empty()) return 0;
  // Clamping after each digit keeps the product at or below 2^40 * 16 + 15, well within 64 bits.
  // The cap exceeds the largest limit in parse_ipv4, 2^32, so a clamped number is refused there.
  constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16) {
      if (!is_ascii_hex(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_ascii_digit(c)) return std::nullopt;
      digit = c - '0';
      // Matters for octal: "08" is no valid number.
      if (digit >= radix) return std::nullopt;
    }
    value = std::min<std::uint64_t>(saturated, value * radix + digit);
  }
  return value;
}

// Decides whether a name has to be an IPv4 address. Once the last label looks numeric, parse_host
// no longer accepts the name as a domain, so "a.1" fails. One trailing dot is ignored.
bool ends_in_a_number(std::string_view input) {
  auto parts = text::split(input, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  auto last = parts.back();
  // Digits count even when they form no valid number: "09" passes here and then makes parse_ipv4
  // fail.
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_ascii_digit(c); })) return true;
  return parse_ipv4_number(last).has_value();
}

// With fewer than four parts the last one fills the remaining bytes. For "127.1" the limit is
// 2^24, the last number 1 passes, and adding 127 << 24 gives 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = text::split(input, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last of n parts may fill 5 - n bytes: below 256 with four parts, below 2^32 with one. The
  // earlier parts were held to one byte above, so the sum cannot carry from one part into another.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) out += '.';
  }
  return out;
}

// Takes the text without its brackets. piece is the index of the next 16-bit group, and compress
// the index of the first group after "::", or -1 while there is none. Groups after the "::" are
// stored right behind it and moved to the end once the input is used up.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : eof; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" takes up one zero group itself, so it cannot stand beside eight written groups.
    ++piece;
    compress = piece;
  }
  while (at(p) != eof) {
    // Keeps address[piece] within the array.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // With a second "::" the number of zeros in either place would be ambiguous.
      if (compress != -1) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read were the first decimal number of an embedded IPv4 address, not
      // hexadecimal, so they are read again.
      p -= length;
      // The IPv4 address fills two groups, so it has to start at index 6 or earlier.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != eof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share one group: 192 and 168 give 192 * 256 + 168 = 0xC0A8. The
        // index moves on after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon cannot end the address. In "1::" the next character is the second colon,
      // which the following pass handles.
      if (at(p) == eof) return std::nullopt;
    } else if (at(p) != eof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    // Swaps the groups after "::" with the zeros at the end. "::1" leaves its 1 at index 1 with
    // compress 1 and piece 2, so swaps is 1 and index 1 trades places with index 7.
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // The group before the run has already written one colon, so one more completes the "::"; a
      // run at the start writes both. 1:0:0:0:0:0:0:1 becomes "1:", ":" and "1", that is [1::1].
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    unsigned v = address[i];
    do {
      hex.insert(hex.begin(), digits[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// --- path helpers -------------------------------------------------------

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':'; }
// Meant for the unread input: a third character has to end the segment, so "C|/x" matches and
// "C|x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The segments tested here keep escapes as they were typed, so the escaped spellings must be
// recognized too; otherwise "%2e%2e" would be stored as an ordinary segment.
bool is_single_dot(std::string_view s) { return s == "." || lower(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
  const auto l = lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// The user name, password, host and port of the base address.
void copy_authority(Url& url, const Url& base) {
  url.username = base.username;
  url.password = base.password;
  url.host = base.host;
  url.host_kind = base.host_kind;
  url.port = base.port;
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string preprocess(std::string_view input) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out += input[i];
  return out;
}

// Positions in the address grammar, one for each case in parse. Relative and RelativeSlash use
// base without a null test, so they may be entered only where a base is known to exist.
enum class State {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
  SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash, FileHost,
  PathStart, Path, OpaquePath, Query, Fragment,
};

// Leaves url untouched when the host is invalid.
bool assign_host(Url& url, std::string_view buffer, bool opaque) {
  auto host = parse_host(buffer, opaque);
  if (!host) return false;
  url.host = std::move(host->text);
  url.host_kind = host->kind;
  return true;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ws" ||
         scheme == "wss";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// The order of the tests matters: a leading bracket means IPv6 whatever the scheme, then opaque
// hosts keep their text, and the rest is decoded and converted to ASCII. IPv4 is tested last
// because decoding can produce digits: "%31.1" becomes "1.1" and then 1.0.0.1.
std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host{serialize_ipv6(*address), HostKind::IPv6};
  }
  if (is_opaque) {
    for (unsigned char c : input)
      if (is_forbidden_host_code_point(c)) return std::nullopt;
    Host host{{}, input.empty() ? HostKind::Empty : HostKind::Opaque};
    // '%' is neither forbidden nor encoded here, so escapes in an opaque host stay as written,
    // unlike in a domain.
    encode_append(input, EncodeSet::C0Control, host.text);
    return host;
  }
  if (input.empty()) return std::nullopt;
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return Host{serialize_ipv4(*address), HostKind::IPv4};
  }
  return Host{std::move(*ascii), HostKind::Domain};
}

// Makes one pass per byte and at least one more at the end, where c is eof. A state that wants its
// successor to see the same character lowers p by one, which the ++p at the foot of the loop
// cancels. The buffer is cleared when a piece is done, but SchemeStart and FileHost can pass
// theirs on.
std::optional<Url> parse(std::string_view raw_input, const Url* base) {
  const std::string input = preprocess(raw_input);
  const auto len = static_cast<std::ptrdiff_t>(input.size());
  Url url;
  State state = State::SchemeStart;
  std::string buffer;
  // at_sign_seen also means that a host must follow, and inside_brackets keeps the colons of an
  // IPv6 address from starting a port.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // Signed, because stepping back from the first character makes it -1 until the next ++p.
  std::ptrdiff_t p = 0;

  auto remaining_starts_with = [&](char c) { return p + 1 < len && input[p + 1] == c; };
  auto remaining = [&]() -> std::string_view {
    return p + 1 <= len ? std::string_view(input).substr(static_cast<std::size_t>(p + 1)) : std::string_view();
  };
  auto from_pointer = [&]() -> std::string_view {
    return p <= len ? std::string_view(input).substr(static_cast<std::size_t>(p)) : std::string_view();
  };

  for (;;) {
    // Without the cast to unsigned char, byte 0xFF could become -1 and pass for eof.
    const int c = p < len ? static_cast<unsigned char>(input[p]) : eof;
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer += ascii_lower(static_cast<char>(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          url.scheme = buffer;
          buffer.clear();
          // file is special too but has states of its own, so it is tested first. A special scheme
          // equal to that of the base may introduce a relative reference, as in "http:page".
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.is_special() && base != nullptr && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.is_special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.has_opaque_path = true;
            url.opaque_path.clear();
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // There was no scheme, as in "page.html", so reading starts over; ++p turns -1 into 0.
          p = -1;
        }
        break;

      case State::NoScheme:
        // Relative text needs a base, and an opaque path has no segments to resolve against, so
        // such a base accepts a lone fragment and nothing else.
        if (base == nullptr || (base->has_opaque_path && c != '#')) return std::nullopt;
        if (base->has_opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.has_opaque_path = true;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment = "";
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        url.scheme = base->scheme;
        if (c == '/' || (url.is_special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          copy_authority(url, *base);
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != eof) {
            // A new path replaces the base's query and last segment: "c" against /a/b?x gives
            // /a/c. Empty input keeps both.
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (url.is_special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          // A single slash keeps the authority of the base but not its path.
          copy_authority(url, *base);
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::SpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // The earlier '@' belonged to the credentials and is put back escaped, so the last one
          // marks the host: "a@b@host" gives the user name "a%40b".
          if (at_sign_seen) buffer = "%40" + buffer;
          at_sign_seen = true;
          for (char ch : buffer) {
            // The first ':' separates name and password; later ones are part of the password and
            // become %3A.
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            encode_append(std::string_view(&ch, 1), EncodeSet::Userinfo, password_token_seen ? url.password : url.username);
          }
          buffer.clear();
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // The buffer holds host and port, so p returns to its start, with one step more for the
          // coming ++p. In "//ab/" p stands at 4, drops to 1 and resumes at 2.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets) {
          // A port without a host is refused for non-special schemes as well, although these may
          // have an empty host otherwise.
          if (buffer.empty()) return std::nullopt;
          if (!assign_host(url, buffer, !url.is_special())) return std::nullopt;
          buffer.clear();
          state = State::Port;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
          --p;
          if (url.is_special() && buffer.empty()) return std::nullopt;
          if (!assign_host(url, buffer, !url.is_special())) return std::nullopt;
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint64_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint64_t>(d - '0');
              // Tested after each digit, so a long number cannot overflow. Leading zeros do no
              // harm: 0080 is 80.
              if (port > 65535) return std::nullopt;
            }
            const auto def = default_port(url.scheme);
            if (def && *def == port) url.port.reset();
            else url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::File:
        url.scheme = "file";
        url.host = "";
        url.host_kind = HostKind::Empty;
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.host_kind = base->host_kind;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != eof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) shorten_path(url);
            else url.path.clear();
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host = base->host;
            url.host_kind = base->host_kind;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0]))
              url.path.push_back(base->path[0]);
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            state = State::Path;  // the buffer becomes the first path segment
          } else if (buffer.empty()) {
            url.host = "";
            url.host_kind = HostKind::Empty;
            state = State::PathStart;
          } else {
            if (!assign_host(url, buffer, false)) return std::nullopt;
            // Compared after parse_host has lower-cased the name, so "LOCALHOST" matches too.
            if (*url.host == "localhost") {
              url.host = "";
              url.host_kind = HostKind::Empty;
            }
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        if (url.is_special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != eof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (url.is_special() && c == '\\');
        if (c == eof || slash || c == '?' || c == '#') {
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // A final ".." or "." names a folder, so an empty segment keeps the closing slash:
            // /a/b/.. becomes /a/ rather than /a.
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            // Storing "C|" as "C:" gives the form that shorten_path protects.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          }
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          const char ch = static_cast<char>(c);
          encode_append(std::string_view(&ch, 1), EncodeSet::Path, buffer);
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c == ' ') {
          const auto rest = remaining();
          // Escapes just the space directly before the delimiter: "a  ?" with two spaces keeps the
          // first and turns the second into %20.
          if (!rest.empty() && (rest.front() == '?' || rest.front() == '#')) url.opaque_path += "%20";
          else url.opaque_path += ' ';
        } else if (c != eof) {
          const char ch = static_cast<char>(c);
          encode_append(std::string_view(&ch, 1), EncodeSet::C0Control, url.opaque_path);
        }
        break;

      case State::Query:
        if (c == '#' || c == eof) {
          // The states that lead to Query set url.query first, so the dereference is valid;
          // Fragment relies on the same rule for url.fragment.
          encode_append(buffer, url.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query, *url.query);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Fragment:
        if (c != eof) {
          const char ch = static_cast<char>(c);
          encode_append(std::string_view(&ch, 1), EncodeSet::Fragment, *url.fragment);
        }
        break;
    }
    // Tested after the switch, because a state that met eof may have stepped back; one more pass
    // then lets the next state see eof too.
    if (p >= len) break;
    ++p;
  }
  return url;
}

std::string Url::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  // The slash goes before each segment, so the segments "a" and "" give /a/ and an empty list
  // gives an empty text.
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  // Without a host, an empty first segment would make the path start with "//" and be read back as
  // an authority. The parser drops the added dot segment again.
  if (!host && !has_opaque_path && path.size() > 1 && path[0].empty()) out += "/.";
  out += pathname();
  if (query) out += "?" + *query;
  if (!exclude_fragment && fragment) out += "#" + *fragment;
  return out;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  auto encode = [&](std::string_view text) {
    for (unsigned char c : text) {
      // Must come before the set test, since Form contains the space and would make it %20. A
      // literal '+' becomes %2B, so the two stay distinct.
      if (c == ' ') out += '+';
      else if (in_encode_set(c, EncodeSet::Form)) percent_encode_byte(c, out);
      else out += static_cast<char>(c);
    }
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i != 0) out += '&';
    encode(pairs[i].first);
    out += '=';
    encode(pairs[i].second);
  }
  return out;
}

void append_query_pairs(Url& url, const std::vector<std::pair<std::string, std::string>>& pairs) {
  const auto encoded = form_urlencode(pairs);
  // An empty query counts as none, so an address ending in "?" gets "?a=1" and not "?&a=1".
  if (url.query && !url.query->empty()) *url.query += "&" + encoded;
  else url.query = encoded;
}

}  // namespace tallowen::url
