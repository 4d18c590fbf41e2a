// The matcher of customers by e-mail and phone: what find and names_any
// answer as customers are recorded, change their keys and are deleted.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "application/contact_sync/customer_matcher.hpp"

namespace tallowen::contact_sync {
namespace {

// Builds a matcher in memory from a list of puts, then asks it which customer an e-mail and phone
// lead to, and whether a contact depends on given customers or keys. Each Put holds the arguments
// of one put call, and matcher_of replays them in order. Repeating an id therefore stands for a
// later change of that customer, and live set to false for its deletion.
struct Put {
  std::string id, email, phone, updated_at;
  bool live = true;
};

CustomerMatcher matcher_of(const std::vector<Put>& puts) {
  CustomerMatcher matcher;
  // The order matters: a later put of the same id replaces the keys that find answers to.
  for (const Put& p : puts) matcher.put(p.id, p.email, p.phone, p.updated_at, p.live);
  return matcher;
}

TEST(CustomerMatcherTest, FindsTheMostRecentlyUpdatedCustomerOfAKey) {
  struct Case {
    std::string name;
    std::vector<Put> puts;
    std::string email, phone;
    std::string found;
  };
  // Among several customers of a key the latest updated_at wins, and on a tie the greater id, so
  // "b" beats "a" when both have "5". The candidates of e-mail and phone are ranked together: "b",
  // found by phone with "3", beats "a", found by e-mail with "1". Deleting the newer customer of a
  // shared key leaves the older one to be found.
  const std::vector<Case> cases = {
      {"an e-mail trimmed and folded", {{"a", "Ann@Example.com", "", "1"}}, "  ann@example.COM ", "", "a"},
      {"the phone's digits", {{"a", "", "+60 (3) 1234", "1"}}, "", "+6031234", "a"},
      {"no key given", {{"a", "ann@example.com", "+601", "1"}}, "", "", ""},
      {"no customer of the key", {{"a", "ann@example.com", "", "1"}}, "bob@example.com", "", ""},
      {"the newer of two", {{"a", "x@example.com", "", "2026-01-02"}, {"b", "x@example.com", "", "2026-01-01"}},
       "x@example.com", "", "a"},
      {"a tie goes to the greater id", {{"b", "x@example.com", "", "5"}, {"a", "x@example.com", "", "5"}},
       "x@example.com", "", "b"},
      {"e-mail and phone compared together", {{"a", "x@example.com", "", "1"}, {"b", "", "+602", "3"}},
       "x@example.com", "+602", "b"},
      {"an e-mail changed is found by its new key",
       {{"a", "old@example.com", "", "1"}, {"a", "new@example.com", "", "2"}}, "new@example.com", "", "a"},
      {"and not by its old one", {{"a", "old@example.com", "", "1"}, {"a", "new@example.com", "", "2"}},
       "old@example.com", "", ""},
      {"a key taken back is found again",
       {{"a", "old@example.com", "", "1"}, {"a", "new@example.com", "", "2"}, {"a", "old@example.com", "", "3"}},
       "old@example.com", "", "a"},
      {"a deleted customer is never found", {{"a", "x@example.com", "+601", "1"}, {"a", "", "", "2", false}},
       "x@example.com", "+601", ""},
      {"the others of a key stay", {{"a", "x@example.com", "", "9"}, {"b", "x@example.com", "", "1"},
       {"a", "", "", "9", false}}, "x@example.com", "", "b"},
  };
  for (const Case& c : cases) {
    const CustomerMatcher matcher = matcher_of(c.puts);
    // An empty text is the answer for no match, whether no key was given or none is known.
    EXPECT_EQ(matcher.find(c.email, c.phone), c.found) << c.name;
  }
}

TEST(CustomerMatcherTest, NamesTheCustomersAndKeysAContactDependsOn) {
  // Customer "a" is put twice, so it has a former e-mail besides its current one.
  const CustomerMatcher matcher =
      matcher_of({{"a", "old@example.com", "", "1"}, {"a", "ann@example.com", "+601", "2"}, {"b", "bob@example.com", "", "1"}});
  using Set = std::unordered_set<std::string>;
  struct Case {
    std::string name;
    std::string email, phone;
    Set ids, email_keys, phone_keys;
    bool names;
  };
  const std::vector<Case> cases = {
      {"a key among the keys", "New@example.com", "", {}, {"new@example.com"}, {}, true},
      {"a phone among the keys", "", "+60 9", {}, {}, {"+609"}, true},
      {"a customer of the e-mail", "ann@example.com", "", {"a"}, {}, {}, true},
      {"a customer of the phone", "", "+601", {"a"}, {}, {}, true},
      {"a key the customer had before", "old@example.com", "", {"a"}, {}, {}, true},
      {"another customer's key", "bob@example.com", "", {"a"}, {}, {}, false},
      {"no key", "", "", {"a", "b"}, {""}, {""}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matcher.names_any(c.email, c.phone, c.ids, c.email_keys, c.phone_keys), c.names) << c.name;
}

}  // namespace
}  // namespace tallowen::contact_sync
