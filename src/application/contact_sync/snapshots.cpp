// Contact snapshot files: reading and checking the applications' snapshots,
// writing the own one, and the matching of two contacts.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_set>

#include "application/contact_sync/contact_sync.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/json/records.hpp"
#include "infrastructure/json/streamed_list.hpp"

namespace tallowen::contact_sync {

namespace {

// A contact takes about a kilobyte: room for some hundred thousand.
constexpr std::size_t max_snapshot_bytes = 128u * 1024 * 1024;

constexpr std::string_view identity_message = "The Contact Sync snapshot contains an invalid or duplicate contact identity.";

bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

// The entries are read one by one as the text is parsed, so a large file is
// never held in its parsed form beside its records.
bool parse_snapshot(std::string_view bytes, Snapshot& out) {
  json::TextRules rules;
  rules.refuse_repeated_keys = false;  // records refuse their own repeated members; `variables` keeps the last
  auto value = json::read_text_streaming(bytes, &Snapshot::entries, rules);
  if (!value || value->version < 0 || value->version > 255) return false;
  out = std::move(*value);
  return true;
}

// The same, each entry packed as soon as it is read.
bool parse_peer_snapshot(std::string_view bytes, PeerSnapshot& out) {
  json::TextRules rules;
  rules.refuse_repeated_keys = false;
  std::vector<PackedEntry> entries;
  auto value = json::read_text_streaming<Snapshot, SnapshotEntry>(
      bytes, &Snapshot::entries, rules,
      // Room made once, at most for as many entries as the text could hold
      // (the smallest entry takes more than 64 bytes).
      [&](std::size_t count) {
        entries.clear();
        entries.reserve(std::min(count, bytes.size() / 64));
      },
      [&](SnapshotEntry&& entry) { entries.emplace_back(entry); });
  if (!value || value->version < 0 || value->version > 255) return false;
  out = PeerSnapshot{value->version, std::move(value->app_id), std::move(entries)};
  return true;
}

// The checks of a snapshot read from the file of `app_id`.
template <class Read>
Status check_snapshot(const Read& snapshot, std::string_view app_id) {
  if (snapshot.version != 1)
    return fail(AppError::validation(data_field, "The " + std::string(app_id) + " contact snapshot uses an unsupported version."));
  if (snapshot.app_id != app_id)
    return fail(AppError::validation(
        data_field, "The " + std::string(app_id) + " contact snapshot has an invalid application identity."));
  if (snapshot.entries.size() > max_snapshot_entries)
    return fail(AppError::validation(data_field, "The Contact Sync snapshot exceeds the supported contact limit."));
  std::unordered_set<std::string_view> sync_ids;
  sync_ids.reserve(snapshot.entries.size());
  for (const auto& entry : snapshot.entries) {
    const SnapshotEntryView view = view_of(entry);
    if (blank(view.sync_id()) || blank(view.written_local_id()) || !sync_ids.insert(view.sync_id()).second)
      return fail(AppError::validation(data_field, identity_message));
  }
  return {};
}

// The snapshot of `app_id` read by `parse` and checked.
template <class Read, class Parse>
Result<Read> read_checked_snapshot(std::string_view app_id, const Parse& parse) {
  Read snapshot;
  auto read = files::read_exchange_file(contact_snapshot_file(app_id), max_snapshot_bytes,
                                        [&](std::string_view bytes) { return parse(bytes, snapshot); });
  if (!read) {
    if (read.error() == files::ExchangeReadFailure::file)
      return fail(AppError::file("cannot read the contact snapshot of " + std::string(app_id)));
    return fail(AppError::validation(data_field, corrupted_message));
  }
  if (!*read) return Read{1, std::string(app_id), {}};
  TRY(check_snapshot(snapshot, app_id));
  return snapshot;
}

// A peer's snapshot as last read, with the look of its file then.
struct KeptSnapshot {
  std::string path;
  files::ExchangeFileStamp stamp;
  std::shared_ptr<const PeerSnapshot> snapshot;  // or the failure
  std::optional<AppError> failure;
};

std::mutex& kept_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, KeptSnapshot, std::less<>>& kept_snapshots() {
  static std::map<std::string, KeptSnapshot, std::less<>> kept;
  return kept;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Result<Snapshot> read_contact_snapshot(std::string_view app_id) {
  return read_checked_snapshot<Snapshot>(app_id, parse_snapshot);
}

Result<std::shared_ptr<const PeerSnapshot>> read_peer_contact_snapshot(std::string_view app_id) {
  const files::ExchangeFile file = contact_snapshot_file(app_id);
  const std::string path = file.path().string();
  const auto looked = files::look_at_exchange_file(file);
  const std::optional<files::ExchangeFileStamp> before =
      looked && *looked ? std::optional(**looked) : std::nullopt;
  if (before) {
    std::lock_guard lock(kept_mutex());
    const auto found = kept_snapshots().find(app_id);
    if (found != kept_snapshots().end() && found->second.path == path && found->second.stamp == *before) {
      if (found->second.failure) return fail(*found->second.failure);
      return found->second.snapshot;
    }
  }
  auto read = read_checked_snapshot<PeerSnapshot>(app_id, parse_peer_snapshot);
  std::shared_ptr<const PeerSnapshot> snapshot;
  if (read) snapshot = std::make_shared<const PeerSnapshot>(std::move(*read));
  // Kept only when the file stood still while it was read.
  const auto after = files::look_at_exchange_file(file);
  std::lock_guard lock(kept_mutex());
  kept_snapshots().erase(std::string(app_id));
  if (before && after && *after && **after == *before)
    kept_snapshots().emplace(std::string(app_id),
                             KeptSnapshot{path, *before, snapshot,
                                          read ? std::nullopt : std::optional<AppError>(read.error())});
  if (!read) return fail(read.error());
  return snapshot;
}

void forget_peer_contact_snapshots(std::span<const std::string> kept_app_ids) {
  std::lock_guard lock(kept_mutex());
  std::erase_if(kept_snapshots(), [&](const auto& entry) {
    return std::find(kept_app_ids.begin(), kept_app_ids.end(), entry.first) == kept_app_ids.end();
  });
}

Result<std::vector<Snapshot>> read_contact_snapshots(std::span<const std::string> app_ids) {
  std::vector<Snapshot> snapshots;
  snapshots.reserve(app_ids.size());
  for (const auto& id : app_ids) snapshots.push_back(TRY(read_contact_snapshot(id)));
  return snapshots;
}

namespace {

// Appends the pretty text of an entry as it stands in the list of a
// snapshot, the view's localId written in place of its own (on a copy of
// the one entry, so the received entries are never copied all at once).
void append_entry(std::string& out, const SnapshotEntryView& view) {
  constexpr std::size_t indent = 4;  // the list's elements, inside the snapshot
  if (view.entry && (view.local_id == nullptr || *view.local_id == view.entry->local_id)) {
    json::append_json_pretty(out, *view.entry, indent);
    return;
  }
  SnapshotEntry written = view.entry ? *view.entry : view.packed->unpack();
  if (view.local_id) written.local_id = *view.local_id;
  json::append_json_pretty(out, written, indent);
}

// The pretty text of a snapshot of these entries (the same bytes as its
// JSON value written whole), handed to `write` in pieces of about a
// mebibyte: neither the JSON value of a large snapshot, which takes many
// times its text's size, nor the whole text is ever held.
Status encode_in_pieces(std::int64_t version, std::string_view app_id, std::span<const SnapshotEntryView> entries,
                        const std::function<bool(std::string_view)>& write) {
  constexpr std::size_t piece = 1u << 20;
  std::string out;
  out.reserve(piece + 64 * 1024);
  bool written = true;
  const auto hand_over = [&] {
    written = written && write(out);
    out.clear();
  };
  try {
    out += "{\n  \"version\": ";
    json::append_json(out, version);
    out += ",\n  \"appId\": ";
    json::detail::append_json_string(out, app_id);
    out += ",\n  \"entries\": ";
    if (entries.empty()) {
      out += "[]";
    } else {
      out += '[';
      for (std::size_t i = 0; i < entries.size() && written; ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        append_entry(out, entries[i]);
        if (out.size() >= piece) hand_over();
      }
      out += "\n  ]";
    }
    out += "\n}";
  } catch (const nlohmann::json::exception&) {
    return fail(AppError::internal());  // a text that is not UTF-8
  }
  hand_over();
  if (!written) return fail(AppError::file("cannot write the contact snapshot"));
  return {};
}

std::vector<SnapshotEntryView> views_of(const Snapshot& snapshot) {
  std::vector<SnapshotEntryView> views;
  views.reserve(snapshot.entries.size());
  for (const SnapshotEntry& entry : snapshot.entries) views.push_back({&entry, nullptr});
  return views;
}

}  // namespace

Result<std::string> encode_contact_snapshot(const Snapshot& snapshot) {
  std::string text;
  TRY(encode_in_pieces(snapshot.version, snapshot.app_id, views_of(snapshot), [&](std::string_view piece) {
    text += piece;
    return true;
  }));
  return text;
}

Status write_contact_snapshot(const Snapshot& snapshot) {
  return write_contact_snapshot(snapshot.version, snapshot.app_id, views_of(snapshot));
}

Status write_contact_snapshot(std::int64_t version, std::string_view app_id, std::span<const SnapshotEntryView> entries) {
  return files::replace_exchange_file(contact_snapshot_file(own_app_id),
                                      [&](const std::function<bool(std::string_view)>& write) {
                                        return encode_in_pieces(version, app_id, entries, write);
                                      });
}

std::string phone_digits(std::string_view phone) {
  std::string digits;
  for (char c : phone)
    if ((c >= '0' && c <= '9') || c == '+') digits.push_back(c);
  return digits;
}

std::string email_key(std::string_view email) {
  std::string key(text::trim_white_space(email));
  for (char& c : key) c = ascii_lower(c);
  return key;
}

bool same_email(std::string_view a, std::string_view b) {
  const std::string key = email_key(a);
  return !key.empty() && key == email_key(b);
}

bool same_phone(std::string_view a, std::string_view b) {
  const std::string digits = phone_digits(a);
  return !digits.empty() && digits == phone_digits(b);
}

bool contacts_match(const SyncContact& local, const SyncContact& candidate) {
  if (same_email(candidate.email, local.email)) return true;
  if (same_phone(candidate.phone, local.phone)) return true;
  return !candidate.telegram_user_id.empty() && candidate.telegram_user_id == local.telegram_user_id;
}

}  // namespace tallowen::contact_sync
