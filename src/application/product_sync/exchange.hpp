#pragma once
// The product exchange folder <maker folder>/ProductSync/v2, shared with the
// stock application (crateholm) and the lead-finding application (scoutfen):
//   settings/<appId>.json        each application's ProductSyncSettings
//   connections/<a>--<b>.json    one Connection per pair (ids in byte order)
//   snapshots/<appId>.json       each application's product Snapshot
//
// Files go through infrastructure/files/exchange_files.hpp: written whole to
// a temporary sibling, flushed, renamed over the target and the folder
// flushed (the temporary file is removed when a step fails); read once with
// O_NOFOLLOW | O_NONBLOCK, regular files only, the size checked before
// reading and again while reading, so a link, a FIFO or a growing file never
// blocks or swells the reader.
//
// Failures:
//   a file that cannot be opened, sized, read, written or removed  AppError::File
//   a file over 104857600 bytes (read or to be written)   "productSync.limit"
//   content that is not the record's JSON                  "productSync.invalidImport"
//   a record that cannot be encoded (text not UTF-8)        "productSync.failed"
//   validate_peer_snapshot: wrong version, application, empty businessId,
//     over 10000 entries, a bad syncId, updatedAt, sourceApp or state
//     "productSync.invalidImport"; two variants of one SKU key
//     "productSync.conflict"; a product's own validation error unchanged.
// A missing file is no failure: the readers answer nothing.
//
// Nothing here locks or caches; callers serialise (the workspace lock). Any
// thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/files/exchange_files.hpp"

namespace tallowen::product_sync {

inline constexpr std::string_view own_app_id = "tallowen";
// The peers, always in this order.
inline constexpr std::array<std::string_view, 2> product_sync_peers = {"crateholm", "scoutfen"};
// The largest file read or written.
inline constexpr std::size_t max_exchange_file_bytes = 104'857'600;
inline constexpr std::size_t max_snapshot_entries = 10'000;
inline constexpr std::size_t max_sync_id_bytes = 120;
// How far in the future an entry's updatedAt may lie.
inline constexpr std::int64_t max_clock_skew_ms = 300'000;

// The folder: `below` beneath `anchor`, which is opened as it is; every
// folder below it is walked without following a link.
struct ExchangeFolder {
  std::filesystem::path anchor;
  std::filesystem::path below;
  files::ExchangeFile file(std::string_view subfolder, std::string name) const;
  std::filesystem::path path() const { return anchor / below; }
};

// <maker folder>/ProductSync/v2 under the platform roots of now (computed on
// every call, never created).
ExchangeFolder product_exchange_folder();

// The folder at that path: below the platform data home when it lies there
// (walked from it without following links), else opened as it is.
ExchangeFolder exchange_folder_at(const std::filesystem::path& path);

files::ExchangeFile own_settings_file(const ExchangeFolder& folder);
// connections/<a>--<b>.json of tallowen and the peer, ids in byte order.
files::ExchangeFile connection_file_path(const ExchangeFolder& folder, std::string_view peer_id);
files::ExchangeFile product_snapshot_path(const ExchangeFolder& folder, std::string_view app_id);

// One application's settings; members in this order when written.
struct ProductSyncSettings {
  std::string mode = "manual";               // "live" or "manual" as written here; any text read
  std::optional<std::string> business_id;    // the company bound to product sync
  std::optional<std::int64_t> last_sync_at;  // ms since the epoch, end of the last run
  bool operator==(const ProductSyncSettings&) const = default;
  static constexpr std::string_view record_name = "ProductSyncSettings";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr bool object_form_only = true;
  static constexpr auto fields = std::make_tuple(fields::field("mode", &ProductSyncSettings::mode).or_default(),
                                                 fields::field("business_id", &ProductSyncSettings::business_id),
                                                 fields::field("last_sync_at", &ProductSyncSettings::last_sync_at));
};

// One pair's connection. `businesses` maps an application id to the company
// it bound to the connection (a key given twice keeps its later value;
// written in byte order of the keys).
struct Connection {
  bool enabled = false;
  std::map<std::string, std::string> businesses;
  bool operator==(const Connection&) const = default;
  static constexpr std::string_view record_name = "Connection";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr bool object_form_only = true;
  static constexpr auto fields =
      std::make_tuple(fields::field("enabled", &Connection::enabled), fields::field("businesses", &Connection::businesses));
};

// Readers: nothing for a missing file.
Result<std::optional<ProductSyncSettings>> read_product_sync_settings(const files::ExchangeFile& file);
Result<std::optional<Connection>> read_connection_file(const files::ExchangeFile& file);
// Version 0 to 255 reads; only 2 passes validate_peer_snapshot.
Result<std::optional<products::Snapshot>> read_product_snapshot(const files::ExchangeFile& file);
// The same in two steps: the file's bytes (nothing when it is missing; its
// file error, or productSync.limit), then those bytes read as a snapshot.
Result<std::optional<std::string>> read_product_snapshot_bytes(const files::ExchangeFile& file);
Result<products::Snapshot> parse_product_snapshot(std::string_view bytes);

// The connection of tallowen with each peer, in peer order (nothing for a
// missing file); the first failure ends the reading.
Result<std::vector<std::optional<Connection>>> read_peer_connections(const ExchangeFolder& folder);

// Writers: compact JSON, members in record order, replaced atomically.
Status write_product_sync_settings(const files::ExchangeFile& file, const ProductSyncSettings& settings);
Status write_product_connection(const files::ExchangeFile& file, const Connection& connection);
Status write_product_snapshot(const files::ExchangeFile& file, const products::Snapshot& snapshot);
// A snapshot already written as compact text.
Status write_product_snapshot_text(const files::ExchangeFile& file, std::string_view text);

// What tells one state of the peers' snapshot files from another without
// reading them: per peer in order, its id and ":missing", or its id, ":",
// the whole seconds and ":" the nanoseconds of its modification time. A file
// that cannot be looked at other than by being missing: AppError::File.
Result<std::string> read_peer_snapshot_stamps(const ExchangeFolder& folder);

// Milliseconds since the epoch; read anew for every entry checked.
using MillisClock = std::function<std::int64_t()>;

// The snapshot as checked: version 2, appId equal to `expected_app_id`, a
// businessId, at most 10000 entries, each with a syncId of 1 to 120 bytes
// unique in the snapshot, an updatedAt from 0 to now + 5 minutes, a known
// sourceApp and state, a valid product, and no SKU key of any standardised
// variant twice in the whole snapshot. Products without a standard part keep
// only their first picture without a variant SKU (keep_first_product_image).
// With `keys`: `known` answers for an entry (by position) the SKU keys of
// its standardised variants when its product is already known to pass
// validate_product and standardize_product (they are then not made again
// for it), and `learned` gets those of the others once made.
struct KnownSkuKeys {
  std::function<const std::vector<std::string>*(std::size_t position)> known;
  std::function<void(std::size_t position, std::vector<std::string> keys)> learned;
};
Result<products::Snapshot> validate_peer_snapshot(products::Snapshot snapshot, std::string_view expected_app_id,
                                                  const MillisClock& now = {}, const KnownSkuKeys& keys = {});

// The product's pictures: only the first without a variantSku, or none.
void keep_first_product_image(products::Product& product);

}  // namespace tallowen::product_sync
