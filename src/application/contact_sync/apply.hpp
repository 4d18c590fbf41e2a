#pragma once
// The pass's own entry to applying received contacts: one connection and one
// matcher for all of a pass's applies (see apply_incoming_contacts). The
// contact is written on the caller's open write transaction, inside a
// savepoint of its own: a failure leaves nothing of this contact and keeps
// what the transaction wrote before it, so the caller may commit many
// contacts at once as if each had been committed alone.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/contact_sync/contact_sync.hpp"
#include "application/contact_sync/customer_matcher.hpp"

namespace tallowen::contact_sync {

Result<std::string> apply_incoming_contact(db::Connection& conn, CustomerMatcher& matcher, std::string_view company_id,
                                           const SnapshotEntry& winner,
                                           const std::optional<std::string>& mapped_customer_id,
                                           const std::string& today);

struct IncomingContact {
  const SnapshotEntry* winner = nullptr;
  std::optional<std::string> mapped_customer_id;
};

// The contacts applied in list order, as apply_incoming_contact applies each
// one after the other, on the connection (no transaction open): committed in
// write transactions of a few hundred contacts (the writers queued meanwhile
// going between them), and written together within one where they do not
// depend on one another (no two of one customer, none matched by an e-mail
// or phone that another of them writes or had), so that a customer and its
// address are written by a few statements for the whole group. Answers each
// contact's customer id, by position. The first failure ends it: the
// contacts before the failing one are committed, nothing of it stays, and
// its failure is answered.
Result<std::vector<std::string>> apply_incoming_contact_list(db::Connection& conn, CustomerMatcher& matcher,
                                                             std::string_view company_id,
                                                             std::span<const IncomingContact> contacts,
                                                             const std::string& today);

// Today's date (YYYY-MM-DD) as the environment gives it, else in UTC.
std::string today_for(const PassEnvironment& environment);

}  // namespace tallowen::contact_sync
