#include "infrastructure/url/url.hpp"

#include <gtest/gtest.h>

#include "domain/text/unicode.hpp"

namespace tallowen::url {
namespace {

struct Case {
  const char* input;
  const char* base;      // nullptr: no base
  const char* expected;  // nullptr: the parse fails
};

// Cases from the URL Standard's rules: scheme and host case, default ports,
// credentials, percent-encoding sets, dot segments, hosts of every kind,
// and relative references.
const Case cases[] = {
    // schemes, hosts and ports
    {"https://EXAMPLE.com/", nullptr, "https://example.com/"},
    {"HTTPS://Example.COM:443/a/../b/./c", nullptr, "https://example.com/b/c"},
    {"https://example.com", nullptr, "https://example.com/"},
    {"https://example.com:8443", nullptr, "https://example.com:8443/"},
    {"https://example.com:0443/", nullptr, "https://example.com/"},
    {"https://example.com:/", nullptr, "https://example.com/"},
    {"http://example.com:80/", nullptr, "http://example.com/"},
    {"http://example.com:443/", nullptr, "http://example.com:443/"},
    {"https://example.com:65535/", nullptr, "https://example.com:65535/"},
    {"https://example.com:65536/", nullptr, nullptr},
    {"https://example.com:12a/", nullptr, nullptr},
    {"https:example.com", nullptr, "https://example.com/"},
    {"https:///example.com", nullptr, "https://example.com/"},
    {"https:\\\\example.com\\a\\b", nullptr, "https://example.com/a/b"},
    {"https://", nullptr, nullptr},
    {"https://:443", nullptr, nullptr},
    {"https://exa mple.com/", nullptr, nullptr},
    {"https://exa<mple.com/", nullptr, nullptr},
    {"https://ex%41mple.com/", nullptr, "https://example.com/"},
    {"https://ex%2541mple.com/", nullptr, nullptr},
    {" \thttps://exa\nmple.com/ \r\n", nullptr, "https://example.com/"},
    // credentials
    {"https://user:pass@example.com/", nullptr, "https://user:pass@example.com/"},
    {"https://user@example.com/", nullptr, "https://user@example.com/"},
    {"https://:pass@example.com/", nullptr, "https://:pass@example.com/"},
    {"https://@example.com/", nullptr, "https://example.com/"},
    {"https://a@b@example.com/", nullptr, "https://a%40b@example.com/"},
    {"https://a b:c;d@example.com/", nullptr, "https://a%20b:c%3Bd@example.com/"},
    {"https://user@/", nullptr, nullptr},
    // paths, queries and fragments
    {"https://example.com/a b?c d#e f", nullptr, "https://example.com/a%20b?c%20d#e%20f"},
    {"https://example.com/?a'b", nullptr, "https://example.com/?a%27b"},
    {"foo://host/?a'b", nullptr, "foo://host/?a'b"},
    {"https://example.com/%7Efoo", nullptr, "https://example.com/%7Efoo"},
    {"https://example.com/\xC3\xA9?\xC3\xA9#\xC3\xA9", nullptr, "https://example.com/%C3%A9?%C3%A9#%C3%A9"},
    {"https://example.com/a\"b<c>{d}`e", nullptr, "https://example.com/a%22b%3Cc%3E%7Bd%7D%60e"},
    {"https://example.com/#a`b<c", nullptr, "https://example.com/#a%60b%3Cc"},
    {"https://example.com/?", nullptr, "https://example.com/?"},
    {"https://example.com/#", nullptr, "https://example.com/#"},
    {"https://example.com/a/%2e%2E/b", nullptr, "https://example.com/b"},
    {"https://example.com/a/..", nullptr, "https://example.com/"},
    {"https://example.com/a/.", nullptr, "https://example.com/a/"},
    {"https://example.com/../../x", nullptr, "https://example.com/x"},
    {"https://example.com/a/./b/../c", nullptr, "https://example.com/a/c"},
    // IPv4 in all its forms
    {"https://0x7f.1/", nullptr, "https://127.0.0.1/"},
    {"https://1.2/", nullptr, "https://1.0.0.2/"},
    {"https://0300.0250.0.1/", nullptr, "https://192.168.0.1/"},
    {"https://4294967295/", nullptr, "https://255.255.255.255/"},
    {"https://4294967296/", nullptr, nullptr},
    {"https://1.2.3.4./", nullptr, "https://1.2.3.4/"},
    {"https://1.2.3.4.5/", nullptr, nullptr},
    {"https://256.0.0.1/", nullptr, nullptr},
    {"https://1.2.3.09/", nullptr, nullptr},
    {"https://foo.0x/", nullptr, nullptr},
    {"https://foo.09/", nullptr, nullptr},
    {"https://foo.1a/", nullptr, "https://foo.1a/"},
    // IPv6
    {"https://[::1]/", nullptr, "https://[::1]/"},
    {"https://[0:0:0:0:0:0:0:1]:8080/", nullptr, "https://[::1]:8080/"},
    {"https://[2001:DB8::0:1]/", nullptr, "https://[2001:db8::1]/"},
    {"https://[1:0:0:2:0:0:0:3]/", nullptr, "https://[1:0:0:2::3]/"},
    {"https://[1:0::]/", nullptr, "https://[1::]/"},
    {"https://[::ffff:192.168.0.1]/", nullptr, "https://[::ffff:c0a8:1]/"},
    {"https://[1::2::3]/", nullptr, nullptr},
    {"https://[::1/", nullptr, nullptr},
    {"https://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
    {"https://[::1.2.3]/", nullptr, nullptr},
    // internationalized names
    {"https://b\xC3\xBC" "cher.example/", nullptr, "https://xn--bcher-kva.example/"},
    {"https://B\xC3\x9C" "CHER.example/", nullptr, "https://xn--bcher-kva.example/"},
    {"https://%C3%BC.example/", nullptr, "https://xn--tda.example/"},
    {"https://xn--bcher-kva.example/", nullptr, "https://xn--bcher-kva.example/"},
    {"https://\xEF\xBC\xA5\xEF\xBC\xB8.example/", nullptr, "https://ex.example/"},
    {"https://%FF.example/", nullptr, nullptr},
    // other schemes
    {"mailto:someone@example.com", nullptr, "mailto:someone@example.com"},
    {"foo://Host/p", nullptr, "foo://Host/p"},
    {"foo:/a/../b", nullptr, "foo:/b"},
    {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
    {"file://localhost/etc/x", nullptr, "file:///etc/x"},
    {"file:///a/../../b", nullptr, "file:///b"},
    {"file:///C|/x", nullptr, "file:///C:/x"},
    // relative references
    {"/other", "https://updates.example/v1/check?x=1", "https://updates.example/other"},
    {"next", "https://updates.example/v1/check?x=1", "https://updates.example/v1/next"},
    {"../up", "https://updates.example/v1/check?x=1", "https://updates.example/up"},
    {"?q=2", "https://updates.example/v1/check?x=1", "https://updates.example/v1/check?q=2"},
    {"#f", "https://updates.example/v1/check?x=1", "https://updates.example/v1/check?x=1#f"},
    {"", "https://updates.example/v1/check?x=1#g", "https://updates.example/v1/check?x=1"},
    {"//cdn.example/x", "https://updates.example/v1/check", "https://cdn.example/x"},
    {"\\\\evil.example\\x", "https://updates.example/v1/check", "https://evil.example/x"},
    {"https:rel", "https://updates.example/v1/check", "https://updates.example/v1/rel"},
    {"http://other.example", "https://updates.example/v1/check", "http://other.example/"},
    {"  /with space  ", "https://updates.example:8443/", "https://updates.example:8443/with%20space"},
    {"x", "mailto:a@b", nullptr},
    {"#frag", "mailto:a@b", "mailto:a@b#frag"},
    {"/relative", nullptr, nullptr},
    {"example.com", nullptr, nullptr},
};

TEST(UrlParser, FollowsTheStandardsRules) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("input: ") + c.input + (c.base ? std::string(" base: ") + c.base : ""));
    std::optional<Url> base;
    if (c.base) {
      base = parse(c.base);
      ASSERT_TRUE(base.has_value());
    }
    const auto parsed = parse(c.input, base ? &*base : nullptr);
    if (c.expected == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << parsed->href();
    } else {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(parsed->href(), c.expected);
      // Serialization is stable: the output parses to itself.
      const auto again = parse(parsed->href());
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(again->href(), c.expected);
    }
  }
}

TEST(UrlParser, ExposesItsComponents) {
  const auto u = parse("https://User:Pw@Updates.Example:8443/a/b?x=1#top");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "User");
  EXPECT_EQ(u->password, "Pw");
  EXPECT_EQ(u->host, "updates.example");
  EXPECT_EQ(u->host_kind, HostKind::Domain);
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->pathname(), "/a/b");
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->fragment, "top");
  EXPECT_TRUE(u->has_credentials());
  EXPECT_EQ(u->serialize(/*exclude_fragment=*/true), "https://User:Pw@updates.example:8443/a/b?x=1");

  const auto mail = parse("mailto:someone@example.com");
  ASSERT_TRUE(mail);
  EXPECT_FALSE(mail->host.has_value());
  EXPECT_FALSE(mail->has_host());
  EXPECT_TRUE(mail->has_opaque_path);

  const auto file = parse("file:///etc/hosts");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->host, "");
  EXPECT_FALSE(file->has_host());

  EXPECT_EQ(parse("https://1.2/")->host_kind, HostKind::IPv4);
  EXPECT_EQ(parse("https://[::1]/")->host_kind, HostKind::IPv6);
  EXPECT_EQ(parse("foo://Host/")->host_kind, HostKind::Opaque);
}

TEST(UrlParser, BuildsFormEncodedQueries) {
  struct QueryCase {
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* expected;
  };
  const QueryCase queries[] = {
      {{{"product", "Tallowen"}, {"current_version", "1.0.5"}}, "product=Tallowen&current_version=1.0.5"},
      {{{"a b", "c&d=e"}}, "a+b=c%26d%3De"},
      {{{"x", "\xC3\xA9*-._~!'()+,/:;@"}}, "x=%C3%A9*-._%7E%21%27%28%29%2B%2C%2F%3A%3B%40"},
      {{{"version", "1.0.0-rc.1+7"}}, "version=1.0.0-rc.1%2B7"},
      {{}, ""},
  };
  for (const auto& q : queries) EXPECT_EQ(form_urlencode(q.pairs), q.expected);

  auto u = parse("https://updates.example/v1/check");
  ASSERT_TRUE(u);
  append_query_pairs(*u, {{"product", "Tallowen"}, {"current_version", "1.0.5"}});
  EXPECT_EQ(u->href(), "https://updates.example/v1/check?product=Tallowen&current_version=1.0.5");
  auto with_query = parse("https://updates.example/v1/check?a=1");
  append_query_pairs(*with_query, {{"b", "2"}});
  EXPECT_EQ(with_query->href(), "https://updates.example/v1/check?a=1&b=2");
}

TEST(UnicodeText, ClassifiesWhiteSpaceAndControls) {
  EXPECT_TRUE(text::is_white_space(U' '));
  EXPECT_TRUE(text::is_white_space(U'\u00A0'));
  EXPECT_TRUE(text::is_white_space(U'\u3000'));
  EXPECT_TRUE(text::is_white_space(U'\u2028'));
  EXPECT_FALSE(text::is_white_space(U'\u200B'));  // zero width space is not White_Space
  EXPECT_TRUE(text::is_control(U'\u0085'));
  EXPECT_TRUE(text::is_control(U'\u007F'));
  EXPECT_FALSE(text::is_control(U'\u00A0'));
  EXPECT_EQ(text::trim_white_space("\xE3\x80\x80 v1.2\t\xC2\xA0"), "v1.2");
  EXPECT_EQ(text::trim_white_space("   "), "");
  EXPECT_FALSE(text::valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(text::valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_TRUE(text::valid_utf8("\xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace tallowen::url
