#include "application/product_sync/sync_run.hpp"

#include <algorithm>
#include <array>

#include "application/product_sync/apply_product.hpp"
#include "application/product_sync/catalog_projection.hpp"
#include "application/product_sync/local_entries.hpp"
#include "application/product_sync/stock_ledger.hpp"
#include "domain/products/writer.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

using products::Entry;
using products::Snapshot;

namespace {

// Positions of the files in ProductSyncInputs.
constexpr std::size_t settings_file = 0;
constexpr std::size_t own_snapshot_file = 1;
constexpr std::size_t first_connection_file = 2;

AppError other_company() { return AppError::product_sync("otherCompany"); }
AppError revision_conflict() { return AppError::product_sync("revisionConflict"); }

ProductSyncAnswer idle_answer() { return ProductSyncIdle{}; }

// What a run did that deciding whether to remember its answer depends on.
struct RunState {
  RunState(const ProductSyncRun& r, ProductChangeToken& m) : run(r), memory(m) {}
  const ProductSyncRun& run;
  ProductChangeToken& memory;  // the snapshot files as earlier runs knew them
  std::optional<ProductSyncInputs> start;  // what the change token was made of before the work
  std::optional<std::int64_t> known_revision;  // the revision as this run last saw or committed it
  std::array<bool, 6> wrote{};                 // files this run wrote, by position
  std::optional<AppError> peer_failure;        // the first peer snapshot that could not be used
  std::map<std::string, std::shared_ptr<const Snapshot>, std::less<>> peers_read;  // missing: null
  bool own_snapshot_read = false;
  bool built = false;  // the local list was built (the memo's stored entries checked against the table)
  std::shared_ptr<const std::string> own_snapshot_text;  // the own snapshot file's content, compact
};

Result<std::int64_t> pool_revision(db::Pool& pool) {
  auto conn = TRY(pool.acquire());
  return read_product_sync_revision(*conn);
}

using CheckedSnapshot = std::shared_ptr<const Snapshot>;

std::string memory_key(const files::ExchangeFile& file) { return file.path().string(); }

// What the memory holds for this file, when its bytes still have `digest`.
std::optional<KnownSnapshot> known_snapshot(ProductChangeToken& memory, const std::string& key, std::string_view digest) {
  std::lock_guard guard(memory.lock);
  const auto known = memory.snapshots.find(key);
  if (known == memory.snapshots.end() || known->second.digest != digest) return std::nullopt;
  return known->second;
}

void remember_snapshot(ProductChangeToken& memory, const std::string& key, KnownSnapshot known) {
  std::lock_guard guard(memory.lock);
  memory.snapshots.insert_or_assign(key, std::move(known));
}

std::int64_t latest_update(const Snapshot& snapshot) {
  std::int64_t latest = 0;
  for (const Entry& entry : snapshot.entries) latest = std::max(latest, entry.updated_at);
  return latest;
}

// A peer's snapshot file read and checked; nothing when it is missing. Bytes
// a run already read and checked are taken as that run checked them (their
// entries' times checked again against the clock).
Result<CheckedSnapshot> read_peer_snapshot_file(RunState& st, std::string_view peer) {
  const files::ExchangeFile file = product_snapshot_path(st.run.folder, peer);
  auto bytes = TRY(read_product_snapshot_bytes(file));
  if (!bytes) return CheckedSnapshot();
  std::string digest = crypto::sha256_hex(*bytes);
  const std::string key = memory_key(file);
  const auto known = known_snapshot(st.memory, key, digest);
  if (known && known->snapshot && known->latest_update <= validation::current_time_millis() + max_clock_skew_ms)
    return known->snapshot;
  Snapshot parsed = TRY(parse_product_snapshot(*bytes));
  bytes.reset();
  auto checked = std::make_shared<const Snapshot>(TRY(validate_peer_snapshot(std::move(parsed), peer)));
  remember_snapshot(st.memory, key, KnownSnapshot{std::move(digest), checked, latest_update(*checked), {}, {}});
  return checked;
}

// The same, once a run: a second look takes what the first one found.
Result<CheckedSnapshot> read_checked_snapshot(RunState& st, std::string_view peer) {
  if (const auto read = st.peers_read.find(peer); read != st.peers_read.end()) return read->second;
  const CheckedSnapshot checked = TRY(read_peer_snapshot_file(st, peer));
  st.peers_read.insert_or_assign(std::string(peer), checked);
  return checked;
}

// The own snapshot file, read once a run: checked, of this company. Bytes
// that are what a run last published for this company are taken as they are.
Status read_own_snapshot(RunState& st) {
  if (st.own_snapshot_read) return {};
  const files::ExchangeFile file = product_snapshot_path(st.run.folder, own_app_id);
  auto bytes = TRY(read_product_snapshot_bytes(file));
  if (bytes) {
    const std::string key = memory_key(file);
    std::string digest = crypto::sha256_hex(*bytes);
    const auto known = known_snapshot(st.memory, key, digest);
    if (known && !known->snapshot && known->text && known->business_id == st.run.company_id) {
      st.own_snapshot_text = known->text;
      st.own_snapshot_read = true;
      return {};
    }
    Snapshot own = TRY(validate_peer_snapshot(TRY(parse_product_snapshot(*bytes)), own_app_id));
    if (own.business_id != st.run.company_id) return fail(other_company());
    std::string text;
    products::serialize_snapshot(own, text);
    auto kept = std::make_shared<const std::string>(std::move(text));
    if (*kept == *bytes)
      remember_snapshot(st.memory, key, KnownSnapshot{std::move(digest), nullptr, 0, own.business_id, kept});
    st.own_snapshot_text = std::move(kept);
  }
  st.own_snapshot_read = true;
  return {};
}

// An entry's compact text, when `texts` knows it (by position; null: not).
using KnownTexts = std::vector<std::shared_ptr<const std::string>>;
const std::string* known_text(const KnownTexts& texts, std::size_t position) {
  return position < texts.size() && texts[position] ? texts[position].get() : nullptr;
}

// The compact text of the snapshot, each entry's text taken from `texts`
// where it is known (the same bytes serialize_snapshot writes).
std::string snapshot_text(const Snapshot& snapshot, const KnownTexts& texts) {
  std::string text;
  products::serialize_snapshot(Snapshot{snapshot.version, snapshot.app_id, snapshot.business_id,
                                        snapshot.business_name, {}},
                               text);
  constexpr std::string_view empty_list_end = "[]}";
  text.resize(text.size() - empty_list_end.size());
  std::size_t size = text.size() + 2 + snapshot.entries.size();
  for (std::size_t i = 0; i < snapshot.entries.size(); ++i)
    if (const std::string* known = known_text(texts, i)) size += known->size();
  text.reserve(size + 64);
  text += '[';
  for (std::size_t i = 0; i < snapshot.entries.size(); ++i) {
    if (i > 0) text += ',';
    if (const std::string* known = known_text(texts, i)) text += *known;
    else products::serialize_entry(snapshot.entries[i], text);
  }
  text += "]}";
  return text;
}

// Writes the own snapshot file unless it already holds exactly this.
Status publish(RunState& st, const Snapshot& snapshot, const KnownTexts& texts) {
  std::string text = snapshot_text(snapshot, texts);
  if (st.own_snapshot_text && *st.own_snapshot_text == text) return {};
  const files::ExchangeFile file = product_snapshot_path(st.run.folder, own_app_id);
  {
    // Forgotten first: a write that fails may leave the old bytes or the new.
    std::lock_guard guard(st.memory.lock);
    st.memory.snapshots.erase(memory_key(file));
  }
  TRY(write_product_snapshot_text(file, text));
  auto kept = std::make_shared<const std::string>(std::move(text));
  remember_snapshot(st.memory, memory_key(file),
                    KnownSnapshot{crypto::sha256_hex(*kept), nullptr, 0, snapshot.business_id, kept});
  st.own_snapshot_text = std::move(kept);
  st.wrote[own_snapshot_file] = true;
  return {};
}

// A. Binding, manual runs only.
Status bind_exchange(RunState& st, ProductSyncSettings& settings) {
  const ExchangeFolder& folder = st.run.folder;
  const std::string& company = st.run.company_id;
  if (settings.business_id && *settings.business_id != company) return fail(other_company());
  std::array<std::optional<Connection>, product_sync_peers.size()> kept;
  bool any_on = false;
  for (std::size_t i = 0; i < product_sync_peers.size(); ++i) {
    const std::string_view peer = product_sync_peers[i];
    auto connection = TRY(read_connection_file(connection_file_path(folder, peer)));
    if (!connection || !connection->enabled) continue;
    any_on = true;
    const auto own = connection->businesses.find(std::string(own_app_id));
    if (own != connection->businesses.end() && own->second != company) return fail(other_company());
    // The peer's business can only disagree with its snapshot when the
    // connection records one; a snapshot that cannot be used is left to the
    // exchange below, which goes on with the other peer.
    const auto recorded = connection->businesses.find(std::string(peer));
    if (recorded != connection->businesses.end()) {
      auto snapshot = read_checked_snapshot(st, peer);
      if (snapshot && *snapshot && recorded->second != (*snapshot)->business_id) return fail(other_company());
    }
    if (own == connection->businesses.end()) {
      connection->businesses[std::string(own_app_id)] = company;
      kept[i] = std::move(*connection);
    }
  }
  if (!any_on) return {};
  TRY(read_own_snapshot(st));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i]) continue;
    TRY(write_product_connection(connection_file_path(folder, product_sync_peers[i]), *kept[i]));
    st.wrote[first_connection_file + i] = true;
  }
  if (!settings.business_id) {
    settings.business_id = company;
    TRY(write_product_sync_settings(own_settings_file(folder), settings));
    st.wrote[settings_file] = true;
  }
  return {};
}

// Stores the entries whose text differs from the one stored (`stored`, by
// syncId, kept up to date), and tells the memo of the next build what it
// stored.
Status store_entries(db::Connection& conn, const std::string& company_id, const std::vector<Entry>& entries,
                     StoredEntryTexts& stored, LocalBuildMemo& memo, KnownTexts& texts) {
  std::string text;
  texts.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (const std::string* known = known_text(texts, i); known && stored.unchanged(entry, *known)) continue;
    text.clear();
    products::serialize_entry(entry, text);
    auto shared = std::make_shared<const std::string>(std::move(text));
    texts[i] = shared;
    if (stored.unchanged(entry, *shared)) continue;
    TRY(store_product_sync_entry_text(conn, company_id, entry, *shared));
    // The row of another syncId for the same local product went with it.
    if (const auto other = stored.sync_id_by_local_id.find(entry.local_id);
        !entry.local_id.empty() && other != stored.sync_id_by_local_id.end() && other->second != entry.sync_id)
      memo.stored.erase(other->second);
    stored.stored(entry, shared);
    Entry kept = entry;
    if (!kept.product.standard) keep_first_product_image(kept.product);  // as the build reads it back
    const bool compact = kept == entry;
    memo.stored.insert_or_assign(entry.sync_id,
                                 LocalBuildMemo::Stored{shared, std::make_shared<const Entry>(std::move(kept)),
                                                        compact ? std::optional(true) : std::nullopt});
  }
  return {};
}

Status expect_revision(db::Connection& conn, std::int64_t expected) {
  if (TRY(read_product_sync_revision(conn)) != expected) return fail(revision_conflict());
  return {};
}

struct Counters {
  std::int64_t applied = 0;
  std::int64_t archived = 0;
  std::int64_t deleted = 0;
};

// F. The merged entries applied to the catalogue and the local list, on the
// caller's transaction. `merged` may be the local list itself (nothing of it
// then changes: each entry meets itself).
Status apply_merged(const ProductSyncRun& run, db::Connection& conn, const std::vector<Entry>& merged,
                    std::vector<Entry>& local, KnownTexts& texts, Counters& counters,
                    std::optional<ProductEntryIndex> local_index = std::nullopt) {
  ProductEntryIndex index;
  if (local_index) {
    index = std::move(*local_index);
  } else {
    for (std::size_t i = 0; i < local.size(); ++i) index.add(i, local[i]);
  }
  texts.resize(local.size());
  const auto replace = [&](std::size_t position, Entry entry) {
    index.remove(position, local[position]);
    local[position] = std::move(entry);
    texts[position] = nullptr;
    index.add(position, local[position]);
  };
  for (const Entry& m : merged) {
    const std::vector<std::size_t> found = index.matches(m);
    if (found.size() > 1) return fail(AppError::product_sync("conflict"));
    if (found.size() == 1 && !is_newer_entry(m, local[found.front()])) {
      const std::size_t position = found.front();
      if (&local[position] == &m || local[position] == m) {
        // The local entry itself: only its stock events are applied.
        if (!m.local_id.empty()) TRY(apply_product_stock(conn, run.company_id, m.local_id, m.product, false));
        continue;
      }
      Entry kept = local[position];
      if (!kept.local_id.empty()) {
        const auto& mine = kept.product.standard;
        const auto& theirs = m.product.standard;
        if ((mine && theirs && mine->stock_events != theirs->stock_events) || mine.has_value() != theirs.has_value())
          ++counters.applied;
        TRY(apply_product_stock(conn, run.company_id, kept.local_id, m.product, false));
      }
      kept.product = m.product;
      replace(position, std::move(kept));
      continue;
    }

    Entry applied = m;
    std::optional<std::string> target;
    if (found.size() == 1 && !local[found.front()].local_id.empty()) target = local[found.front()].local_id;
    const bool deleted = products::entry_state_is(m.state, products::EntryState::Deleted);
    if (!deleted || target) {
      applied.local_id = TRY(apply_standard_product(
          conn, run.data_dir, run.company_id,
          ApplyProduct{m.product, m.state, target, std::nullopt, !m.product.standard.has_value()}));
      if (!applied.local_id.empty()) TRY(apply_product_stock(conn, run.company_id, applied.local_id, m.product, false));
    } else {
      applied.local_id.clear();
    }
    if (deleted) ++counters.deleted;
    else if (products::entry_state_is(m.state, products::EntryState::Archived)) ++counters.archived;
    else ++counters.applied;
    if (found.size() == 1) {
      replace(found.front(), std::move(applied));
    } else {
      index.add(local.size(), applied);
      local.push_back(std::move(applied));
      texts.push_back(nullptr);
    }
  }
  return {};
}

Result<ProductSyncAnswer> synchronise(RunState& st) {
  const ProductSyncRun& run = st.run;
  const ExchangeFolder& folder = run.folder;
  const std::string& company = run.company_id;

  // A. Settings and binding.
  ProductSyncSettings settings =
      TRY(read_product_sync_settings(own_settings_file(folder))).value_or(ProductSyncSettings{});
  if (!run.automatic) TRY(bind_exchange(st, settings));
  if (settings.business_id != company) {
    if (!run.automatic) return fail(other_company());
    return idle_answer();
  }

  // B. The change token (an automatic run compared it before starting).
  if (!run.automatic) st.start = TRY(read_product_sync_inputs(run.pool, folder, run.data_dir, company));
  const std::int64_t revision0 = TRY(pool_revision(run.pool));
  st.known_revision = revision0;

  // C. Peers.
  // The peers' entries, held by their snapshots.
  std::vector<CheckedSnapshot> peer_snapshots;
  std::vector<const Entry*> incoming;
  std::int64_t not_ready = 0;
  bool connected = false;
  for (std::size_t i = 0; i < product_sync_peers.size(); ++i) {
    const std::string_view peer = product_sync_peers[i];
    const files::ExchangeFile connection_file = connection_file_path(folder, peer);
    auto connection = TRY(read_connection_file(connection_file));
    if (!connection || !connection->enabled) continue;
    const auto own = connection->businesses.find(std::string(own_app_id));
    if (own == connection->businesses.end() || own->second != company) {
      if (run.automatic) return idle_answer();
      return fail(other_company());
    }
    connected = true;
    auto snapshot = read_checked_snapshot(st, peer);
    if (!snapshot) {
      if (!st.peer_failure) st.peer_failure = snapshot.error();
      continue;
    }
    if (!*snapshot) {
      ++not_ready;
      continue;
    }
    const Snapshot& peer_snapshot = **snapshot;
    const auto recorded = connection->businesses.find(std::string(peer));
    if (recorded != connection->businesses.end() && recorded->second != peer_snapshot.business_id)
      return fail(other_company());
    if (recorded == connection->businesses.end()) {
      connection->businesses[std::string(peer)] = peer_snapshot.business_id;
      TRY(write_product_connection(connection_file, *connection));
      st.wrote[first_connection_file + i] = true;
    }
    if (!run.automatic || settings.mode == fields::enum_text(products::ProductSyncMode::Live)) {
      for (const Entry& entry : peer_snapshot.entries) incoming.push_back(&entry);
      peer_snapshots.push_back(std::move(*snapshot));
    }
  }
  if (run.automatic && !connected) return idle_answer();
  TRY(read_own_snapshot(st));

  // D. Publish the local list.
  std::optional<std::string> name;
  {
    auto conn = TRY(run.pool.acquire());
    name = TRY(db::query_value<std::string>(*conn, "SELECT name FROM companies WHERE id=? AND deleted_at IS NULL",
                                            company));
  }
  if (!name) return fail(AppError::database("the company has no row"));
  LocalBuildMemo& memo = st.memory.local;
  std::vector<LocalBuildMemo::Listed*> from_memo;
  LocalProductEntries built = TRY(build_local_product_entries(run.pool, run.data_dir, company, memo, &from_memo));
  st.built = true;
  if (run.after_build) run.after_build();
  // A product of the memo's listing is checked once: its SKU keys are kept.
  const KnownSkuKeys known_keys{
      [&](std::size_t position) -> const std::vector<std::string>* {
        LocalBuildMemo::Listed* listed = position < from_memo.size() ? from_memo[position] : nullptr;
        return listed && listed->sku_keys ? &*listed->sku_keys : nullptr;
      },
      [&](std::size_t position, std::vector<std::string> keys) {
        if (position < from_memo.size() && from_memo[position]) from_memo[position]->sku_keys = std::move(keys);
      }};
  Snapshot own_snapshot = TRY(validate_peer_snapshot(
      Snapshot{2, std::string(own_app_id), company, *name, std::move(built.entries)}, own_app_id, {}, known_keys));
  from_memo = {};
  std::vector<Entry>& local = own_snapshot.entries;
  KnownTexts texts = std::move(built.texts);  // the local entries' compact texts where known
  if (TRY(pool_revision(run.pool)) != revision0) return fail(revision_conflict());
  const std::size_t published = local.size();
  {
    auto conn = TRY(run.pool.acquire());
    auto tx = TRY(db::Transaction::begin(*conn));
    TRY(expect_revision(*conn, revision0));
    TRY(store_entries(*conn, company, local, memo.texts, memo, texts));
    TRY(tx.commit());
  }
  TRY(publish(st, own_snapshot, texts));

  // E. Merge. When no incoming entry would change the local list (none is
  // new, none newer than its local entry, none brings a stock event the
  // local one lacks), the merged list is the local list itself and is not
  // copied; otherwise (a conflict included, which the full merge answers)
  // the full merge.
  bool merged_is_local = true;
  std::optional<ProductEntryIndex> local_index{std::in_place};  // the local list's, handed on to F when it stays
  {
    ProductEntryIndex& index = *local_index;
    for (std::size_t i = 0; i < local.size(); ++i) index.add(i, local[i]);
    for (const Entry* p : incoming) {
      const std::vector<std::size_t> found = index.matches(*p);
      if (found.size() != 1 || is_newer_entry(*p, local[found.front()])) {
        merged_is_local = false;
        break;
      }
      if (!merging_stock_events_leaves(local[found.front()].product, p->product)) {
        merged_is_local = false;
        break;
      }
    }
  }
  std::vector<Entry> merged;
  if (merged_is_local) {
    incoming = {};
    peer_snapshots = {};
  } else {
    local_index.reset();
    merged = local;
    ProductEntryIndex index;
    for (std::size_t i = 0; i < merged.size(); ++i) index.add(i, merged[i]);
    for (const Entry* p : incoming) {
      const std::vector<std::size_t> found = index.matches(*p);
      if (found.empty()) {
        index.add(merged.size(), *p);
        merged.push_back(*p);
        continue;
      }
      if (found.size() > 1) return fail(AppError::product_sync("conflict"));
      Entry& x = merged[found.front()];
      if (is_newer_entry(*p, x)) {
        Entry winner = *p;
        TRY(merge_stock_events(winner.product, x.product));
        index.remove(found.front(), x);
        x = std::move(winner);
        index.add(found.front(), x);
      } else {
        TRY(merge_stock_events(x.product, p->product));
      }
    }
    incoming = {};
    peer_snapshots = {};
    if (merged.size() > max_snapshot_entries) return fail(AppError::product_sync("limit"));
  }

  // F. Apply, in transaction 2.
  Counters counters;
  {
    auto conn = TRY(run.pool.acquire());
    auto tx = TRY(db::Transaction::begin(*conn));
    TRY(expect_revision(*conn, revision0));
    if (merged_is_local) TRY(apply_merged(run, *conn, local, local, texts, counters, std::move(local_index)));
    else TRY(apply_merged(run, *conn, merged, local, texts, counters));
    TRY(store_entries(*conn, company, local, memo.texts, memo, texts));
    const std::int64_t revision2 = TRY(read_product_sync_revision(*conn));
    TRY(tx.commit());
    st.known_revision = revision2;
  }
  merged.clear();
  merged.shrink_to_fit();

  // G. Publish again with the stock as committed, and record the run.
  {
    auto conn = TRY(run.pool.acquire());
    std::vector<std::pair<std::string, products::Product*>> stocked;
    for (Entry& entry : local)
      if (!entry.local_id.empty()) stocked.emplace_back(entry.local_id, &entry.product);
    std::vector<bool> restocked;
    TRY(load_products_stock(*conn, company, stocked, &restocked));
    for (std::size_t i = 0, s = 0; i < local.size(); ++i) {
      if (local[i].local_id.empty()) continue;
      if (restocked[s++] && i < texts.size()) texts[i] = nullptr;
    }
    auto tx = TRY(db::Transaction::begin(*conn));
    TRY(store_entries(*conn, company, local, memo.texts, memo, texts));
    TRY(tx.commit());
  }
  TRY(publish(st, own_snapshot, texts));
  settings.last_sync_at = validation::current_time_millis();
  TRY(write_product_sync_settings(own_settings_file(folder), settings));
  st.wrote[settings_file] = true;

  return ProductSyncReport{static_cast<std::int64_t>(counters.applied),
                           static_cast<std::int64_t>(counters.archived),
                           static_cast<std::int64_t>(counters.deleted),
                           static_cast<std::int64_t>(not_ready),
                           static_cast<std::int64_t>(published),
                           static_cast<std::int64_t>(built.skipped)};
}

// A failure that the same inputs would give again.
bool lasting(const AppError& error) {
  return error.kind == AppError::Kind::Product && error.message != "productSync.revisionConflict";
}

}  // namespace

bool is_newer_entry(const Entry& a, const Entry& b) {
  if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
  if (a.source_app != b.source_app) return a.source_app > b.source_app;
  return a.sync_id > b.sync_id;
}

Result<ProductSyncAnswer> run_product_sync(const ProductSyncRun& run, ProductChangeToken& remembered) {
  RunState st(run, remembered);
  if (run.automatic) {
    st.start = TRY(read_product_sync_inputs(run.pool, run.folder, run.data_dir, run.company_id));
    st.known_revision = st.start->revision;
    std::lock_guard guard(remembered.lock);
    if (remembered.token == st.start->token) {
      if (remembered.failure) return fail(*remembered.failure);
      return idle_answer();
    }
  }

  remembered.local.stored_key.reset();  // until this run completes
  Result<ProductSyncAnswer> answer = synchronise(st);
  const bool completed = answer.has_value();
  if (completed && st.peer_failure) answer = fail(*st.peer_failure);

  // H. Remember the answer under the token of what the run leaves behind,
  // when nothing but the run itself changed what it read meanwhile.
  const bool rememberable = completed || (run.automatic && lasting(answer.error()));
  if (!rememberable || !st.start) return answer;
  auto end = read_product_sync_inputs(run.pool, run.folder, run.data_dir, run.company_id);
  if (!end) return completed ? Result<ProductSyncAnswer>(fail(end.error())) : answer;
  bool quiet = st.known_revision == end->revision;
  for (std::size_t i = 0; i < end->files.size(); ++i) quiet = quiet && (st.wrote[i] || end->files[i] == st.start->files[i]);
  {
    std::lock_guard guard(remembered.lock);
    if (quiet) {
      remembered.token = std::move(end->token);
      remembered.failure = answer ? std::nullopt : std::optional<AppError>(answer.error());
    } else {
      remembered.token.reset();
      remembered.failure.reset();
    }
  }
  // A run that completed with nothing else changing meanwhile leaves the
  // next one the stored entries as it wrote them, and, when it changed the
  // catalogue, the listing as it now stands (nothing is kept when it cannot
  // be made).
  if (completed && quiet && st.built) {
    remembered.local.stored_key = LocalBuildMemo::ListingKey{run.company_id, run.data_dir, {}, end->revision};
    if (st.known_revision != st.start->revision)
      (void)refresh_local_listing(run.pool, run.data_dir, run.company_id, remembered.local);
  }
  return answer;
}

}  // namespace tallowen::product_sync
