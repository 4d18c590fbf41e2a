// The contact sync pass: publish the company's customers, take over the
// newest peer versions, store the snapshot, the mappings and the time.

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "application/contact_sync/apply.hpp"
#include "application/contact_sync/contact_sync.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::contact_sync {

namespace {

constexpr std::string_view bound_elsewhere_message = "Contact Sync is assigned to another Tallowen company.";


// Hands back to the system the memory the pass let go of: the allocator
// keeps a thread's freed blocks for its reuse, and what a large pass reads
// and then drops (the customers read, the index of the peers' contacts, the
// matcher of customers) would otherwise stay resident beside what it goes
// on to hold.
void release_freed_memory() { ::malloc_trim(0); }

std::mutex& pass_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct CustomerRow {
  std::string id;
  std::string customer_type;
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
  std::string company_name;
  std::string job_title;
  std::string birthday;
  std::string preferred_language;
  std::string language_code;
  std::string currency_code;
  std::string tax_number;
  std::string lead_source;
  std::string consent_status;
  std::string notes;
  std::int64_t payment_terms_days = 0;
  bool is_incomplete = false;
  bool is_archived = false;
  bool is_deleted = false;
  static constexpr auto fields = std::make_tuple(
      db::field("id", &CustomerRow::id), db::field("customer_type", &CustomerRow::customer_type),
      db::field("first_name", &CustomerRow::first_name), db::field("last_name", &CustomerRow::last_name),
      db::field("display_name", &CustomerRow::display_name),
      db::field("display_name_custom", &CustomerRow::display_name_custom), db::field("email", &CustomerRow::email),
      db::field("phone", &CustomerRow::phone), db::field("address", &CustomerRow::address),
      db::field("postal_code", &CustomerRow::postal_code), db::field("country_name", &CustomerRow::country_name),
      db::field("country_code", &CustomerRow::country_code), db::field("company_name", &CustomerRow::company_name),
      db::field("job_title", &CustomerRow::job_title), db::field("birthday", &CustomerRow::birthday),
      db::field("preferred_language", &CustomerRow::preferred_language),
      db::field("language_code", &CustomerRow::language_code),
      db::field("currency_code", &CustomerRow::currency_code), db::field("tax_number", &CustomerRow::tax_number),
      db::field("lead_source", &CustomerRow::lead_source), db::field("consent_status", &CustomerRow::consent_status),
      db::field("notes", &CustomerRow::notes), db::field("payment_terms_days", &CustomerRow::payment_terms_days),
      db::field("is_incomplete", &CustomerRow::is_incomplete), db::field("is_archived", &CustomerRow::is_archived),
      db::field("is_deleted", &CustomerRow::is_deleted));
};

// Every customer of the company with its billing address: the first live
// billing address by primary flag, then age, found through the customer's
// own addresses in the index's order. (Numbered over all the company's
// addresses and joined back, the addresses were scanned whole once for every
// customer.)
constexpr std::string_view customers_sql =
    "SELECT c.id, c.customer_type, c.first_name, c.last_name, c.display_name, c.display_name_custom, c.email, "
    "c.phone, b.line_1 AS address, b.postal_code, b.country_name, b.country_code, c.company_name, c.job_title, "
    "c.birthday, c.preferred_language, c.language_code, c.currency_code, c.tax_number, c.lead_source, "
    "c.consent_status, c.notes, c.payment_terms_days, c.is_incomplete, c.is_archived, "
    "c.deleted_at IS NOT NULL AS is_deleted "
    "FROM customers c LEFT JOIN customer_addresses b ON b.id = (SELECT a.id FROM customer_addresses a "
    "WHERE a.customer_id = c.id AND a.address_type = 'billing' AND a.deleted_at IS NULL "
    "ORDER BY a.is_primary DESC, a.created_at LIMIT 1) WHERE c.company_id = ?1";

struct VariableRow {
  std::string customer_id;
  std::string variable_key;
  std::string label;
  std::string variable_type;
  std::string options_json;
  std::string value_json;
  static constexpr auto fields = std::make_tuple(
      db::field("customer_id", &VariableRow::customer_id), db::field("variable_key", &VariableRow::variable_key),
      db::field("label", &VariableRow::label), db::field("variable_type", &VariableRow::variable_type),
      db::field("options_json", &VariableRow::options_json), db::field("value_json", &VariableRow::value_json));
};

struct MappingRow {
  std::string customer_id;
  std::string sync_id;
  std::string source_app;
  std::int64_t synced_updated_at = 0;
  auto operator<=>(const MappingRow&) const = default;
  static constexpr auto fields = std::make_tuple(
      db::field("customer_id", &MappingRow::customer_id), db::field("sync_id", &MappingRow::sync_id),
      db::field("source_app", &MappingRow::source_app),
      db::field("synced_updated_at", &MappingRow::synced_updated_at));
};

// A mapping row of the entries the pass holds, pointing into them.
struct MappingView {
  std::string_view customer_id;
  std::string_view sync_id;
  std::string_view source_app;
  std::int64_t synced_updated_at = 0;
  auto operator<=>(const MappingView&) const = default;
  static constexpr auto fields = std::make_tuple(
      db::field("customer_id", &MappingView::customer_id), db::field("sync_id", &MappingView::sync_id),
      db::field("source_app", &MappingView::source_app),
      db::field("synced_updated_at", &MappingView::synced_updated_at));
};

bool same_rows(const std::vector<MappingView>& views, const std::vector<MappingRow>& rows) {
  return std::equal(views.begin(), views.end(), rows.begin(), rows.end(), [](const MappingView& a, const MappingRow& b) {
    return a == MappingView{b.customer_id, b.sync_id, b.source_app, b.synced_updated_at};
  });
}

struct IdRow {
  std::string id;
  static constexpr auto fields = std::make_tuple(db::field("id", &IdRow::id));
};

struct LocalContact {
  std::string local_id;
  SnapshotEntryState state = SnapshotEntryState::active;
  SyncContact contact;
};

Result<std::vector<LocalContact>> load_local_contacts(db::Connection& conn, std::string_view company_id) {
  auto rows = TRY(db::query_all<CustomerRow>(conn, customers_sql, company_id));
  std::unordered_map<std::string, std::size_t> by_id;
  std::vector<LocalContact> contacts;
  contacts.reserve(rows.size());
  for (auto& row : rows) {
    LocalContact local;
    local.local_id = row.id;
    local.state = row.is_deleted    ? SnapshotEntryState::deleted
                  : row.is_archived ? SnapshotEntryState::archived
                                    : SnapshotEntryState::active;
    SyncContact& c = local.contact;
    c.first_name = std::move(row.first_name);
    c.last_name = std::move(row.last_name);
    c.display_name = std::move(row.display_name);
    c.display_name_custom = row.display_name_custom;
    c.email = std::move(row.email);
    c.phone = std::move(row.phone);
    c.address = std::move(row.address);
    c.postal_code = std::move(row.postal_code);
    c.country_name = std::move(row.country_name);
    c.country_code = std::move(row.country_code);
    c.company = std::move(row.company_name);
    c.job_title = std::move(row.job_title);
    c.birthday = std::move(row.birthday);
    c.language = std::move(row.preferred_language);
    c.language_code = std::move(row.language_code);
    c.currency_code = std::move(row.currency_code);
    c.tax_number = std::move(row.tax_number);
    c.lead_source = std::move(row.lead_source);
    c.consent = normalize_consent_status(row.consent_status);
    c.notes = std::move(row.notes);
    c.contact_type = std::move(row.customer_type);
    c.payment_terms_days = row.payment_terms_days;
    c.is_incomplete = row.is_incomplete;
    by_id.emplace(std::move(row.id), contacts.size());
    contacts.push_back(std::move(local));
  }
  rows = {};
  const auto variables = TRY(db::query_all<VariableRow>(
      conn,
      "SELECT v.customer_id, d.variable_key, d.label, d.variable_type, d.options_json, v.value_json "
      "FROM contact_variable_values v JOIN contact_variable_definitions d ON d.id = v.variable_id "
      "JOIN customers c ON c.id = v.customer_id WHERE c.company_id = ? AND d.deleted_at IS NULL",
      company_id));
  for (const auto& row : variables) {
    const auto found = by_id.find(row.customer_id);
    if (found == by_id.end()) continue;
    SyncVariable variable;
    variable.label = row.label;
    variable.variable_type = row.variable_type;
    if (auto options = json::read_text<std::vector<std::string>>(row.options_json)) variable.options = std::move(*options);
    // Published as stored: a plain text stays that text ("1.50" stays "1.50").
    variable.value = row.value_json;
    contacts[found->second].contact.variables.insert_or_assign(row.variable_key, std::move(variable));
  }
  return contacts;
}

// The own snapshot with its look-ups by localId and syncId (first entry of each).
class OwnEntries {
 public:
  explicit OwnEntries(Snapshot snapshot) : snapshot_(std::move(snapshot)) { reindex(); }
  std::vector<SnapshotEntry>& entries() { return snapshot_.entries; }
  const Snapshot& snapshot() const { return snapshot_; }
  std::vector<SnapshotEntryView> views() const {
    std::vector<SnapshotEntryView> out;
    out.reserve(snapshot_.entries.size());
    for (const SnapshotEntry& entry : snapshot_.entries) out.push_back(view_of(entry));
    return out;
  }
  SnapshotEntry* by_local(const std::string& id) { return find(by_local_, id); }
  SnapshotEntry* by_sync(const std::string& id) { return find(by_sync_, id); }
  bool holds_sync(const std::string& id) const { return by_sync_.contains(id); }
  void append(SnapshotEntry entry) {
    by_local_.try_emplace(entry.local_id, snapshot_.entries.size());
    by_sync_.try_emplace(entry.sync_id, snapshot_.entries.size());
    snapshot_.entries.push_back(std::move(entry));
  }
  void reindex() {
    by_local_.clear();
    by_sync_.clear();
    for (std::size_t i = 0; i < snapshot_.entries.size(); ++i) {
      by_local_.try_emplace(snapshot_.entries[i].local_id, i);
      by_sync_.try_emplace(snapshot_.entries[i].sync_id, i);
    }
  }

 private:
  SnapshotEntry* find(const std::unordered_map<std::string, std::size_t>& index, const std::string& id) {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : &snapshot_.entries[found->second];
  }
  Snapshot snapshot_;
  std::unordered_map<std::string, std::size_t> by_local_;
  std::unordered_map<std::string, std::size_t> by_sync_;
};

// The mapping rows the own snapshot gives: the first entry per customer and
// per syncId, for customers of the company (deleted ones included). The
// company's customers known to exist are given (as the pass read them, and
// those it wrote); when an entry names another one, the company's customers
// are read again, once.
Result<std::vector<MappingView>> mapping_rows(db::Connection& conn, std::string_view company_id,
                                              std::span<const SnapshotEntryView> own,
                                              const std::unordered_set<std::string>& company_customers) {
  std::vector<MappingView> rows;
  std::unordered_set<std::string_view> local_ids;
  std::unordered_set<std::string_view> sync_ids;
  local_ids.reserve(own.size());
  sync_ids.reserve(own.size());
  std::optional<std::unordered_set<std::string>> customers_now;
  for (const SnapshotEntryView& view : own) {
    const std::string_view local_id = view.written_local_id();
    if (!local_ids.insert(local_id).second) continue;
    if (!sync_ids.insert(view.sync_id()).second) continue;
    const std::string key(local_id);
    bool exists = company_customers.contains(key);
    if (!exists) {
      if (!customers_now) {
        customers_now.emplace();
        for (auto& row : TRY(db::query_all<IdRow>(conn, "SELECT id FROM customers WHERE company_id = ?", company_id)))
          customers_now->insert(std::move(row.id));
      }
      exists = customers_now->contains(key);
    }
    if (exists) rows.push_back({local_id, view.sync_id(), view.source_app(), view.updated_at()});
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The company's mappings replaced by the rows, inserted in their order a
// thousand at a time (a statement per row took seconds for a large
// snapshot; one for all of them held the whole list twice more).
Status store_mappings(db::Connection& conn, std::string_view company_id, const std::vector<MappingView>& rows) {
  constexpr std::size_t rows_per_statement = 1024;
  auto tx = TRY(db::Transaction::begin(conn));
  TRY(db::execute(conn, "DELETE FROM contact_sync_mappings WHERE company_id = ?", company_id));
  for (std::size_t from = 0; from < rows.size(); from += rows_per_statement) {
    std::string list;
    try {
      const auto first = rows.begin() + static_cast<std::ptrdiff_t>(from);
      list = json::write_text(std::vector<MappingView>(
          first, first + static_cast<std::ptrdiff_t>(std::min(rows_per_statement, rows.size() - from))));
    } catch (const std::exception&) {
      return fail(AppError::internal());
    }
    TRY(db::execute(conn,
                    "INSERT INTO contact_sync_mappings (company_id, customer_id, sync_id, source_app, "
                    "synced_updated_at) SELECT ?1, r.value ->> 'customerId', r.value ->> 'syncId', "
                    "r.value ->> 'sourceApp', r.value ->> 'syncedUpdatedAt' FROM json_each(?2) r ORDER BY r.key",
                    company_id, list));
  }
  return tx.commit();
}

// What an idle pass read: when the next pass finds all of it unchanged, it
// would read the same and change nothing again, so it answers at once.
struct IdleKey {
  std::string database;
  std::string company_id;
  bool publish_only = false;
  Preferences preferences;
  std::vector<std::string> peers;
  files::ExchangeFileStamp own;
  std::vector<files::ExchangeFileStamp> peer_files;
  std::int64_t generation = 0;
  bool operator==(const IdleKey&) const = default;
};

struct IdleMemo {
  IdleKey key;
  std::int64_t skipped = 0;
};

// Kept under the pass lock.
std::optional<IdleMemo>& idle_memo() {
  static std::optional<IdleMemo> memo;
  return memo;
}

Result<std::int64_t> contact_generation(db::Connection& conn) {
  return TRY(db::query_value<std::int64_t>(conn, "SELECT generation FROM contact_change_counter WHERE id = 1"))
      .value_or(0);
}

std::vector<files::ExchangeFileStamp> peer_stamps(const std::vector<std::string>& peers) {
  std::vector<files::ExchangeFileStamp> stamps;
  for (const auto& peer : peers) stamps.push_back(files::exchange_file_stamp(contact_snapshot_file(peer)));
  return stamps;
}

// Remembers the pass as idle when what it read is still as it was.
Status remember_idle(db::Connection& conn, IdleKey key, std::int64_t skipped) {
  idle_memo().reset();
  if (files::exchange_file_stamp(contact_snapshot_file(own_app_id)) != key.own) return {};
  if (peer_stamps(key.peers) != key.peer_files) return {};
  if (TRY(contact_generation(conn)) != key.generation) return {};
  idle_memo() = IdleMemo{std::move(key), skipped};
  return {};
}

bool same_version(const SyncContact& a, SnapshotEntryState a_state, const SyncContact& b, SnapshotEntryState b_state) {
  return a_state == b_state && a == b;
}

using PeerSnapshots = std::vector<std::shared_ptr<const PeerSnapshot>>;

Result<PeerSnapshots> read_peer_snapshots(const std::vector<std::string>& peers) {
  PeerSnapshots snapshots;
  snapshots.reserve(peers.size());
  for (const auto& peer : peers) snapshots.push_back(TRY(read_peer_contact_snapshot(peer)));
  return snapshots;
}

// The winners as select_contact_sync_winners chooses them, each a view of
// the entry itself (own, or a peer's, packed or not), in ascending byte order of
// syncId: every entry in the order considered (the own ones, then each
// peer's in file order) sorted by syncId, newest first, then the sourceApp
// that sorts last, then the first considered; the first of each syncId wins.
template <class Peers, class Entries>
std::vector<SnapshotEntryView> winning_entries(std::span<const SnapshotEntry> own, const Peers& peers,
                                               const Entries& entries_of) {
  std::size_t count = own.size();
  for (const auto& peer : peers) count += entries_of(peer).size();
  std::vector<SnapshotEntryView> all;
  all.reserve(count);
  for (const SnapshotEntry& entry : own) all.push_back(view_of(entry));
  for (const auto& peer : peers)
    for (const auto& entry : entries_of(peer)) all.push_back(view_of(entry));
  std::stable_sort(all.begin(), all.end(), [](const SnapshotEntryView& a, const SnapshotEntryView& b) {
    if (const auto by_id = a.sync_id() <=> b.sync_id(); by_id != 0) return by_id < 0;
    if (a.updated_at() != b.updated_at()) return a.updated_at() > b.updated_at();
    return a.source_app() > b.source_app();
  });
  all.erase(std::unique(all.begin(), all.end(),
                        [](const SnapshotEntryView& a, const SnapshotEntryView& b) { return a.sync_id() == b.sync_id(); }),
            all.end());
  return all;
}

// The entries of the first peer snapshots by the hashes of what
// contacts_match compares (the e-mail key, the phone digits, the Telegram
// user id), built when the first new customer needs them. Candidates come
// back unpacked in the walk's order (peers in order, entries in file order):
// every entry sharing a key with the contact, and rarely one whose key only
// shares its hash, which contacts_match then refuses.
class PeerMatches {
 public:
  explicit PeerMatches(const PeerSnapshots& peers) : peers_(peers) {}

  std::vector<SnapshotEntry> candidates(const SyncContact& local) {
    if (!built_) build();
    std::vector<std::uint32_t> found;
    collect(by_email_, email_key(local.email), found);
    collect(by_phone_, phone_digits(local.phone), found);
    collect(by_telegram_, local.telegram_user_id, found);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<SnapshotEntry> out;
    out.reserve(found.size());
    for (std::uint32_t position : found) out.push_back(walk_[position]->unpack());
    return out;
  }

 private:
  struct Key {
    std::size_t hash = 0;
    std::uint32_t position = 0;
    auto operator<=>(const Key&) const = default;
  };
  using Index = std::vector<Key>;  // sorted

  static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void build() {
    built_ = true;
    for (const auto& peer : peers_)
      for (const PackedEntry& packed : peer->entries) {
        const auto position = static_cast<std::uint32_t>(walk_.size());
        walk_.push_back(&packed);
        const SyncContact contact = packed.unpack().contact;
        if (const std::string key = email_key(contact.email); !key.empty()) by_email_.push_back({hash_of(key), position});
        if (const std::string key = phone_digits(contact.phone); !key.empty()) by_phone_.push_back({hash_of(key), position});
        if (!contact.telegram_user_id.empty()) by_telegram_.push_back({hash_of(contact.telegram_user_id), position});
      }
    for (Index* index : {&by_email_, &by_phone_, &by_telegram_}) std::sort(index->begin(), index->end());
  }

  static void collect(const Index& index, const std::string& key, std::vector<std::uint32_t>& out) {
    if (key.empty()) return;
    const std::size_t hash = hash_of(key);
    for (auto at = std::lower_bound(index.begin(), index.end(), Key{hash, 0}); at != index.end() && at->hash == hash; ++at)
      out.push_back(at->position);
  }

  const PeerSnapshots& peers_;
  bool built_ = false;
  std::vector<const PackedEntry*> walk_;
  Index by_email_, by_phone_, by_telegram_;
};

// A contact to take over: the winner, and the customer its syncId maps to.
struct TakenContact {
  SnapshotEntryView winner;
  std::optional<std::string> mapped_customer_id;
};

// The contacts applied as apply_incoming_contact_list applies them, a few
// thousand at a time, each packed winner unpacked for its turn only.
Result<std::vector<std::string>> apply_taken_contacts(db::Connection& conn, CustomerMatcher& matcher,
                                                      std::string_view company_id,
                                                      std::span<const TakenContact> taken, const std::string& today) {
  constexpr std::size_t per_turn = 1024;
  std::vector<std::string> customer_ids;
  customer_ids.reserve(taken.size());
  std::vector<SnapshotEntry> unpacked;
  std::vector<IncomingContact> turn;
  for (std::size_t from = 0; from < taken.size(); from += per_turn) {
    const std::span<const TakenContact> part = taken.subspan(from, std::min(per_turn, taken.size() - from));
    unpacked.clear();
    unpacked.reserve(part.size());
    for (const TakenContact& contact : part)
      if (!contact.winner.entry) unpacked.push_back(contact.winner.packed->unpack());
    turn.clear();
    std::size_t next = 0;
    for (const TakenContact& contact : part)
      turn.push_back({contact.winner.entry ? contact.winner.entry : &unpacked[next++], contact.mapped_customer_id});
    for (std::string& id : TRY(apply_incoming_contact_list(conn, matcher, company_id, turn, today)))
      customer_ids.push_back(std::move(id));
  }
  return customer_ids;
}

}  // namespace

std::map<std::string, SnapshotEntry> select_contact_sync_winners(std::span<const SnapshotEntry> own,
                                                                 std::span<const Snapshot> peers) {
  std::map<std::string, SnapshotEntry> winners;
  for (const SnapshotEntryView& view :
       winning_entries(own, peers, [](const Snapshot& peer) -> const std::vector<SnapshotEntry>& { return peer.entries; }))
    winners.emplace(std::string(view.sync_id()), *view.entry);
  return winners;
}

Result<ContactSyncRunResult> run_contact_sync(db::Pool& pool, std::string_view company_id_arg, bool automatic,
                                              const PassEnvironment& environment) {
  std::lock_guard pass_lock(pass_mutex());
  const std::string company_id(company_id_arg);
  auto now = [&] { return environment.now_millis ? environment.now_millis() : validation::current_time_millis(); };

  // 1-2. The settings. A damaged file is reported and replaced by the default
  // record carrying the report, so the next pass can bind and run again.
  auto read = read_contact_sync_preferences();
  if (!read) {
    if (read.error().kind == AppError::Kind::Validation) {
      Preferences repaired;
      repaired.last_error = std::string(corrupted_message);
      (void)write_contact_sync_preferences(repaired);
    }
    return fail(read.error());
  }
  Preferences preferences = *read;

  // 3. Without an enabled peer nothing is read or written.
  const std::vector<std::string> peers = list_enabled_contact_peers();
  ContactSyncRunResult result;
  if (peers.empty()) {
    result.completed_at = now();
    return result;
  }

  // 4. The binding.
  if (preferences.bound_company_id && *preferences.bound_company_id != company_id)
    return fail(AppError::validation("companyId", bound_elsewhere_message));
  if (!preferences.bound_company_id) {
    preferences = TRY(change_contact_sync_preferences([&](Preferences& p) {
      if (p.bound_company_id) return;
      p.bound_company_id = company_id;
      p.last_error.reset();
    }));
    if (preferences.bound_company_id != company_id)
      return fail(AppError::validation("companyId", bound_elsewhere_message));
  }

  // Nothing changed since an idle pass: the same answer, nothing read.
  auto conn = TRY(pool.acquire());
  IdleKey idle{pool.path(),
               company_id,
               automatic && preferences.mode == ContactSyncMode::manual,
               preferences,
               peers,
               files::exchange_file_stamp(contact_snapshot_file(own_app_id)),
               peer_stamps(peers),
               TRY(contact_generation(*conn))};
  if (idle_memo() && idle_memo()->key == idle) {
    result.skipped = idle_memo()->skipped;
    result.completed_at = now();
    return result;
  }
  idle_memo().reset();

  // 5-7. The own snapshot and the peers' first snapshots. A damaged own
  // snapshot, or a link or another kind of file in its place, is reported
  // and replaced (never followed) by an empty one, which the next pass fills
  // again from the mappings.
  const bool own_existed = idle.own != files::ExchangeFileStamp{};
  auto own_read = read_contact_snapshot(own_app_id);
  if (!own_read) {
    AppError error = own_read.error();
    if (error.kind == AppError::Kind::File) {
      const auto kind = files::exchange_entry_kind(contact_snapshot_file(own_app_id));
      if (kind && (*kind == files::ExchangeEntryKind::link || *kind == files::ExchangeEntryKind::other))
        error = AppError::validation(data_field, corrupted_message);
    }
    if (error.kind == AppError::Kind::Validation)
      (void)write_contact_snapshot(Snapshot{1, std::string(own_app_id), {}});
    return fail(error);
  }
  OwnEntries own(std::move(*own_read));
  forget_peer_contact_snapshots(peers);
  PeerSnapshots first_peers = TRY(read_peer_snapshots(peers));

  // 8. The company's customers.
  std::vector<LocalContact> locals = TRY(load_local_contacts(*conn, company_id));
  std::unordered_map<std::string, const LocalContact*> local_by_id;
  std::unordered_set<std::string> company_customers;
  for (const auto& local : locals) {
    local_by_id.emplace(local.local_id, &local);
    company_customers.insert(local.local_id);
  }

  // 9. Entries lost from the own file come back from the mappings.
  auto stored_mappings = TRY(db::query_all<MappingRow>(
      *conn, "SELECT customer_id, sync_id, source_app, synced_updated_at FROM contact_sync_mappings WHERE company_id = ?",
      company_id));
  std::sort(stored_mappings.begin(), stored_mappings.end());
  bool restructured = false;
  for (const auto& row : stored_mappings) {
    if (own.by_local(row.customer_id) || own.holds_sync(row.sync_id)) continue;
    const auto local = local_by_id.find(row.customer_id);
    if (local == local_by_id.end()) continue;
    own.append({row.customer_id, row.sync_id, row.source_app, row.synced_updated_at, local->second->state,
                local->second->contact});
    restructured = true;
  }

  // 10. Entries of other companies' customers leave the own snapshot.
  const auto other_ids = TRY(db::query_all<IdRow>(*conn, "SELECT id FROM customers WHERE company_id <> ?", company_id));
  if (!other_ids.empty()) {
    std::unordered_set<std::string> others;
    for (const auto& row : other_ids) others.insert(row.id);
    const auto removed = std::erase_if(own.entries(), [&](const SnapshotEntry& entry) {
      return !company_customers.contains(entry.local_id) && others.contains(entry.local_id);
    });
    if (removed > 0) {
      own.reindex();
      restructured = true;
    }
  }

  // 11. Publish.
  const std::int64_t publish_time = now();
  // The customers' contacts move into the own snapshot; they, and the index
  // of the peers' contacts, are let go before the contacts taken over are
  // written.
  std::optional<PeerMatches> peer_matches(std::in_place, first_peers);
  std::size_t new_locals = 0;
  for (const auto& local : locals) new_locals += own.by_local(local.local_id) == nullptr ? 1 : 0;
  own.entries().reserve(own.entries().size() + new_locals);
  for (auto& local : locals) {
    if (SnapshotEntry* entry = own.by_local(local.local_id)) {
      SyncContact contact = std::move(local.contact);
      contact.telegram_username = entry->contact.telegram_username;
      contact.telegram_user_id = entry->contact.telegram_user_id;
      if (same_version(contact, local.state, entry->contact, entry->state)) continue;
      entry->contact = std::move(contact);
      entry->state = local.state;
      entry->updated_at = publish_time;
      entry->source_app = std::string(own_app_id);
      ++result.published;
      continue;
    }
    // A new contact takes the identity of the newest matching peer contact
    // whose syncId the own snapshot does not hold yet (two customers never
    // share a syncId); otherwise a new one.
    const std::vector<SnapshotEntry> candidates = peer_matches->candidates(local.contact);
    const SnapshotEntry* match = nullptr;
    for (const SnapshotEntry& candidate : candidates)
      if ((!match || candidate.updated_at >= match->updated_at) && !own.holds_sync(candidate.sync_id) &&
          contacts_match(local.contact, candidate.contact))
        match = &candidate;
    SnapshotEntry entry{local.local_id, {}, std::string(own_app_id), publish_time, local.state, std::move(local.contact)};
    if (match) {
      entry.contact.telegram_username = match->contact.telegram_username;
      entry.contact.telegram_user_id = match->contact.telegram_user_id;
      entry.sync_id = match->sync_id;
      if (same_version(entry.contact, entry.state, match->contact, match->state)) {
        entry.source_app = match->source_app;
        entry.updated_at = match->updated_at;
      }
    } else {
      do entry.sync_id = crypto::uuid_v4();
      while (own.holds_sync(entry.sync_id));
    }
    own.append(std::move(entry));
    ++result.published;
  }
  peer_matches.reset();
  local_by_id = {};
  locals = {};
  release_freed_memory();
  for (auto& entry : own.entries()) {
    if (company_customers.contains(entry.local_id) || entry.state == SnapshotEntryState::deleted) continue;
    entry.state = SnapshotEntryState::deleted;
    entry.updated_at = publish_time;
    entry.source_app = std::string(own_app_id);
    ++result.published;
  }

  // 12. The own snapshot, when publishing changed it.
  const bool wrote_snapshot = result.published > 0 || !own_existed || restructured;
  if (wrote_snapshot) TRY(write_contact_snapshot(own.snapshot()));

  // 13. An automatic pass in manual mode only publishes.
  if (automatic && preferences.mode == ContactSyncMode::manual) {
    const auto rows = TRY(mapping_rows(*conn, company_id, own.views(), company_customers));
    if (!same_rows(rows, stored_mappings)) TRY(store_mappings(*conn, company_id, rows));
    else if (!wrote_snapshot) TRY(remember_idle(*conn, std::move(idle), 0));
    result.completed_at = now();
    return result;
  }

  // 14-15. Take over the newest version of every contact. A peer file read
  // again is read anew only when it changed meanwhile.
  first_peers.clear();
  const PeerSnapshots fresh_peers = TRY(read_peer_snapshots(peers));
  std::vector<SnapshotEntryView> winners = winning_entries(
      own.entries(), fresh_peers,
      [](const std::shared_ptr<const PeerSnapshot>& peer) -> const std::vector<PackedEntry>& { return peer->entries; });
  std::vector<TakenContact> incoming;
  std::unordered_map<const SnapshotEntry*, std::size_t> replaced;  // own entry held -> incoming position
  for (const SnapshotEntryView& winner : winners) {
    const SnapshotEntry* held = own.by_sync(std::string(winner.sync_id()));
    if (held && held->updated_at >= winner.updated_at() && held->source_app == winner.source_app()) {
      ++result.skipped;
      continue;
    }
    if (held) replaced.emplace(held, incoming.size());
    incoming.push_back({winner, held ? std::optional(held->local_id) : std::nullopt});
  }
  winners = {};
  std::vector<std::string> customer_ids;
  if (!incoming.empty()) {
    CustomerMatcher matcher = TRY(CustomerMatcher::load(*conn, company_id));
    customer_ids = TRY(apply_taken_contacts(*conn, matcher, company_id, incoming, today_for(environment)));
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      const SnapshotEntryState state = incoming[i].winner.state();
      // A contact written (not a deletion) leaves its customer in the company.
      if (state != SnapshotEntryState::deleted) company_customers.insert(customer_ids[i]);
      switch (state) {
        case SnapshotEntryState::active: ++result.applied; break;
        case SnapshotEntryState::archived: ++result.archived; break;
        case SnapshotEntryState::deleted: ++result.deleted; break;
      }
    }
  }
  const bool took_over = result.applied + result.archived + result.deleted > 0;
  release_freed_memory();  // the matcher
  // The own snapshot as the pass leaves it: an entry taken over is the
  // winner itself under its customer's id, in the place of the entry it
  // replaces or after the others, held where it was read rather than
  // copied (a large peer snapshot would otherwise be held twice).
  std::vector<SnapshotEntryView> final_entries;
  final_entries.reserve(own.entries().size() + incoming.size() - replaced.size());
  const auto taken_as = [&](std::size_t i) {
    SnapshotEntryView view = incoming[i].winner;
    view.local_id = &customer_ids[i];
    return view;
  };
  for (const SnapshotEntry& entry : own.entries()) {
    const auto taken = replaced.find(&entry);
    if (taken == replaced.end()) final_entries.push_back(view_of(entry));
    else final_entries.push_back(taken_as(taken->second));
  }
  for (std::size_t i = 0; i < incoming.size(); ++i)
    if (!incoming[i].mapped_customer_id) final_entries.push_back(taken_as(i));

  // 16. The own snapshot in syncId order, when anything changed.
  auto by_sync_id = [](const SnapshotEntryView& a, const SnapshotEntryView& b) {
    return a.sync_id() < b.sync_id();
  };
  const bool sorted = std::is_sorted(final_entries.begin(), final_entries.end(), by_sync_id);
  if (!sorted) std::stable_sort(final_entries.begin(), final_entries.end(), by_sync_id);
  if (took_over || !sorted)
    TRY(write_contact_snapshot(own.snapshot().version, own.snapshot().app_id, final_entries));

  // 17. The mappings, when they changed.
  const auto rows = TRY(mapping_rows(*conn, company_id, final_entries, company_customers));
  const bool mappings_changed = !same_rows(rows, stored_mappings);
  if (mappings_changed) TRY(store_mappings(*conn, company_id, rows));

  // 18-19. The time of the pass: a pass the user asked for, or one that
  // changed anything, stamps it (and clears a recorded failure). The
  // settings are read again, so a change made meanwhile stays.
  result.completed_at = now();
  const bool changed = wrote_snapshot || took_over || !sorted || mappings_changed;
  if (!automatic || changed || preferences.last_error) {
    TRY(change_contact_sync_preferences([&](Preferences& p) {
      p.last_sync_at = result.completed_at;
      p.last_error.reset();
    }));
  } else if (!changed) {
    TRY(remember_idle(*conn, std::move(idle), result.skipped));
  }
  return result;
}

}  // namespace tallowen::contact_sync
