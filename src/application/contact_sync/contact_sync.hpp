#pragma once
// Contact sync with the maker's companion applications through the contact
// exchange folder <maker folder>/ContactSync/v1:
//   settings/tallowen.json          Tallowen's own settings (Preferences)
//   connections/<a>--<b>.json       one switch per pair of applications
//   snapshots/<appId>.json          each application's contacts
// Every application publishes its contacts as a snapshot; a pass reads the
// peers' snapshots and takes over the newest version of every shared contact
// (newest updatedAt, then the sourceApp that sorts last, then the version
// already held).
//
// Files go through infrastructure/files/exchange_files.hpp (atomic replace,
// hostile reads with retries). Failures: reading a file that cannot be read
// is the file error; a content that stays unreadable is the validation error
// (field "contactSync") "Contact Sync data is invalid or corrupted."; writing
// fails with the file error. Database failures are the database error.
//
// Threads: the readers and writers run on the calling thread (pauses of 5 ms
// included). Passes run one at a time in the process (the contact-sync
// lock); they may overlap settings changes, which the pass merges (see
// run_contact_sync).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/files/exchange_files.hpp"

namespace tallowen::contact_sync {

inline constexpr std::string_view own_app_id = "tallowen";
inline constexpr std::string_view data_field = "contactSync";
inline constexpr std::string_view corrupted_message = "Contact Sync data is invalid or corrupted.";

// The five contact-sync peers, in the order every list and answer keeps:
// scoutfen, crateholm, postlark, chirpwell, relaykite.
std::span<const std::string_view> contact_sync_peers();

// --- folders and connections ---------------------------------------------

// <maker folder>/ContactSync/v1 (computed, never created).
std::filesystem::path contact_sync_root();
files::ExchangeFile contact_settings_file();
// connections/<a>--<b>.json, the two identifiers in byte order.
files::ExchangeFile contact_connection_file(std::string_view peer_id);
files::ExchangeFile contact_snapshot_file(std::string_view app_id);

struct ConnectionSetting {
  bool enabled = false;
  static constexpr std::string_view record_name = "ConnectionSetting";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(fields::field("enabled", &ConnectionSetting::enabled));
};

// The `enabled` of the pair's connection file; false for a missing or
// unreadable file (never an error).
bool is_contact_connection_enabled(std::string_view peer_id);
// The peers whose connection is on, in peer order (installed or not).
std::vector<std::string> list_enabled_contact_peers();
// Whether the connections folder exists (one look, no retries): without it
// no connection can be on.
bool contact_connections_folder_exists();
// Writes the pair's connection file (off is written as false, not removed).
Status write_contact_connection(std::string_view peer_id, bool enabled);

// --- preferences ---------------------------------------------------------

enum class ContactSyncMode { manual, live };

struct Preferences {
  ContactSyncMode mode = ContactSyncMode::manual;
  std::optional<std::int64_t> last_sync_at;
  std::optional<std::string> bound_company_id;
  std::optional<std::string> last_error;
  bool operator==(const Preferences&) const = default;
  static constexpr std::string_view record_name = "Preferences";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(
      fields::field("mode", &Preferences::mode), fields::field("last_sync_at", &Preferences::last_sync_at),
      fields::field("bound_company_id", &Preferences::bound_company_id).or_default(),
      fields::field("last_error", &Preferences::last_error).or_default());
};

// The settings; a missing file gives the default record (manual, nothing
// else). Never repairs a damaged file.
Result<Preferences> read_contact_sync_preferences();
Status write_contact_sync_preferences(const Preferences& preferences);
// Reads the settings, lets `change` edit the record and writes it back when
// it changed, all under one process-wide settings lock, so that writers of
// different members never undo each other's change. A failed read writes
// nothing. Answers the record as it now stands.
Result<Preferences> change_contact_sync_preferences(const std::function<void(Preferences&)>& change);

// --- snapshots -----------------------------------------------------------

enum class SnapshotEntryState { active, archived, deleted };

struct SyncVariable {
  std::string label;
  std::string variable_type;
  std::vector<std::string> options;
  std::string value;
  bool operator==(const SyncVariable&) const = default;
  static constexpr std::string_view record_name = "SyncVariable";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields =
      std::make_tuple(fields::field("label", &SyncVariable::label),
                      fields::field("variable_type", &SyncVariable::variable_type),
                      fields::field("options", &SyncVariable::options), fields::field("value", &SyncVariable::value));
};

struct SyncContact {
  std::string first_name;
  std::string last_name;
  std::string display_name;
  bool display_name_custom = false;
  std::string email;
  std::string phone;
  std::string address;
  std::string postal_code;
  std::string country_name;
  std::string country_code;
  std::string company;
  std::string job_title;
  std::string birthday;
  std::string language;
  std::string language_code;
  std::string currency_code;
  std::string tax_number;
  std::string lead_source;
  std::string consent;
  std::string notes;
  std::string telegram_username;
  std::string telegram_user_id;
  std::string contact_type;
  std::optional<std::int64_t> payment_terms_days;
  bool is_incomplete = false;
  std::map<std::string, SyncVariable> variables;  // ascending byte order of the keys
  bool operator==(const SyncContact&) const = default;
  static constexpr std::string_view record_name = "SyncContact";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(
      fields::field("first_name", &SyncContact::first_name), fields::field("last_name", &SyncContact::last_name),
      fields::field("display_name", &SyncContact::display_name),
      fields::field("display_name_custom", &SyncContact::display_name_custom),
      fields::field("email", &SyncContact::email), fields::field("phone", &SyncContact::phone),
      fields::field("address", &SyncContact::address), fields::field("postal_code", &SyncContact::postal_code),
      fields::field("country_name", &SyncContact::country_name),
      fields::field("country_code", &SyncContact::country_code), fields::field("company", &SyncContact::company),
      fields::field("job_title", &SyncContact::job_title), fields::field("birthday", &SyncContact::birthday),
      fields::field("language", &SyncContact::language), fields::field("language_code", &SyncContact::language_code),
      fields::field("currency_code", &SyncContact::currency_code),
      fields::field("tax_number", &SyncContact::tax_number), fields::field("lead_source", &SyncContact::lead_source),
      fields::field("consent", &SyncContact::consent), fields::field("notes", &SyncContact::notes),
      fields::field("telegram_username", &SyncContact::telegram_username),
      fields::field("telegram_user_id", &SyncContact::telegram_user_id),
      fields::field("contact_type", &SyncContact::contact_type),
      fields::field("payment_terms_days", &SyncContact::payment_terms_days).or_default(),
      fields::field("is_incomplete", &SyncContact::is_incomplete), fields::field("variables", &SyncContact::variables));
};

struct SnapshotEntry {
  std::string local_id;
  std::string sync_id;
  std::string source_app;
  std::int64_t updated_at = 0;
  SnapshotEntryState state = SnapshotEntryState::active;
  SyncContact contact;
  bool operator==(const SnapshotEntry&) const = default;
  static constexpr std::string_view record_name = "SnapshotEntry";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(
      fields::field("local_id", &SnapshotEntry::local_id), fields::field("sync_id", &SnapshotEntry::sync_id),
      fields::field("source_app", &SnapshotEntry::source_app), fields::field("updated_at", &SnapshotEntry::updated_at),
      fields::field("state", &SnapshotEntry::state), fields::field("contact", &SnapshotEntry::contact));
};

// A snapshot entry held in one block of memory, for the snapshots of the
// peers, which a pass holds whole (held as a SnapshotEntry, an entry takes
// some 900 bytes before its texts; packed, little beyond its texts): the
// identity at hand, the contact unpacked when it is needed. Unpacking gives
// back the entry exactly as it was packed.
class PackedEntry {
 public:
  explicit PackedEntry(const SnapshotEntry& entry);
  PackedEntry(PackedEntry&&) noexcept = default;
  PackedEntry& operator=(PackedEntry&&) noexcept = default;

  SnapshotEntry unpack() const;
  std::string_view local_id() const;
  std::string_view sync_id() const;
  std::string_view source_app() const;
  std::int64_t updated_at() const { return updated_at_; }
  SnapshotEntryState state() const { return state_; }

 private:
  std::string_view identity(int index) const;
  std::unique_ptr<char[]> bytes_;  // localId, syncId, sourceApp, then the contact
  std::uint32_t size_ = 0;
  SnapshotEntryState state_ = SnapshotEntryState::active;
  std::int64_t updated_at_ = 0;
};

// A peer's snapshot as a pass holds it.
struct PeerSnapshot {
  std::int64_t version = 1;
  std::string app_id;
  std::vector<PackedEntry> entries;
};

struct Snapshot {
  std::int64_t version = 1;
  std::string app_id;
  std::vector<SnapshotEntry> entries;
  static constexpr std::string_view record_name = "Snapshot";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields =
      std::make_tuple(fields::field("version", &Snapshot::version), fields::field("app_id", &Snapshot::app_id),
                      fields::field("entries", &Snapshot::entries));
};

inline constexpr std::size_t max_snapshot_entries = 1'000'000;

// The snapshot of one application, checked: version 1, the asked identifier,
// at most max_snapshot_entries entries, no blank localId or syncId, no
// repeated syncId (each a validation error of field "contactSync"). A file
// that stays missing is the empty snapshot.
Result<Snapshot> read_contact_snapshot(std::string_view app_id);
// In list order; the first failure ends the reading.
Result<std::vector<Snapshot>> read_contact_snapshots(std::span<const std::string> app_ids);
// A peer's snapshot as read_contact_snapshot reads and checks it, each entry
// packed as soon as it is read, kept (answer or failure) while its file
// stays exactly as it was when read (device, inode, size and times, links
// not followed), so an unchanged file is read once. Nothing is kept for a
// missing file or one that changed while it was read.
Result<std::shared_ptr<const PeerSnapshot>> read_peer_contact_snapshot(std::string_view app_id);
// Drops what is kept of every application not listed.
void forget_peer_contact_snapshots(std::span<const std::string> kept_app_ids);
// Writes the own file (snapshots/tallowen.json) whatever `appId` says, in the
// entries' order, byte for byte in the pretty form, entry by entry (neither
// the text of a large snapshot nor its JSON value is held whole).
Status write_contact_snapshot(const Snapshot& snapshot);
// The same for entries held where they are: each entry (held as it is, or
// packed), written with the localId given in place of its own (none: its
// own).
struct SnapshotEntryView {
  const SnapshotEntry* entry = nullptr;
  const std::string* local_id = nullptr;
  const PackedEntry* packed = nullptr;  // when `entry` is none
  std::string_view sync_id() const { return entry ? std::string_view(entry->sync_id) : packed->sync_id(); }
  std::string_view source_app() const { return entry ? std::string_view(entry->source_app) : packed->source_app(); }
  std::int64_t updated_at() const { return entry ? entry->updated_at : packed->updated_at(); }
  SnapshotEntryState state() const { return entry ? entry->state : packed->state(); }
  // The localId written.
  std::string_view written_local_id() const {
    if (local_id) return *local_id;
    return entry ? std::string_view(entry->local_id) : packed->local_id();
  }
};
// The view of an entry written with its own localId.
inline SnapshotEntryView view_of(const SnapshotEntry& entry) { return {&entry, nullptr, nullptr}; }
inline SnapshotEntryView view_of(const PackedEntry& entry) { return {nullptr, nullptr, &entry}; }
Status write_contact_snapshot(std::int64_t version, std::string_view app_id, std::span<const SnapshotEntryView> entries);
// The pretty text of a snapshot (what write_contact_snapshot writes).
Result<std::string> encode_contact_snapshot(const Snapshot& snapshot);

// The ASCII digits and plus signs of a phone text, in order.
std::string phone_digits(std::string_view phone);
// The one matching rule of e-mail and phone (both sides of the exchange):
// e-mails equal once surrounding white space is trimmed and A-Z folded to
// a-z; phones equal in their phone_digits. Empty values take no part.
bool same_email(std::string_view a, std::string_view b);
bool same_phone(std::string_view a, std::string_view b);
// The keys the two rules compare: the trimmed e-mail with A-Z as a-z, and
// phone_digits.
std::string email_key(std::string_view email);
// Whether the candidate denotes the same person as the local contact: the
// e-mail, else the phone, else the Telegram user id (non-empty on the
// candidate's side, equal byte for byte).
bool contacts_match(const SyncContact& local, const SyncContact& candidate);

// --- cleaning of received contacts ---------------------------------------

std::string normalize_consent_status(std::string_view consent);
std::string normalize_variable_key(std::string_view key);
std::string normalize_variable_type(std::string_view type);

// --- the pass ------------------------------------------------------------

struct ContactSyncRunResult {
  std::int64_t published = 0;
  std::int64_t applied = 0;
  std::int64_t archived = 0;
  std::int64_t deleted = 0;
  std::int64_t skipped = 0;
  std::int64_t completed_at = 0;
  static constexpr auto fields = std::make_tuple(
      fields::field("published", &ContactSyncRunResult::published),
      fields::field("applied", &ContactSyncRunResult::applied),
      fields::field("archived", &ContactSyncRunResult::archived),
      fields::field("deleted", &ContactSyncRunResult::deleted),
      fields::field("skipped", &ContactSyncRunResult::skipped),
      fields::field("completed_at", &ContactSyncRunResult::completed_at));
};

// What a pass takes from its surroundings; tests set their own clock.
struct PassEnvironment {
  std::function<std::int64_t()> now_millis;  // unset: the wall clock
  std::function<std::string()> today;        // unset: today's date (UTC) as YYYY-MM-DD
};

// One pass for the company, under the process-wide contact-sync lock.
// Without an enabled peer it answers zero counts and touches nothing. It
// binds an unbound contact sync to the company; a pass of another company
// than the bound one is refused ("Contact Sync is assigned to another
// Tallowen company.", field "companyId"). It publishes the company's
// customers into the own snapshot; an automatic pass in manual mode stops
// there; otherwise it applies the newest peer versions to the customers,
// then stores the snapshot, the mappings and the time of the pass. A pass
// that finds nothing changed writes nothing. The settings are re-read
// before they are written, so a change made meanwhile (mode, connection
// switched off) is kept. A damaged own snapshot, or a link or another kind
// of file (not a folder) in its place, fails the pass with "Contact Sync data
// is invalid or corrupted." and is replaced by an empty snapshot (a link is
// replaced, never followed), which the next pass fills from the mappings.
// Peer files are read through read_peer_contact_snapshot (an unchanged file
// is not read again) and held once, packed, not copied, while the pass runs;
// a winning peer entry is unpacked only while it is applied or written.
Result<ContactSyncRunResult> run_contact_sync(db::Pool& pool, std::string_view company_id, bool automatic,
                                              const PassEnvironment& environment = {});

// The newest entry per syncId over the own entries, then each peer's.
std::map<std::string, SnapshotEntry> select_contact_sync_winners(std::span<const SnapshotEntry> own,
                                                                 std::span<const Snapshot> peers);

// Writes one received contact into the company's customers in one
// transaction (the mapped customer, else one matched by e-mail or phone,
// else a new one; a deleted entry soft-deletes, or archives a customer with
// business history) with one audit row. Answers the customer's id.
Result<std::string> apply_incoming_contacts(db::Pool& pool, std::string_view company_id, const SnapshotEntry& winner,
                                            const std::optional<std::string>& mapped_customer_id,
                                            const PassEnvironment& environment = {});

// --- commands and the automatic sync after a change ------------------------
//
// contact_sync_status, contact_sync_update and contact_sync_run run on the
// command runtime's workers, so their file work (pauses included) never
// holds the thread that serves the window.

struct ContactSyncPeer {
  std::string app_id;
  std::string name;
  bool detected = false;  // companion_app_installed
  bool enabled = false;   // is_contact_connection_enabled, installed or not
  static constexpr auto fields =
      std::make_tuple(fields::field("app_id", &ContactSyncPeer::app_id), fields::field("name", &ContactSyncPeer::name),
                      fields::field("detected", &ContactSyncPeer::detected),
                      fields::field("enabled", &ContactSyncPeer::enabled));
};

struct ContactSyncStatus {
  bool supported = true;
  ContactSyncMode mode = ContactSyncMode::manual;
  std::vector<ContactSyncPeer> peers;  // the five peers in peer order
  std::optional<std::int64_t> last_sync_at;
  std::optional<std::string> bound_company_id;
  bool available_for_company = true;
  std::optional<std::string> last_error;
  using S = ContactSyncStatus;
  static constexpr auto fields = std::make_tuple(
      fields::field("supported", &S::supported), fields::field("mode", &S::mode), fields::field("peers", &S::peers),
      fields::field("last_sync_at", &S::last_sync_at), fields::field("bound_company_id", &S::bound_company_id),
      fields::field("available_for_company", &S::available_for_company), fields::field("last_error", &S::last_error));
};

struct UpdateContactSyncInput {
  std::string company_id;
  ContactSyncMode mode = ContactSyncMode::manual;
  std::optional<std::string> app_id;
  std::optional<bool> enabled;
  using I = UpdateContactSyncInput;
  static constexpr std::string_view record_name = "UpdateContactSyncInput";
  static constexpr auto fields =
      std::make_tuple(fields::field("company_id", &I::company_id), fields::field("mode", &I::mode),
                      fields::field("app_id", &I::app_id), fields::field("enabled", &I::enabled));
};

// Command contact_sync_status: the settings, the five peers and whether the
// company (as given, not trimmed; none: any) may use contact sync. Fails
// when the settings cannot be read (file error, or "Contact Sync data is
// invalid or corrupted." on contactSync).
Result<ContactSyncStatus> load_contact_sync_status(const std::optional<std::string>& company_id);

// Command contact_sync_update: stores the method, switches one peer's
// connection when both appId and enabled are given, and keeps contact sync
// assigned to at most one company; answers the status of the trimmed
// company. Refusals, in order: "Choose a company." (companyId blank); "Contact
// Sync is already assigned to another Tallowen company. Disable its
// connections before changing its settings." (companyId, another company
// holds it and enabled is not false); "Choose a supported companion
// application." (appId); "<Name> is not installed on this device." (appId,
// switching on a peer that is not installed); then the settings' read
// failure and the file error of a write. Clears lastError.
Result<ContactSyncStatus> update_contact_sync(UpdateContactSyncInput input);

// The automatic sync after a committed change of the company's contacts
// (registered as a contact-change hook, so it runs after the answer of the
// command that made the change). Runs an automatic pass when a connection
// is on and contact sync is not assigned to another company (the id is
// trimmed before it is compared); a failed pass is recorded as the
// settings' lastError, and nothing else is reported. Calls for a company
// whose after-change pass is under way are folded into one more pass after
// it, so a burst of changes costs at most two passes per company.
void sync_contacts_after_change(db::Pool& pool, std::string_view company_id, const PassEnvironment& environment = {});

}  // namespace tallowen::contact_sync

template <>
struct tallowen::fields::EnumTexts<tallowen::contact_sync::ContactSyncMode> {
  static constexpr std::array<std::pair<std::string_view, tallowen::contact_sync::ContactSyncMode>, 2> values = {{
      {"manual", tallowen::contact_sync::ContactSyncMode::manual},
      {"live", tallowen::contact_sync::ContactSyncMode::live},
  }};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::contact_sync::SnapshotEntryState> {
  static constexpr std::array<std::pair<std::string_view, tallowen::contact_sync::SnapshotEntryState>, 3> values = {{
      {"active", tallowen::contact_sync::SnapshotEntryState::active},
      {"archived", tallowen::contact_sync::SnapshotEntryState::archived},
      {"deleted", tallowen::contact_sync::SnapshotEntryState::deleted},
  }};
};
