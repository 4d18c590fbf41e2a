/*
 * Checks which links validate_approved_url lets through and how it reports the others. A table
 * runs links against a small configuration built here, either as update links or as page links,
 * and compares the serialized link or the error's code and message. A second test puts the shipped
 * configuration's own addresses and hosts through the same function, so an edit there cannot leave
 * the application refusing its own links.
 */
#include "application/updates/approved_links.hpp"

#include <gtest/gtest.h>

namespace tallowen::updates {
namespace {

ServiceConfig test_config() {
  ServiceConfig config;
  config.update_check_url = "https://updates.tallowen.example/v1/check";
  config.download_page_url = "https://tallowen.example/download";
  config.update_hosts = {"tallowen.example", "updates.tallowen.example", "192.0.2.10"};
  // Page links accept the update hosts plus the chat host, while update links accept only the
  // three hosts above. The chat host is therefore what tells the two kinds apart in the table.
  config.link_hosts = config.update_hosts;
  config.link_hosts.insert("chat.whatsapp.example");
  return config;
}

TEST(ApprovedLinks, AcceptsOnlyHttpsLinksToApprovedHosts) {
  const auto config = test_config();
  struct Case {
    const char* link;
    bool page_link;
    const char* expected;  // the serialized link, or the refusal message
  };
  const Case cases[] = {
      {"https://tallowen.example/download", false, "https://tallowen.example/download"},
      {"HTTPS://TALLOWEN.Example/Download", false, "https://tallowen.example/Download"},
      {"https://tallowen.example:8443/a?b=1#c", true, "https://tallowen.example:8443/a?b=1#c"},
      {"https://tallowen.example:443/x", false, "https://tallowen.example/x"},
      {"https://192.0.2.10/x", false, "https://192.0.2.10/x"},
      {"https://0xC0.0.2.10/x", false, "https://192.0.2.10/x"},
      {"https://chat.whatsapp.example/60300000000", true, "https://chat.whatsapp.example/60300000000"},
      {"https://chat.whatsapp.example/60300000000", false, unapproved_link_message},
      {"http://tallowen.example/download", false, unapproved_link_message},
      {"https://user@tallowen.example/", true, unapproved_link_message},
      {"https://:secret@tallowen.example/", true, unapproved_link_message},
      {"https://198.51.100.7/", true, unapproved_link_message},
      {"https://www.tallowen.example/", true, unapproved_link_message},
      {"https://tallowen.example.evil.example/", true, unapproved_link_message},
      {"ftp://tallowen.example/", true, unapproved_link_message},
      {"mailto:help@tallowen.example", true, no_host_message},
      {"file:///etc/passwd", true, no_host_message},
      {"not a link", true, invalid_link_message},
      {"/download", false, invalid_link_message},
      {"", true, invalid_link_message},
      {"https://", true, invalid_link_message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + (c.page_link ? " (page link)" : " (update link)"));
    auto result = validate_approved_url(c.link, c.page_link, config);
    // One expected text serves both outcomes: a link accepted by mistake still fails, because its
    // href differs from the refusal message.
    if (result) {
      EXPECT_EQ(result->href(), c.expected);
    } else {
      EXPECT_EQ(result.error().code(), "update_invalid_url");
      EXPECT_EQ(result.error().text(), c.expected);
    }
  }
}

TEST(ApprovedLinks, TheShippedConfigurationApprovesItsOwnLinks) {
  const auto& config = ServiceConfig::global();
  EXPECT_TRUE(validate_approved_url(config.update_check_url, false));
  EXPECT_TRUE(validate_approved_url(config.download_page_url, false));
  EXPECT_TRUE(validate_approved_url(config.download_page_url, true));
  // Update hosts must also pass as page links, so link_hosts has to contain them.
  for (const auto& host : config.update_hosts) {
    EXPECT_TRUE(validate_approved_url("https://" + host + "/any", false)) << host;
    EXPECT_TRUE(validate_approved_url("https://" + host + "/any", true)) << host;
  }
}

}  // namespace
}  // namespace tallowen::updates
