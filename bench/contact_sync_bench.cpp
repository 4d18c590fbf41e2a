// Cost of a contact sync pass (contact_sync_run through the dispatcher) on a
// company of 10,000 contacts, with two companion applications that each
// publish 10,000 contacts in the exchange folder of a home folder of the
// benchmark's own:
// - Crateholm holds 5,000 of the company's contacts (matched by e-mail, each
//   with a newer phone number) and 5,000 people the company does not know;
// - Scoutfen holds the same 10,000 contacts under the same identities (the
//   two applications are in step), 2,000 of them with a newer job title.
//
// Workloads:
// - BM_ContactSyncFullPass: the first pass after connecting ("Sync now" in
//   Live): every customer published, 5,000 customers updated and 5,000
//   created, the snapshot and the mappings written. Each iteration starts
//   from a fresh copy of the database and no snapshot of Tallowen's own.
// - BM_ContactSyncIdlePass: the page's two-second automatic pass once
//   nothing has changed on either side. Target: under 5 ms, no file written
//   (counter files_written).
// - BM_ContactSyncLargePeer: Crateholm publishes a snapshot of about
//   120 MiB (110,000 contacts with long notes, under the 128 MiB cap); the
//   settings are in Manual, so the page's automatic passes publish only.
//   Counters: changed_ms and peak_mb, a pass right after the peer rewrote
//   its file (read and parsed again; peak_mb is the growth of the process's
//   resident peak during the pass, peak_ratio that over the file's size,
//   goal under 3); unchanged_ms, a pass with nothing changed (goal under
//   10 ms); local_change_ms, a pass after one customer changed while the
//   peer file did not (it is not read again); file_mb; raw_ms, the floor of
//   a changed pass: the file's bytes read into memory and the company's
//   customers read in plain SQL, and ratio (changed_ms / raw_ms).
// - BM_ContactSyncLargePeerApplied/N: Crateholm publishes N contacts the
//   company does not know (about 1 KiB each in the file: /39590 is a 40 MiB
//   file, /110000 a 120 MiB one; each contact with a billing address, every
//   tenth with a variable) and the user presses "Sync now" in Live: every one
//   of them is applied as a new customer and published back. Counters: pass_ms,
//   ms_per_10k (goal under 5000, the same for both sizes: linear in the
//   file), peak_mb (growth of the resident peak during the pass) and
//   peak_ratio (that over the file's size, goal under 2), file_mb, load.
// Reported: the command's time per call and the counters raw_ms (reading the
// same customers with their billing addresses in plain SQL) and ratio
// (command / raw), with the pass's own counts.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/contact_sync/contact_sync.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/files/companion_apps.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;
using namespace tallowen::contact_sync;
namespace fs = std::filesystem;

constexpr int contacts = 10'000;
constexpr int peer_contacts = 10'000;
constexpr int shared_with_company = 5'000;
constexpr int edited_by_scoutfen = 2'000;

// The company's customers with their billing address, as a pass reads them.
constexpr std::string_view raw_customers_sql =
    "SELECT c.*, b.line_1, b.postal_code, b.country_name, b.country_code FROM customers c "
    "LEFT JOIN customer_addresses b ON b.id = (SELECT a.id FROM customer_addresses a WHERE a.customer_id = c.id "
    "AND a.address_type = 'billing' AND a.deleted_at IS NULL ORDER BY a.is_primary DESC, a.created_at LIMIT 1) "
    "WHERE c.company_id = ?1";

struct CustomerSeed {
  std::string first_name;
  std::string last_name;
  std::string display_name;
  std::string email;
  std::string customer_type;
  static constexpr auto fields = std::make_tuple(
      db::field("first_name", &CustomerSeed::first_name), db::field("last_name", &CustomerSeed::last_name),
      db::field("display_name", &CustomerSeed::display_name), db::field("email", &CustomerSeed::email),
      db::field("customer_type", &CustomerSeed::customer_type));
};

SyncContact contact_of(const CustomerSeed& seed) {
  SyncContact c;
  c.first_name = seed.first_name;
  c.last_name = seed.last_name;
  c.display_name = seed.display_name;
  c.email = seed.email;
  c.currency_code = "MYR";
  c.consent = "unknown";
  c.contact_type = seed.customer_type;
  c.payment_terms_days = 30;
  return c;
}

// The home folder with the exchange folder: both peers' snapshots, every
// connection file (Crateholm and Scoutfen on) and the settings in Live.
class ExchangeHome {
 public:
  ExchangeHome() : roots_(files::PlatformRoots{{folder_.path / "Applications"}, folder_.path / "share"}) {}

  bool prepare(benchmark::State& state, db::Pool& pool, const std::string& company_id) {
    auto conn = pool.acquire();
    if (!conn) return skip(state, conn.error());
    auto seeds = db::query_all<CustomerSeed>(
        **conn,
        "SELECT first_name, last_name, display_name, email, customer_type FROM customers "
        "WHERE company_id = ? AND deleted_at IS NULL AND email IS NOT NULL ORDER BY id LIMIT ?",
        company_id, static_cast<std::int64_t>(shared_with_company));
    if (!seeds) return skip(state, seeds.error());
    const std::int64_t now = validation::current_time_millis();
    Snapshot crateholm{1, "crateholm", {}};
    Snapshot scoutfen{1, "scoutfen", {}};
    for (int i = 0; i < peer_contacts; ++i) {
      SyncContact c;
      if (i < static_cast<int>(seeds->size())) {
        c = contact_of((*seeds)[static_cast<std::size_t>(i)]);
        c.phone = "+60 3 " + std::to_string(10'000'000 + i);
      } else {
        c = contact_of({"Peer", "Contact " + std::to_string(i), "Peer Contact " + std::to_string(i),
                        "peer" + std::to_string(i) + "@crateholm.example", "individual"});
      }
      const std::string sync_id = "00000000-0000-4000-8000-" + std::to_string(100'000'000'000 + i);
      crateholm.entries.push_back(
          {"crateholm-" + std::to_string(i), sync_id, "crateholm", now - 60'000, SnapshotEntryState::active, c});
      SnapshotEntry mine{"scoutfen-" + std::to_string(i), sync_id, "crateholm", now - 60'000,
                         SnapshotEntryState::active, c};
      if (i % (peer_contacts / edited_by_scoutfen) == 0) {
        mine.contact.job_title = "Buyer";
        mine.source_app = "scoutfen";
        mine.updated_at = now - 30'000;
      }
      scoutfen.entries.push_back(std::move(mine));
    }
    for (const auto* snapshot : {&crateholm, &scoutfen}) {
      auto text = encode_contact_snapshot(*snapshot);
      if (!text) return skip(state, text.error());
      if (auto written = files::replace_exchange_file(contact_snapshot_file(snapshot->app_id), *text); !written)
        return skip(state, written.error());
    }
    for (auto peer : contact_sync_peers())
      if (auto written = write_contact_connection(peer, peer == "crateholm" || peer == "scoutfen"); !written)
        return skip(state, written.error());
    return reset(state);
  }

  // No snapshot of Tallowen's own, and fresh settings in Live.
  bool reset(benchmark::State& state) {
    std::error_code ignored;
    fs::remove(contact_snapshot_file(own_app_id).path(), ignored);
    Preferences live;
    live.mode = ContactSyncMode::live;
    if (auto written = write_contact_sync_preferences(live); !written) return skip(state, written.error());
    return true;
  }

 private:
  static bool skip(benchmark::State& state, const AppError& error) {
    state.SkipWithError(error.diagnostic().c_str());
    return false;
  }
  bench::BenchFolder folder_;
  files::ScopedPlatformRoots roots_;
};

// A writable copy of the generated company with a dispatcher over it.
struct Workspace {
  bench::BenchFolder folder;
  cmd::AppState app;
  std::unique_ptr<cmd::Dispatcher> dispatcher;
  std::string company_id;

  bool open(benchmark::State& state) {
    auto data = bench::open_writable_copy(state, {.customers_per_company = contacts, .invoices_per_company = 0},
                                          folder, app);
    if (!data) return false;
    company_id = data->company_ids.front();
    dispatcher = std::make_unique<cmd::Dispatcher>(cmd::command_table(), &app, 1);
    return true;
  }
  std::string run_arguments(bool automatic) const {
    return nlohmann::json{{"companyId", company_id}, {"automatic", automatic}}.dump();
  }
};

// Reads the company's customers in plain SQL; answers the seconds it took.
double raw_read_seconds(db::Pool& pool, const std::string& company_id, bool* ok) {
  auto conn = pool.acquire();
  if (!conn) {
    *ok = false;
    return 0;
  }
  bench::PreparedSlots raw((*conn)->handle());
  const auto t0 = std::chrono::steady_clock::now();
  *ok = raw.run(0, raw_customers_sql, {company_id});
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void count(benchmark::State& state, const std::string& answer) {
  const auto result = nlohmann::json::parse(answer);
  for (const char* key : {"published", "applied", "archived", "deleted", "skipped"})
    state.counters[key] = result[key].get<double>();
}

void BM_ContactSyncFullPass(benchmark::State& state) {
  ExchangeHome home;
  double command_seconds = 0;
  double raw_seconds = 0;
  std::string answer;
  bool prepared = false;
  for (auto _ : state) {
    Workspace workspace;
    if (!workspace.open(state)) return;
    if (!prepared) {
      if (!home.prepare(state, *workspace.app.pool, workspace.company_id)) return;
      prepared = true;
    } else if (!home.reset(state)) {
      return;
    }
    bool raw_ok = false;
    raw_read_seconds(*workspace.app.pool, workspace.company_id, &raw_ok);  // warms the page cache as the pass finds it
    const auto t0 = std::chrono::steady_clock::now();
    answer = bench::call(*workspace.dispatcher, "contact_sync_run", workspace.run_arguments(false));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(took);
    command_seconds += took;
    raw_seconds += raw_read_seconds(*workspace.app.pool, workspace.company_id, &raw_ok);
    if (!raw_ok) return state.SkipWithError("the raw statement failed");
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  count(state, answer);
  state.counters["raw_ms"] = raw_seconds / n * 1000;
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
}

void BM_ContactSyncIdlePass(benchmark::State& state) {
  ExchangeHome home;
  Workspace workspace;
  if (!workspace.open(state)) return;
  if (!home.prepare(state, *workspace.app.pool, workspace.company_id)) return;
  // The first pass takes everything over; the next ones find nothing changed.
  bench::call(*workspace.dispatcher, "contact_sync_run", workspace.run_arguments(false));
  bench::call(*workspace.dispatcher, "contact_sync_run", workspace.run_arguments(true));
  const std::vector<files::ExchangeFile> own_files = {contact_snapshot_file(own_app_id), contact_settings_file()};
  std::vector<files::ExchangeFileStamp> before;
  for (const auto& file : own_files) before.push_back(files::exchange_file_stamp(file));

  const std::string arguments = workspace.run_arguments(true);
  auto conn = workspace.app.pool->acquire();
  if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
  bench::PreparedSlots raw((*conn)->handle());
  std::string answer;
  bench::measure_against_raw(
      state,
      [&] {
        answer = bench::call(*workspace.dispatcher, "contact_sync_run", arguments);
        return true;
      },
      [&] { return raw.run(0, raw_customers_sql, {workspace.company_id}); });
  if (state.iterations() == 0) return;
  count(state, answer);
  int written = 0;
  for (std::size_t i = 0; i < own_files.size(); ++i)
    if (files::exchange_file_stamp(own_files[i]) != before[i]) ++written;
  state.counters["files_written"] = written;
}

// The process's resident size and peak (kB), from /proc.
std::int64_t proc_status_kb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + ":")) return std::stoll(line.substr(key.size() + 1));
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr int large_peer_contacts = 110'000;

void BM_ContactSyncLargePeer(benchmark::State& state) {
  ExchangeHome home;
  Workspace workspace;
  if (!workspace.open(state)) return;
  if (!home.prepare(state, *workspace.app.pool, workspace.company_id)) return;
  Preferences manual;
  manual.mode = ContactSyncMode::manual;
  if (auto written = write_contact_sync_preferences(manual); !written)
    return state.SkipWithError(written.error().diagnostic().c_str());
  for (auto peer : contact_sync_peers())
    if (auto written = write_contact_connection(peer, peer == "crateholm"); !written)
      return state.SkipWithError(written.error().diagnostic().c_str());

  // Crateholm's large snapshot, written once; "touching" it rewrites the
  // same bytes as a peer replacing its file would.
  // The notes' length is chosen so that the encoded file is 120 MiB.
  const std::int64_t now = validation::current_time_millis();
  auto encode = [&](std::size_t notes_length) {
    Snapshot big{1, "crateholm", {}};
    big.entries.reserve(large_peer_contacts);
    const std::string notes(notes_length, 'n');
    for (int i = 0; i < large_peer_contacts; ++i) {
      SyncContact c = contact_of({"Large", "Peer " + std::to_string(i), "Large Peer " + std::to_string(i),
                                  "large" + std::to_string(i) + "@crateholm.example", "individual"});
      c.notes = notes;
      c.address = std::to_string(i) + " Jalan Besar";
      c.phone = "+60 3 " + std::to_string(20'000'000 + i);
      big.entries.push_back({"crateholm-" + std::to_string(i),
                             "00000000-0000-4000-9000-" + std::to_string(100'000'000'000 + i), "crateholm",
                             now - 60'000, SnapshotEntryState::active, std::move(c)});
    }
    return encode_contact_snapshot(big);
  };
  constexpr std::size_t target_bytes = 120u * 1024 * 1024;
  auto bare = encode(0);
  if (!bare) return state.SkipWithError(bare.error().diagnostic().c_str());
  if (bare->size() >= target_bytes) return state.SkipWithError("the contacts alone pass the file's size");
  auto encoded = encode((target_bytes - bare->size()) / large_peer_contacts);
  bare = {};
  if (!encoded) return state.SkipWithError(encoded.error().diagnostic().c_str());
  std::string text = std::move(*encoded);
  const files::ExchangeFile peer_file = contact_snapshot_file("crateholm");
  auto touch = [&] { return files::replace_exchange_file(peer_file, text); };
  if (!touch()) return state.SkipWithError("the peer snapshot is not written");
  const double file_mb = static_cast<double>(text.size()) / 1048576.0;
  text = {};
  text.shrink_to_fit();

  const std::string arguments = workspace.run_arguments(true);
  auto timed = [&](std::string& answer) {
    const auto t0 = std::chrono::steady_clock::now();
    answer = bench::call(*workspace.dispatcher, "contact_sync_run", arguments);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  std::string answer;
  timed(answer);  // the first pass publishes the company and reads the peer
  if (answer.find("\"published\"") == std::string::npos) return state.SkipWithError(answer.c_str());
  timed(answer);

  auto conn = workspace.app.pool->acquire();
  if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
  for (auto _ : state) {
    // The peer rewrote its file: read and parsed again.
    {
      std::string rewritten;
      auto read = files::read_exchange_file_once(peer_file, 256u * 1024 * 1024);
      if (!read || !*read) return state.SkipWithError("the peer snapshot cannot be read back");
      if (auto written = files::replace_exchange_file(peer_file, **read); !written)
        return state.SkipWithError(written.error().diagnostic().c_str());
    }
    const std::int64_t rss_before = proc_status_kb("VmRSS");
    reset_peak();
    const double changed = timed(answer);
    const std::int64_t peak = proc_status_kb("VmHWM");
    if (answer.find("\"published\"") == std::string::npos) return state.SkipWithError(answer.c_str());

    // Nothing changed.
    constexpr int unchanged_runs = 20;
    double unchanged = 0;
    for (int i = 0; i < unchanged_runs; ++i) unchanged += timed(answer);
    unchanged /= unchanged_runs;

    // One customer changed; the peer file did not.
    if (!(*conn)->exec_script("UPDATE customers SET notes = COALESCE(notes, '') || '.' WHERE id = (SELECT id FROM "
                              "customers ORDER BY id LIMIT 1)"))
      return state.SkipWithError("the customer is not changed");
    const double local_change = timed(answer);

    // The floor of a changed pass: the bytes read, the customers read.
    bool raw_ok = false;
    const auto r0 = std::chrono::steady_clock::now();
    std::size_t read_bytes = 0;
    {
      std::ifstream in(peer_file.path(), std::ios::binary);
      std::string bytes(static_cast<std::size_t>(fs::file_size(peer_file.path())), '\0');
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      read_bytes = static_cast<std::size_t>(in.gcount());
    }
    const double file_read = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
    const double raw = file_read + raw_read_seconds(*workspace.app.pool, workspace.company_id, &raw_ok);
    if (!raw_ok || read_bytes == 0) return state.SkipWithError("the raw reads failed");

    state.SetIterationTime(changed);
    state.counters["changed_ms"] = changed * 1000;
    state.counters["peak_mb"] = static_cast<double>(peak - rss_before) / 1024.0;
    state.counters["peak_ratio"] = static_cast<double>(peak - rss_before) / 1024.0 / file_mb;
    state.counters["unchanged_ms"] = unchanged * 1000;
    state.counters["local_change_ms"] = local_change * 1000;
    state.counters["raw_ms"] = raw * 1000;
    state.counters["ratio"] = changed / raw;
  }
  state.counters["file_mb"] = file_mb;
}

// Crateholm's snapshot of `count` contacts unknown to the company, its notes
// long enough for the encoded file to reach about `target_bytes`.
Result<std::string> unknown_contacts_text(int count, std::size_t target_bytes, std::int64_t now) {
  auto encode = [&](std::size_t notes_length) {
    Snapshot snapshot{1, "crateholm", {}};
    snapshot.entries.reserve(static_cast<std::size_t>(count));
    const std::string notes(notes_length, 'n');
    for (int i = 0; i < count; ++i) {
      SyncContact c = contact_of({"New", "Contact " + std::to_string(i), "New Contact " + std::to_string(i),
                                  "new" + std::to_string(i) + "@crateholm.example", "individual"});
      c.notes = notes;
      c.address = std::to_string(i) + " Jalan Ampang";
      c.postal_code = "50450";
      c.country_code = "MY";
      c.phone = "+60 3 " + std::to_string(30'000'000 + i);
      if (i % 10 == 0)
        c.variables.emplace("loyalty_tier", SyncVariable{"Loyalty tier", "single_select", {"Gold", "Silver"},
                                                         i % 20 == 0 ? "Gold" : "Silver"});
      snapshot.entries.push_back({"crateholm-new-" + std::to_string(i),
                                  "00000000-0000-4000-a000-" + std::to_string(100'000'000'000 + i), "crateholm",
                                  now - 60'000, SnapshotEntryState::active, std::move(c)});
    }
    return encode_contact_snapshot(snapshot);
  };
  auto bare = encode(0);
  if (!bare) return bare;
  if (bare->size() >= target_bytes) return bare;
  const std::size_t notes_length = (target_bytes - bare->size()) / static_cast<std::size_t>(count);
  bare = {};
  return encode(notes_length);
}

void BM_ContactSyncLargePeerApplied(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::size_t target_bytes = entries >= 100'000 ? 120u * 1024 * 1024 : 40u * 1024 * 1024;
  ExchangeHome home;
  double file_mb = 0;
  for (auto _ : state) {
    Workspace workspace;
    if (!workspace.open(state)) return;
    if (!home.prepare(state, *workspace.app.pool, workspace.company_id)) return;
    for (auto peer : contact_sync_peers())
      if (auto written = write_contact_connection(peer, peer == "crateholm"); !written)
        return state.SkipWithError(written.error().diagnostic().c_str());
    {
      auto text = unknown_contacts_text(entries, target_bytes, validation::current_time_millis());
      if (!text) return state.SkipWithError(text.error().diagnostic().c_str());
      file_mb = static_cast<double>(text->size()) / 1048576.0;
      if (auto written = files::replace_exchange_file(contact_snapshot_file("crateholm"), *text); !written)
        return state.SkipWithError(written.error().diagnostic().c_str());
    }
    // The company's own contacts published first, as a connected peer finds them.
    const std::string run = workspace.run_arguments(false);
    const std::int64_t rss_before = proc_status_kb("VmRSS");
    reset_peak();
    const auto t0 = std::chrono::steady_clock::now();
    const std::string answer = bench::call(*workspace.dispatcher, "contact_sync_run", run);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::int64_t peak = proc_status_kb("VmHWM");
    const auto result = nlohmann::json::parse(answer);
    if (result["applied"].get<int>() != entries) return state.SkipWithError(answer.c_str());
    state.SetIterationTime(took);
    count(state, answer);
    state.counters["pass_ms"] = took * 1000;
    state.counters["ms_per_10k"] = took * 1000 * 10'000 / entries;
    state.counters["peak_mb"] = static_cast<double>(peak - rss_before) / 1024.0;
    state.counters["peak_ratio"] = static_cast<double>(peak - rss_before) / 1024.0 / file_mb;
    state.counters["file_mb"] = file_mb;
    double load[1] = {0};
    state.counters["load"] = ::getloadavg(load, 1) == 1 ? load[0] : -1;
  }
}

BENCHMARK(BM_ContactSyncFullPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ContactSyncLargePeer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ContactSyncIdlePass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ContactSyncLargePeerApplied)
    ->Arg(39'590)
    ->Arg(110'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
