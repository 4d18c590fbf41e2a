/*
 * Locates, reads and writes the JSON files through which the apps swap settings, connections and
 * product snapshots. A folder is split into an anchor and a path below it, and the file locations
 * are built from both. Reads and writes go through read_bytes and write_bytes, which hold both
 * directions to the same size limit, and a missing file is an empty answer, not an error. Parsing
 * a snapshot does not check its entries; validate_peer_snapshot does that as a separate step.
 * Nothing is remembered between calls.
 */
#include "application/product_sync/exchange.hpp"

#include <cerrno>
#include <unordered_set>

#include "domain/products/reader.hpp"
#include "domain/products/standardise.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/files/companion_apps.hpp"
#include "infrastructure/files/private_files.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::product_sync {

namespace fs = std::filesystem;

namespace {

// The apps an entry may name as its source; this can differ from the app that wrote the snapshot.
constexpr std::array<std::string_view, 3> source_apps = {"tallowen", "crateholm", "scoutfen"};

AppError invalid_import() { return AppError::product_sync("invalidImport"); }

// The bytes of the file, nothing when it is missing.
Result<std::optional<std::string>> read_bytes(const files::ExchangeFile& file) {
  auto bytes = files::read_exchange_file_once(file, max_exchange_file_bytes);
  if (bytes) return std::move(*bytes);
  // A file over the size limit is reported as EFBIG and gets the error an oversized write gets;
  // other failures keep the system's text.
  if (bytes.error() == EFBIG) return fail(AppError::product_sync("limit"));
  return fail(AppError::file("cannot read " + file.path().string() + ": " + files::os_error_text(bytes.error())));
}

template <class Record>
Result<std::optional<Record>> read_record(const files::ExchangeFile& file) {
  auto bytes = TRY(read_bytes(file));
  if (!bytes) return std::optional<Record>();
  json::TextRules rules;
  rules.refuse_repeated_keys = false;  // the records refuse their own; "businesses" keeps the later value
  auto record = json::read_text<Record>(*bytes, rules);
  if (!record) return fail(invalid_import());
  return std::optional<Record>(std::move(*record));
}

Status write_bytes(const files::ExchangeFile& file, std::string_view text) {
  // Checked before the file is touched, so a text that is too long leaves the earlier file in
  // place. Exactly the limit still passes.
  if (text.size() > max_exchange_file_bytes) return fail(AppError::product_sync("limit"));
  return files::replace_exchange_file(file, text);
}

template <class Record>
Status write_record(const files::ExchangeFile& file, const Record& record) {
  std::string text;
  try {
    // The strict handler throws on text that is not valid UTF-8; the write comes after the try
    // block, so nothing is written then.
    text = json::to_json_value(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return fail(AppError::product_sync("failed"));
  }
  return write_bytes(file, text);
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& allowed, std::string_view value) {
  return std::ranges::find(allowed, value) != allowed.end();
}

}  // namespace

files::ExchangeFile ExchangeFolder::file(std::string_view subfolder, std::string name) const {
  return files::ExchangeFile{anchor, below / subfolder, std::move(name)};
}

ExchangeFolder product_exchange_folder() {
  // The name stays empty because only the anchor and folder are used.
  const files::ExchangeFile root = files::maker_exchange_file(fs::path("ProductSync") / "v2", "");
  return ExchangeFolder{root.anchor, root.folder};
}

ExchangeFolder exchange_folder_at(const fs::path& path) {
  const fs::path home = files::platform_roots().data_home;
  const fs::path below = path.lexically_relative(home);
  // With home /data, the path /data/a/b splits into /data and a/b. /data itself gives "." and
  // /other gives "../other", so both become an anchor with nothing below. The comparison is by
  // text only and follows no links. The test for empty must come before begin() is dereferenced.
  if (!home.empty() && !below.empty() && below != "." && *below.begin() != ".." && below.is_relative()) return ExchangeFolder{home, below};
  return ExchangeFolder{path, {}};
}

files::ExchangeFile own_settings_file(const ExchangeFolder& folder) {
  return folder.file("settings", std::string(own_app_id) + ".json");
}

files::ExchangeFile connection_file_path(const ExchangeFolder& folder, std::string_view peer_id) {
  std::string_view first = own_app_id;
  std::string_view second = peer_id;
  // Ordering the two ids gives both apps the same file: crateholm and tallowen meet in
  // crateholm--tallowen.json from either side.
  if (second < first) std::swap(first, second);
  return folder.file("connections", std::string(first) + "--" + std::string(second) + ".json");
}

files::ExchangeFile product_snapshot_path(const ExchangeFolder& folder, std::string_view app_id) {
  return folder.file("snapshots", std::string(app_id) + ".json");
}

Result<std::optional<ProductSyncSettings>> read_product_sync_settings(const files::ExchangeFile& file) {
  return read_record<ProductSyncSettings>(file);
}

Result<std::optional<Connection>> read_connection_file(const files::ExchangeFile& file) {
  return read_record<Connection>(file);
}

Result<std::optional<products::Snapshot>> read_product_snapshot(const files::ExchangeFile& file) {
  auto bytes = TRY(read_bytes(file));
  if (!bytes) return std::optional<products::Snapshot>();
  return std::optional<products::Snapshot>(TRY(parse_product_snapshot(*bytes)));
}

Result<std::optional<std::string>> read_product_snapshot_bytes(const files::ExchangeFile& file) {
  return read_bytes(file);
}

Result<products::Snapshot> parse_product_snapshot(std::string_view bytes) {
  auto snapshot = products::parse_snapshot_json(bytes);
  if (!snapshot) return fail(invalid_import());
  return std::move(*snapshot);
}

// Answers one slot per peer, in the order of product_sync_peers, empty where the file is missing;
// the first unreadable file fails the whole call.
Result<std::vector<std::optional<Connection>>> read_peer_connections(const ExchangeFolder& folder) {
  std::vector<std::optional<Connection>> connections;
  for (std::string_view peer : product_sync_peers)
    connections.push_back(TRY(read_connection_file(connection_file_path(folder, peer))));
  return connections;
}

Status write_product_sync_settings(const files::ExchangeFile& file, const ProductSyncSettings& settings) {
  return write_record(file, settings);
}

Status write_product_connection(const files::ExchangeFile& file, const Connection& connection) {
  return write_record(file, connection);
}

Status write_product_snapshot(const files::ExchangeFile& file, const products::Snapshot& snapshot) {
  std::string text;
  text.reserve(128);
  products::serialize_snapshot(snapshot, text);
  return write_bytes(file, text);
}

// Builds a text that differs once a peer's snapshot appears, disappears or gets another
// modification time, without reading its contents.
Result<std::string> read_peer_snapshot_stamps(const ExchangeFolder& folder) {
  std::string stamps;
  for (std::string_view peer : product_sync_peers) {
    const files::ExchangeFile file = product_snapshot_path(folder, peer);
    const auto stamp = files::look_at_exchange_file(file);
    if (!stamp)
      return fail(AppError::file("cannot look at " + file.path().string() + ": " + files::os_error_text(stamp.error())));
    stamps += peer;
    if (!*stamp) {
      stamps += ":missing";
      continue;
    }
    constexpr std::int64_t second = 1'000'000'000;
    const std::int64_t modified = (*stamp)->modified_ns;
    std::int64_t seconds = modified / second;
    std::int64_t nanoseconds = modified % second;
    // Division rounds towards zero, so times before 1970 need a borrow: -1 ns gives 0 and -1,
    // which becomes -1 seconds and 999999999 nanoseconds.
    if (nanoseconds < 0) {
      nanoseconds += second;
      --seconds;
    }
    stamps += ":" + std::to_string(seconds) + ":" + std::to_string(nanoseconds);
  }
  return stamps;
}

Status write_product_snapshot_text(const files::ExchangeFile& file, std::string_view text) {
  return write_bytes(file, text);
}

// Keeps the first image not tied to a variant and drops the rest; without such an image the list
// ends up empty.
void keep_first_product_image(products::Product& product) {
  std::vector<products::Image> kept;
  for (products::Image& image : product.images) {
    if (!image.variant_sku) {
      kept.push_back(std::move(image));
      break;
    }
  }
  product.images = std::move(kept);
}

Result<products::Snapshot> validate_peer_snapshot(products::Snapshot snapshot, std::string_view expected_app_id,
                                                  const MillisClock& now, const KnownSkuKeys& keys) {
  if (snapshot.version != 2 || snapshot.app_id != expected_app_id || snapshot.business_id.empty() ||
      snapshot.entries.size() > max_snapshot_entries)
    return fail(invalid_import());
  // Trimmed before the checks, so they see the same product that is answered.
  for (products::Entry& entry : snapshot.entries)
    if (!entry.product.standard) keep_first_product_image(entry.product);

  // These views point into the snapshot's entries, so the entries must not be moved or resized
  // during the loop.
  std::unordered_set<std::string_view> sync_ids;
  std::unordered_set<std::string> sku_keys;
  for (std::size_t position = 0; position < snapshot.entries.size(); ++position) {
    const products::Entry& entry = snapshot.entries[position];
    // The insert comes last and fails for an id seen before, so duplicates are refused along with
    // empty and overlong ids.
    if (entry.sync_id.empty() || entry.sync_id.size() > max_sync_id_bytes || !sync_ids.insert(entry.sync_id).second)
      return fail(invalid_import());
    // Without a clock handed in, the system time is used; the skew allowance accepts peers whose
    // clocks run slightly ahead.
    const std::int64_t current = now ? now() : validation::current_time_millis();
    if (entry.updated_at < 0 || entry.updated_at > current + max_clock_skew_ms) return fail(invalid_import());
    if (!one_of(source_apps, entry.source_app) || !fields::enum_from_text<products::EntryState>(entry.state))
      return fail(invalid_import());
    // Known keys skip validation and standardising, so the caller may offer them only for a
    // product that already passed both. They still join the set, so clashes with other entries are
    // found. A null pointer means unknown, while an empty list counts as known.
    if (const std::vector<std::string>* known = keys.known ? keys.known(position) : nullptr) {
      for (const std::string& key : *known)
        if (!sku_keys.insert(key).second) return fail(AppError::product_sync("conflict"));
      continue;
    }
    TRY(products::validate_product(entry.product));
    // This copy only supplies the SKUs; the answered entry keeps its product as it was sent.
    const products::Product standard = TRY(products::standardize_product(entry.product, "USD"));
    std::vector<std::string> made;
    for (const products::Variant& variant : standard.variants) {
      std::string key = text::normalize_sku_key(variant.sku);
      // The set spans the whole snapshot, so two variants whose SKUs normalise alike conflict,
      // within one product or across entries. It takes a copy, which must happen before the key is
      // moved into made.
      if (!sku_keys.insert(key).second) return fail(AppError::product_sync("conflict"));
      if (keys.learned) made.push_back(std::move(key));
    }
    // Reported once all variants of this entry passed; a later entry can still fail the snapshot.
    if (keys.learned) keys.learned(position, std::move(made));
  }
  return snapshot;
}

}  // namespace tallowen::product_sync
