#include "application/contact_sync/customer_matcher.hpp"

#include "application/contact_sync/contact_sync.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::contact_sync {

namespace {

struct MatchRow {
  std::string id;
  std::string email;
  std::string phone;
  std::string updated_at;
  static constexpr auto fields = std::make_tuple(db::field("id", &MatchRow::id), db::field("email", &MatchRow::email),
                                                 db::field("phone", &MatchRow::phone),
                                                 db::field("updated_at", &MatchRow::updated_at));
};

}  // namespace

Result<CustomerMatcher> CustomerMatcher::load(db::Connection& conn, std::string_view company_id) {
  CustomerMatcher matcher;
  const auto rows = TRY(db::query_all<MatchRow>(
      conn,
      "SELECT id, email, phone, updated_at FROM customers WHERE company_id = ? AND deleted_at IS NULL AND "
      "(email IS NOT NULL OR phone IS NOT NULL)",
      company_id));
  for (const auto& row : rows) matcher.put(row.id, row.email, row.phone, row.updated_at, true);
  return matcher;
}

std::string CustomerMatcher::find(std::string_view email, std::string_view phone) const {
  const std::string* best_id = nullptr;
  const Row* best = nullptr;
  auto consider = [&](const std::unordered_multimap<std::string, std::string>& index, const std::string& key,
                      std::string Row::*member) {
    if (key.empty()) return;
    auto [first, last] = index.equal_range(key);
    for (auto it = first; it != last; ++it) {
      const auto row = rows_.find(it->second);
      if (row == rows_.end() || !row->second.live || row->second.*member != key) continue;  // a stale key
      if (!best || row->second.updated_at > best->updated_at ||
          (row->second.updated_at == best->updated_at && row->first > *best_id)) {
        best = &row->second;
        best_id = &row->first;
      }
    }
  };
  consider(by_email_, email_key(email), &Row::email_key);
  consider(by_phone_, phone_digits(phone), &Row::phone_key);
  return best_id ? *best_id : std::string();
}

bool CustomerMatcher::names_any(std::string_view email, std::string_view phone,
                                const std::unordered_set<std::string>& ids,
                                const std::unordered_set<std::string>& email_keys,
                                const std::unordered_set<std::string>& phone_keys) const {
  auto names = [&](const std::unordered_multimap<std::string, std::string>& index, const std::string& key,
                   const std::unordered_set<std::string>& keys) {
    if (key.empty()) return false;
    if (keys.contains(key)) return true;
    auto [first, last] = index.equal_range(key);
    for (auto it = first; it != last; ++it)
      if (ids.contains(it->second)) return true;
    return false;
  };
  return names(by_email_, email_key(email), email_keys) || names(by_phone_, phone_digits(phone), phone_keys);
}

void CustomerMatcher::put(const std::string& id, std::string_view email, std::string_view phone,
                          std::string updated_at, bool live) {
  Row row{email_key(email), phone_digits(phone), std::move(updated_at), live};
  auto& kept = rows_[id];
  if (!row.email_key.empty() && row.email_key != kept.email_key) by_email_.emplace(row.email_key, id);
  if (!row.phone_key.empty() && row.phone_key != kept.phone_key) by_phone_.emplace(row.phone_key, id);
  kept = std::move(row);
}

}  // namespace tallowen::contact_sync
