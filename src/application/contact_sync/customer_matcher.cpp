/*
 * Finds the customer a received contact denotes by looking up normalised e-mail and phone keys
 * instead of querying per contact. Rows are addressed by their position in a deque, and three
 * multimaps lead from the hash of an id or key to such positions, so a hit is only a candidate
 * until the row itself is consulted. load fills everything through put, which must also be told of
 * later writes for the answers to stay current. put never removes an index entry: find filters the
 * outdated ones by comparing texts, while names_any counts them on purpose.
 */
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

namespace {

std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

// The new block is filled before the old one is released, so arguments may view this row's own
// texts; views taken earlier dangle afterwards.
void CustomerMatcher::Row::assign(std::string_view id, std::string_view email_key, std::string_view phone_key,
                                  std::string_view updated_at) {
  // This order is what the accessors' indexes 0 to 3 rely on.
  const std::array<std::string_view, 4> texts{id, email_key, phone_key, updated_at};
  std::size_t size = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    sizes_[i] = static_cast<std::uint32_t>(texts[i].size());
    size += texts[i].size();
  }
  auto block = std::make_unique_for_overwrite<char[]>(size);
  char* at = block.get();
  for (std::string_view text : texts) at = std::copy(text.begin(), text.end(), at);
  texts_ = std::move(block);
}

// Sums the sizes before the wanted text: with sizes 3, 5, 0 and 20, text(3) starts at offset 8. A
// row never assigned yields empty views, which put depends on for new rows.
std::string_view CustomerMatcher::Row::text(std::size_t index) const {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < index; ++i) offset += sizes_[i];
  return texts_ ? std::string_view(texts_.get() + offset, sizes_[index]) : std::string_view();
}

std::optional<std::uint32_t> CustomerMatcher::position_of(std::string_view id) const {
  auto [first, last] = by_id_.equal_range(hash_of(id));
  for (auto it = first; it != last; ++it)
    if (rows_[it->second].id() == id) return it->second;
  return std::nullopt;
}

// Both keys are always tried and share `best`, so a phone match updated later replaces an e-mail
// match.
std::string CustomerMatcher::find(std::string_view email, std::string_view phone) const {
  const Row* best = nullptr;
  auto consider = [&](const Index& index, const std::string& key, std::string_view (Row::*text)() const) {
    if (key.empty()) return;
    auto [first, last] = index.equal_range(hash_of(key));
    for (auto it = first; it != last; ++it) {
      const Row& row = rows_[it->second];
      if (!row.live || (row.*text)() != key) continue;  // a stale key
      // Stamps are compared as text, which follows time only while they share one sortable format.
      // Equal stamps fall to the greater id, so the answer does not depend on the multimap's
      // order.
      if (!best || row.updated_at() > best->updated_at() ||
          (row.updated_at() == best->updated_at() && row.id() > best->id()))
        best = &row;
    }
  };
  consider(by_email_, email_key(email), &Row::email_key);
  consider(by_phone_, phone_digits(phone), &Row::phone_key);
  return best ? std::string(best->id()) : std::string();
}

bool CustomerMatcher::names_any(std::string_view email, std::string_view phone,
                                const std::unordered_set<std::string>& ids,
                                const std::unordered_set<std::string>& email_keys,
                                const std::unordered_set<std::string>& phone_keys) const {
  auto names = [&](const Index& index, const std::string& key, const std::unordered_set<std::string>& keys) {
    if (key.empty()) return false;
    if (keys.contains(key)) return true;
    auto [first, last] = index.equal_range(hash_of(key));
    // Neither `live` nor the row's present text is tested here, so a deleted customer or a former
    // key still answers true.
    for (auto it = first; it != last; ++it)
      if (ids.contains(std::string(rows_[it->second].id()))) return true;
    return false;
  };
  return names(by_email_, email_key(email), email_keys) || names(by_phone_, phone_digits(phone), phone_keys);
}

void CustomerMatcher::put(const std::string& id, std::string_view email, std::string_view phone,
                          std::string updated_at, bool live) {
  std::uint32_t position = 0;
  if (const auto found = position_of(id)) {
    position = *found;
  } else {
    // Rows are never erased, so a position stays valid for the matcher's lifetime.
    position = static_cast<std::uint32_t>(rows_.size());
    rows_.emplace_back();
    by_id_.emplace(hash_of(id), position);
  }
  Row& kept = rows_[position];
  const std::string email_text = email_key(email);
  const std::string phone_text = phone_digits(phone);
  // Compared with the old key, hence before assign: an unchanged customer adds no index entry.
  // Going from key K1 to K2 adds one for K2 and leaves K1's, which find then skips.
  if (!email_text.empty() && email_text != kept.email_key()) by_email_.emplace(hash_of(email_text), position);
  if (!phone_text.empty() && phone_text != kept.phone_key()) by_phone_.emplace(hash_of(phone_text), position);
  kept.assign(id, email_text, phone_text, updated_at);
  kept.live = live;
}

}  // namespace tallowen::contact_sync
