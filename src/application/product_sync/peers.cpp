/*
 * Reports how each peer app stands towards product sync and changes the mode and the connections.
 * Both public functions work on small files in the exchange folder: the settings file, one
 * connection file per peer and the snapshots. detect_product_sync_peers reads them and builds one
 * peer_status per known peer. change_product_sync_settings checks the request, writes the
 * connection, then the settings, and answers with a fresh report. Its undo step restores the
 * connection file when something fails between those two writes.
 */
#include "application/product_sync/peers.hpp"

#include <algorithm>

#include "domain/products/choices.hpp"
#include "infrastructure/files/companion_apps.hpp"

namespace tallowen::product_sync {

namespace {

// Whether the peer's snapshot file reads and passes its check, and then its
// business name. Every failure only makes the peer not ready.
std::optional<std::string> ready_business_name(const ExchangeFolder& folder, std::string_view peer) {
  auto snapshot = read_product_snapshot(product_snapshot_path(folder, peer));
  if (!snapshot || !*snapshot) return std::nullopt;
  auto checked = validate_peer_snapshot(std::move(**snapshot), peer);
  if (!checked) return std::nullopt;
  return std::move(checked->business_name);
}

ProductSyncPeer peer_status(const ExchangeFolder& folder, std::string_view peer,
                            const std::optional<Connection>& connection, std::string_view company_id) {
  // One read answers two questions: the peer is ready exactly when a business name came back.
  const std::optional<std::string> business_name = ready_business_name(folder, peer);
  const bool ready = business_name.has_value();
  const bool enabled = connection && connection->enabled;
  bool scope_matches = true;
  if (enabled) {
    auto own = connection->businesses.find(std::string(own_app_id));
    scope_matches = own == connection->businesses.end() || own->second == company_id;
  }
  // A ready snapshot is enough to count as detected, so the installation check runs only for a
  // peer that is not ready.
  return ProductSyncPeer{business_name, ready || files::companion_app_installed(peer), enabled, std::string(peer),
                         ready, scope_matches};
}

// A peer without a connection file has no value here and counts as off.
bool any_enabled(const std::vector<std::optional<Connection>>& connections) {
  return std::ranges::any_of(connections, [](const auto& c) { return c && c->enabled; });
}

}  // namespace

Result<ProductSyncStatus> detect_product_sync_peers(const ExchangeFolder& folder, std::string_view company_id) {
  const ProductSyncSettings settings = TRY(read_product_sync_settings(own_settings_file(folder))).value_or(ProductSyncSettings{});
  // The mode in effect: a run is live only where the settings say "live".
  const auto mode = settings.mode == fields::enum_text(products::ProductSyncMode::Live) ? products::ProductSyncMode::Live
                                                                                        : products::ProductSyncMode::Manual;
  // The peer list starts empty and is filled in the order of product_sync_peers. The first
  // connection file that fails to read ends the whole report.
  ProductSyncStatus report{settings.business_id, std::string(company_id), settings.last_sync_at,
                           std::string(fields::enum_text(mode)), {}, true};
  for (std::string_view peer : product_sync_peers) {
    const auto connection = TRY(read_connection_file(connection_file_path(folder, peer)));
    report.peers.push_back(peer_status(folder, peer, connection, company_id));
  }
  return report;
}

Result<ProductSyncStatus> change_product_sync_settings(const ExchangeFolder& folder, std::string_view company_id,
                                                const SettingsChange& change,
                                                const std::function<void()>& clear_change_token) {
  if (!fields::enum_from_text<products::ProductSyncMode>(change.mode)) return fail(AppError::product_sync("invalid"));
  const files::ExchangeFile settings_file = own_settings_file(folder);
  ProductSyncSettings settings = TRY(read_product_sync_settings(settings_file)).value_or(ProductSyncSettings{});
  const auto connections = TRY(read_peer_connections(folder));
  // An absent flag also differs from false, so a change of mode alone is refused while another
  // company is bound and a connection is on. Only an explicit false gets past.
  if (settings.business_id && *settings.business_id != company_id && any_enabled(connections) &&
      change.enabled != false)
    return fail(AppError::product_sync("otherCompany"));

  // The peer's connection as it was before this change wrote it, to put
  // back when a later step fails.
  std::optional<files::ExchangeFile> written_connection;
  std::optional<Connection> previous_connection;
  // Touches the file only once written_connection is set. A failure while restoring is ignored, so
  // the caller sees the error that caused the undo.
  auto undo = [&](AppError error) -> Result<ProductSyncStatus> {
    if (written_connection) {
      if (previous_connection) (void)write_product_connection(*written_connection, *previous_connection);
      else (void)files::remove_exchange_file(*written_connection);
    }
    return fail(std::move(error));
  };

  if (change.peer) {
    if (std::ranges::find(product_sync_peers, *change.peer) == product_sync_peers.end())
      return fail(AppError::product_sync("invalid"));
    const files::ExchangeFile file = connection_file_path(folder, *change.peer);
    previous_connection = TRY(read_connection_file(file));
    if (!change.enabled) return fail(AppError::product_sync("invalid"));
    // Starting from the stored connection keeps the entries other apps have in the businesses map;
    // only the own entry is set or erased below.
    Connection connection = previous_connection.value_or(Connection{});
    connection.enabled = *change.enabled;
    const std::string own(own_app_id);
    if (*change.enabled) {
      auto bound = connection.businesses.find(own);
      if (bound != connection.businesses.end() && bound->second != company_id)
        return fail(AppError::product_sync("otherCompany"));
      connection.businesses[own] = std::string(company_id);
      // Changes only the copy in memory; the binding reaches the file with the settings write near
      // the end.
      settings.business_id = std::string(company_id);
    } else {
      connection.businesses.erase(own);
    }
    // A failure here returns without undo, which is armed on the next line, after the write has
    // succeeded.
    TRY(write_product_connection(file, connection));
    written_connection = file;
  }

  // Read again so that the flag just written counts. With one peer on, switching it off leaves
  // none, and the binding and own snapshot go; with two on, the other keeps both.
  auto now_connections = read_peer_connections(folder);
  if (!now_connections) return undo(now_connections.error());
  if (!any_enabled(*now_connections)) {
    settings.business_id.reset();
    if (auto removed = files::remove_exchange_file(product_snapshot_path(folder, own_app_id)); !removed)
      return undo(removed.error());
  }
  settings.mode = change.mode;
  if (auto written = write_product_sync_settings(settings_file, settings); !written) return undo(written.error());
  // Cleared only after the settings are written, so a failed change leaves the token alone.
  if (clear_change_token) clear_change_token();
  return detect_product_sync_peers(folder, company_id);
}

}  // namespace tallowen::product_sync
