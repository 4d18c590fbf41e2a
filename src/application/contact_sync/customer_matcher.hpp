#pragma once
// The live customers of a company by their e-mail and phone keys, for
// finding the customer a received contact denotes (same_email, same_phone):
// of several matches the most recently updated. The pass keeps one for all
// its applies and tells it of every customer it writes. One thread.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::contact_sync {

class CustomerMatcher {
 public:
  // The company's live customers, read on the connection.
  static Result<CustomerMatcher> load(db::Connection& conn, std::string_view company_id);

  // The customer matching the e-mail, else the phone, most recently updated
  // first; empty when none.
  std::string find(std::string_view email, std::string_view phone) const;
  // Whether what find answers for this e-mail and phone may depend on the
  // customers `ids` becoming what they are about to be, with these e-mail
  // and phone keys: a key of the contact is among those keys, or names one
  // of them now (or did before).
  bool names_any(std::string_view email, std::string_view phone, const std::unordered_set<std::string>& ids,
                 const std::unordered_set<std::string>& email_keys,
                 const std::unordered_set<std::string>& phone_keys) const;
  // Records a customer as it now stands (a deleted one matches nothing).
  void put(const std::string& id, std::string_view email, std::string_view phone, std::string updated_at, bool live);

 private:
  struct Row {
    std::string email_key;
    std::string phone_key;
    std::string updated_at;
    bool live = false;
  };
  std::unordered_map<std::string, Row> rows_;
  std::unordered_multimap<std::string, std::string> by_email_;
  std::unordered_multimap<std::string, std::string> by_phone_;
};

}  // namespace tallowen::contact_sync
