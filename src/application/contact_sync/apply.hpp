#pragma once
// The pass's own entry to applying received contacts: one connection and one
// matcher for all of a pass's applies (see apply_incoming_contacts).

#include <optional>
#include <string>
#include <string_view>

#include "application/contact_sync/contact_sync.hpp"
#include "application/contact_sync/customer_matcher.hpp"

namespace tallowen::contact_sync {

Result<std::string> apply_incoming_contact(db::Connection& conn, CustomerMatcher& matcher, std::string_view company_id,
                                           const SnapshotEntry& winner,
                                           const std::optional<std::string>& mapped_customer_id,
                                           const std::string& today);

// Today's date (YYYY-MM-DD) as the environment gives it, else in UTC.
std::string today_for(const PassEnvironment& environment);

}  // namespace tallowen::contact_sync
