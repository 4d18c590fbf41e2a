#pragma once
// Peer status and settings of product sync: the report the product-sync card
// shows, and the change of mode and connections that answers it again.
//
// The report (ProductSyncStatus; members in byte order of their keys):
//   {"businessId": bound company or null, "currentBusinessId": the company
//    asked about, "lastSyncAt": ms or null, "mode": the mode in effect
//    ("live" where the settings say so, else "manual"),
//    "peers": [crateholm, scoutfen], "supported": true}
// and per peer:
//   {"businessName": the snapshot's when ready, else null, "detected": ready
//    or installed, "enabled": the connection's flag, "id",
//    "ready": its snapshot reads and passes validate_peer_snapshot,
//    "scopeMatches": connection off, or tallowen's business in it missing or
//    equal to the company}
// The report reads at most five files and writes nothing. A peer snapshot
// that is missing, too large, unreadable or refused only makes the peer not
// ready; a settings or connection file that exists but cannot be read fails
// the report with its error (exchange.hpp).
//
// The settings change: "mode" exactly "live" or "manual", "peer" (optional)
// exactly crateholm or scoutfen, "enabled" required with a peer; otherwise
// "productSync.invalid". Product sync bound to another company while any
// connection is on: "productSync.otherCompany" unless the request switches a
// connection off; a peer's connection already holding another company for
// tallowen: "productSync.otherCompany". Switching a peer on binds the company
// (connection and settings); when no connection is left on, the binding is
// cleared and the own snapshot file removed. The connection file is written
// first and the settings file last; when a later step fails, the connection
// file is put back as it was (written back, or removed when it did not
// exist), so the two files never disagree. The own snapshot, once removed, is
// published again by the next synchronisation.
//
// Callers hold the workspace lock (the dispatcher's) and have checked the
// company. Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "application/product_sync/exchange.hpp"
#include "application/product_sync/workspace_answers.hpp"
#include "domain/app_error.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::product_sync {

Result<ProductSyncStatus> detect_product_sync_peers(const ExchangeFolder& folder, std::string_view company_id);

struct SettingsChange {
  std::string mode;
  std::optional<std::string> peer;
  std::optional<bool> enabled;
};

// Applies the change, then answers the report. `clear_change_token` runs
// after the settings are written (the next automatic synchronisation then
// runs even when nothing else changed); it may be empty.
Result<ProductSyncStatus> change_product_sync_settings(const ExchangeFolder& folder, std::string_view company_id,
                                                      const SettingsChange& change,
                                                      const std::function<void()>& clear_change_token = {});

}  // namespace tallowen::product_sync
