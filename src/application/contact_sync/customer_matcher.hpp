#pragma once
// The live customers of a company by their e-mail and phone keys, for
// finding the customer a received contact denotes (same_email, same_phone):
// of several matches the most recently updated. The pass keeps one for all
// its applies and tells it of every customer it writes. One thread.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::contact_sync {

class CustomerMatcher {
 public:
  CustomerMatcher() = default;
  CustomerMatcher(CustomerMatcher&&) = default;  // the rows stay where they are
  CustomerMatcher& operator=(CustomerMatcher&&) = default;
  CustomerMatcher(const CustomerMatcher&) = delete;
  CustomerMatcher& operator=(const CustomerMatcher&) = delete;

  // The company's live customers, read on the connection.
  static Result<CustomerMatcher> load(db::Connection& conn, std::string_view company_id);

  // The customer matching the e-mail, else the phone, most recently updated
  // first; empty when none.
  std::string find(std::string_view email, std::string_view phone) const;
  // Whether what find answers for this e-mail and phone may depend on the
  // customers `ids` becoming what they are about to be, with these e-mail
  // and phone keys: a key of the contact is among those keys, or names one
  // of them now (or did before; very rarely also when the contact's key only
  // shares the hash of one of theirs, which costs an earlier write only).
  bool names_any(std::string_view email, std::string_view phone, const std::unordered_set<std::string>& ids,
                 const std::unordered_set<std::string>& email_keys,
                 const std::unordered_set<std::string>& phone_keys) const;
  // Records a customer as it now stands (a deleted one matches nothing).
  void put(const std::string& id, std::string_view email, std::string_view phone, std::string updated_at, bool live);

 private:
  // A customer's id, e-mail key, phone key and updated_at, in one block.
  class Row {
   public:
    void assign(std::string_view id, std::string_view email_key, std::string_view phone_key,
                std::string_view updated_at);
    std::string_view id() const { return text(0); }
    std::string_view email_key() const { return text(1); }
    std::string_view phone_key() const { return text(2); }
    std::string_view updated_at() const { return text(3); }
    bool live = false;

   private:
    std::string_view text(std::size_t index) const;
    std::unique_ptr<char[]> texts_;
    std::array<std::uint32_t, 4> sizes_{};
  };
  using Index = std::unordered_multimap<std::size_t, std::uint32_t>;  // the hash of a text -> row

  std::optional<std::uint32_t> position_of(std::string_view id) const;

  // Each customer once; an index keeps the rows that ever had a key (or
  // id) of that hash, and a row whose text is now another is passed over.
  std::deque<Row> rows_;
  Index by_id_;
  Index by_email_;
  Index by_phone_;
};

}  // namespace tallowen::contact_sync
