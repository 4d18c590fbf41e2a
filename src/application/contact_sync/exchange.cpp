// The contact exchange folder, the connection files and the settings file.

#include <array>
#include <mutex>

#include "application/contact_sync/contact_sync.hpp"
#include "infrastructure/files/companion_apps.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::contact_sync {

namespace fs = std::filesystem;

namespace {

const fs::path exchange_folder = fs::path("ContactSync") / "v1";

// Settings and connection files hold a few hundred bytes.
constexpr std::size_t max_settings_bytes = 64 * 1024;

json::TextRules exchange_text_rules() {
  json::TextRules rules;
  rules.refuse_repeated_keys = false;  // records refuse their own repeated members
  return rules;
}

// `out` is assigned only after a successful parse, so on failure the caller's defaults remain as
// they were.
template <class T>
bool parse_record(std::string_view bytes, T& out) {
  auto value = json::read_text<T>(bytes, exchange_text_rules());
  if (!value) return false;
  out = std::move(*value);
  return true;
}

}  // namespace

std::span<const std::string_view> contact_sync_peers() {
  // Static storage keeps the returned span valid after the call.
  static constexpr std::array<std::string_view, 5> peers = {"scoutfen", "crateholm", "postlark", "chirpwell",
                                                            "relaykite"};
  return peers;
}

fs::path contact_sync_root() { return files::maker_folder() / exchange_folder; }

files::ExchangeFile contact_settings_file() {
  return files::maker_exchange_file(exchange_folder / "settings", std::string(own_app_id) + ".json");
}

// The two ids are put in ascending order, so the pair gives one file name whichever side builds
// it: "beta" asking about "alpha" and "alpha" asking about "beta" both arrive at
// "alpha--beta.json".
files::ExchangeFile contact_connection_file(std::string_view peer_id) {
  std::string_view first = own_app_id;
  std::string_view second = peer_id;
  if (second < first) std::swap(first, second);
  return files::maker_exchange_file(exchange_folder / "connections",
                                    std::string(first) + "--" + std::string(second) + ".json");
}

files::ExchangeFile contact_snapshot_file(std::string_view app_id) {
  return files::maker_exchange_file(exchange_folder / "snapshots", std::string(app_id) + ".json");
}

// An unreadable, malformed or absent file counts as not enabled; callers get no error to tell
// these cases apart.
bool is_contact_connection_enabled(std::string_view peer_id) {
  ConnectionSetting setting;
  auto read = files::read_exchange_file(contact_connection_file(peer_id), max_settings_bytes,
                                        [&](std::string_view bytes) { return parse_record(bytes, setting); });
  return read && *read && setting.enabled;
}

// Reads one connection file per peer on each call and keeps the order of contact_sync_peers.
std::vector<std::string> list_enabled_contact_peers() {
  std::vector<std::string> enabled;
  for (auto peer : contact_sync_peers())
    if (is_contact_connection_enabled(peer)) enabled.emplace_back(peer);
  return enabled;
}

// Addresses the folder itself as an entry of its parent, so the pass after a change can stop
// before opening any connection file.
bool contact_connections_folder_exists() {
  return files::exchange_file_exists(files::maker_exchange_file(exchange_folder, "connections"));
}

Status write_contact_connection(std::string_view peer_id, bool enabled) {
  // Encoding comes first, so a failure there returns before the stored file is touched.
  const std::string text = TRY(files::encode_exchange_json(json::to_json_value(ConnectionSetting{enabled})));
  return files::replace_exchange_file(contact_connection_file(peer_id), text);
}

// Absent settings are no error and give the defaults. A failure to read the file is reported as a
// file error, other failures as corrupted data, so broken settings are never silently taken for
// defaults.
Result<Preferences> read_contact_sync_preferences() {
  Preferences preferences;
  auto read = files::read_exchange_file(contact_settings_file(), max_settings_bytes,
                                        [&](std::string_view bytes) { return parse_record(bytes, preferences); });
  if (!read) {
    if (read.error() == files::ExchangeReadFailure::file)
      return fail(AppError::file("cannot read the contact sync settings"));
    return fail(AppError::validation(data_field, corrupted_message));
  }
  if (!*read) return Preferences{};
  return preferences;
}

Status write_contact_sync_preferences(const Preferences& preferences) {
  const std::string text = TRY(files::encode_exchange_json(json::to_json_value(preferences)));
  return files::replace_exchange_file(contact_settings_file(), text);
}

// The lock spans read, change and write, so two threads changing different members do not
// overwrite each other's result. It covers this process only, and not direct calls of
// write_contact_sync_preferences. `change` runs under the lock and must not call this function
// again, as the mutex is not recursive.
Result<Preferences> change_contact_sync_preferences(const std::function<void(Preferences&)>& change) {
  static std::mutex settings_mutex;
  std::lock_guard lock(settings_mutex);
  Preferences preferences = TRY(read_contact_sync_preferences());
  const Preferences before = preferences;
  change(preferences);
  // A change that sets the values already there leaves the file unwritten.
  if (preferences != before) TRY(write_contact_sync_preferences(preferences));
  return preferences;
}

}  // namespace tallowen::contact_sync
