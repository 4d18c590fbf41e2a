// Cost of backups of a large data folder: a database of about DB_MB
// megabytes (generated company data plus rows of half-compressible text)
// and ATTACHMENTS attachment files of about 50 KB each.
//
// BM_BackupCreate/encrypted:{0,1}: backup_create through the dispatcher
// (snapshot, archive, envelope, history row, the Base64 answer), against
// what a user would otherwise run: `sqlite3 DB ".backup SNAPSHOT"` and
// `zip -6 -q -r` of the snapshot and the attachments folder.
// BM_BackupRestore/encrypted:{0,1}: backup_restore of that backup (every
// check, the working folder, the staged items, removed again after each
// run), against `unzip -q` of the same zip into a fresh folder.
//
// BM_BackupStartUpPass: the automatic backups of the start-up pass
// (run_automatic_backups) with three companies due (daily, never backed up,
// keeping one file each): three backup files of the whole data folder in
// "backups", their history rows and the retention of each company, against
// the tools run three times.
//
// Counters: raw_ms (the tools), ratio (command / tools), file_mb (the
// backup file), peak_mb (the program's peak resident growth while the
// command ran, the page's Base64 text of the argument or answer included),
// peak_per_file (peak_mb / file_mb), raw_peak_mb (the tools' peak
// resident size).
//
// BM_BackupCompany/invoices:{100000,1000000}: a generated company of that
// many invoices (bench/support's data, cached under build/bench-data; the
// 1M data takes long to make once): backup_create and backup_restore of its
// unencrypted backup through the dispatcher, each once. Counters: create_s
// and restore_s, database_mb (the database entry, the backup's largest),
// file_mb, create_peak_mb and restore_peak_mb (peak resident growth, the
// Base64 argument and answer included), and peak_per_entry (the larger peak
// over database_mb; the goal is under 3).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/backups/backups.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int DB_MB = 100;
constexpr int ATTACHMENTS = 1'000;
constexpr const char* password = "benchmark password";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Resident sizes of this process in MB, from /proc/self/status.
double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
  return 0;
}
// Starts a new peak: the kernel's high-water mark of resident memory is reset.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int run(const std::string& command) { return std::system(command.c_str()); }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A data folder of the size above, made once per process.
struct BackupData {
  bench::BenchFolder folder;
  cmd::AppState app;
  std::unique_ptr<cmd::Dispatcher> dispatcher;
  std::string company;
  std::string error;

  BackupData() {
    auto pool = db::initialize_database((folder.path / "tallowen.sqlite").string());
    if (!pool) {
      error = pool.error().diagnostic();
      return;
    }
    app.data_dir = folder.path;
    app.pool = *pool;
    dispatcher = std::make_unique<cmd::Dispatcher>(cmd::command_table(), &app, 2);
    auto made = nlohmann::json::parse(bench::call(
        *dispatcher, "company_create", R"({"input":{"name":"Bench Trading","currencyCode":"MYR","locale":"en-MY"}})"));
    company = made["activeCompanyId"];
    auto conn = app.pool->acquire();
    if (!conn) {
      error = conn.error().diagnostic();
      return;
    }
    // Rows of about 230 bytes: a readable half and a random half.
    const std::int64_t rows = static_cast<std::int64_t>(DB_MB) * 1024 * 1024 / 260;
    auto made_table = (*conn)->exec_script("CREATE TABLE bench_filler(id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    auto filled = made_table ? db::execute(**conn,
                                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                                           "INSERT INTO bench_filler(body) SELECT printf('Invoice INV-%08d for "
                                           "customer %d, paid by bank transfer %s', i, i % 997, hex(randomblob(56))) "
                                           "FROM n",
                                           rows)
                             : Result<std::int64_t>(std::unexpected(made_table.error()));
    if (!filled) {
      error = filled.error().diagnostic();
      return;
    }
    std::mt19937_64 random(7);
    fs::create_directories(folder.path / "attachments");
    for (int i = 0; i < ATTACHMENTS; ++i) {
      std::string bytes;
      bytes.reserve(50'000);
      while (bytes.size() < 25'000) bytes += "Receipt line " + std::to_string(bytes.size()) + " of a scanned page. ";
      while (bytes.size() < 50'000) bytes.push_back(static_cast<char>(random() & 0xFF));
      const std::string id = crypto::uuid_v7();
      const std::string relative = "attachments/" + id + ".pdf";
      std::ofstream(folder.path / relative, std::ios::binary) << bytes;
      auto added = db::execute(**conn,
                               "INSERT INTO attachments(id,company_id,entity_type,entity_id,file_name,relative_path,"
                               "content_type,size_bytes,sha256,created_at) VALUES(?,?,'expense','bench',?,?,"
                               "'application/pdf',?,?,CURRENT_TIMESTAMP)",
                               id, company, "receipt-" + std::to_string(i) + ".pdf", relative,
                               static_cast<std::int64_t>(bytes.size()), crypto::sha256_hex(bytes));
      if (!added) {
        error = added.error().diagnostic();
        return;
      }
    }
  }
};

BackupData& data() {
  static BackupData d;
  return d;
}

// The tools' run: a snapshot with sqlite3's .backup and zip -6 of it and the
// attachments; answers the zip's path.
bool raw_backup(const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  const auto& dir = data().folder.path;
  return run("sqlite3 " + quoted(dir / "tallowen.sqlite") + " \".backup " + quoted(work / "tallowen.sqlite") +
             "\"") == 0 &&
         run("cd " + quoted(dir) + " && zip -6 -q -r " + quoted(work / "backup.zip") + " attachments && cd " +
             quoted(work) + " && zip -6 -q " + quoted(work / "backup.zip") + " tallowen.sqlite") == 0;
}

double children_peak_mb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void set_counters(benchmark::State& state, double command_s, double raw_s, double file_mb, double peak) {
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = raw_s / n * 1000;
  state.counters["ratio"] = command_s / raw_s;
  state.counters["file_mb"] = file_mb;
  state.counters["peak_mb"] = peak;
  state.counters["peak_per_file"] = peak / file_mb;
  state.counters["raw_peak_mb"] = children_peak_mb();
}

std::string create_arguments(bool encrypted) {
  nlohmann::json input{{"companyId", data().company}};
  if (encrypted) input["password"] = password;
  return nlohmann::json{{"input", input}}.dump();
}

void BM_BackupCreate(benchmark::State& state) {
  auto& d = data();
  if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
  const bool encrypted = state.range(0) != 0;
  const std::string args = create_arguments(encrypted);
  const fs::path raw_work = d.folder.path / "raw";
  double command_s = 0, raw_s = 0, peak = 0, file_mb = 0;
  for (auto _ : state) {
    reset_peak();
    const double base = status_mb("VmRSS:");
    auto t0 = Clock::now();
    std::string answer = bench::call(*d.dispatcher, "backup_create", args);
    const double took = seconds_since(t0);
    peak = std::max(peak, status_mb("VmHWM:") - base);
    file_mb = static_cast<double>(nlohmann::json::parse(answer)["sizeBytes"].get<std::int64_t>()) / (1024.0 * 1024.0);
    answer.clear();
    answer.shrink_to_fit();
    command_s += took;
    state.SetIterationTime(took);
    t0 = Clock::now();
    if (!raw_backup(raw_work)) return state.SkipWithError("sqlite3 or zip failed");
    raw_s += seconds_since(t0);
  }
  set_counters(state, command_s, raw_s, file_mb, peak);
}
BENCHMARK(BM_BackupCreate)->ArgName("encrypted")->DenseRange(0, 1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BackupRestore(benchmark::State& state) {
  auto& d = data();
  if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
  const bool encrypted = state.range(0) != 0;
  std::string args;
  double file_mb = 0;
  {
    auto answer = nlohmann::json::parse(bench::call(*d.dispatcher, "backup_create", create_arguments(encrypted)));
    file_mb = static_cast<double>(answer["sizeBytes"].get<std::int64_t>()) / (1024.0 * 1024.0);
    nlohmann::json input{{"bytesBase64", std::move(answer["bytesBase64"])}};
    if (encrypted) input["password"] = password;
    args = nlohmann::json{{"input", std::move(input)}}.dump();
  }
  const fs::path raw_work = d.folder.path / "raw";
  if (!raw_backup(raw_work)) return state.SkipWithError("sqlite3 or zip failed");
  double command_s = 0, raw_s = 0, peak = 0;
  for (auto _ : state) {
    reset_peak();
    const double base = status_mb("VmRSS:");
    auto t0 = Clock::now();
    bench::call(*d.dispatcher, "backup_restore", args);
    const double took = seconds_since(t0);
    peak = std::max(peak, status_mb("VmHWM:") - base);
    command_s += took;
    state.SetIterationTime(took);
    fs::remove_all(d.folder.path / "restore.pending.attachments");
    fs::remove(d.folder.path / "restore.pending.sqlite");
    fs::remove_all(raw_work / "unpacked");
    t0 = Clock::now();
    if (run("unzip -q " + quoted(raw_work / "backup.zip") + " -d " + quoted(raw_work / "unpacked")) != 0)
      return state.SkipWithError("unzip failed");
    raw_s += seconds_since(t0);
  }
  set_counters(state, command_s, raw_s, file_mb, peak);
}
BENCHMARK(BM_BackupRestore)->ArgName("encrypted")->DenseRange(0, 1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Three companies due for their automatic backup: the data's company and two
// more, each daily, keeping one file, never backed up (made once).
bool make_three_due(BackupData& d, std::vector<std::string>& companies) {
  companies = {d.company};
  for (const char* name : {"Bench Logistics", "Bench Studio"}) {
    const auto made = nlohmann::json::parse(bench::call(
        *d.dispatcher, "company_create",
        nlohmann::json{{"input", {{"name", name}, {"currencyCode", "MYR"}, {"locale", "en-MY"}}}}.dump()));
    companies.push_back(made["activeCompanyId"].get<std::string>());
  }
  auto conn = d.app.pool->acquire();
  if (!conn) return false;
  for (const auto& company : companies)
    if (!db::execute(**conn,
                     "INSERT INTO backup_settings(company_id,frequency,retention_count,updated_at) "
                     "VALUES(?,'daily',1,CURRENT_TIMESTAMP)",
                     company))
      return false;
  return true;
}

// Every company due again, as before the first pass of the day.
bool make_due_again(BackupData& d) {
  auto conn = d.app.pool->acquire();
  return conn && db::execute(**conn, "UPDATE backup_settings SET last_backup_at = NULL").has_value();
}

void BM_BackupStartUpPass(benchmark::State& state) {
  auto& d = data();
  if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
  static std::vector<std::string> companies;
  if (companies.empty() && !make_three_due(d, companies)) return state.SkipWithError("the settings could not be written");
  const fs::path raw_work = d.folder.path / "raw";
  double command_s = 0, raw_s = 0, peak = 0, file_mb = 0;
  for (auto _ : state) {
    if (!make_due_again(d)) return state.SkipWithError("the settings could not be reset");
    reset_peak();
    const double base = status_mb("VmRSS:");
    auto t0 = Clock::now();
    auto done = backups::run_automatic_backups(*d.app.pool, d.app.data_dir, std::chrono::system_clock::now());
    const double took = seconds_since(t0);
    peak = std::max(peak, status_mb("VmHWM:") - base);
    if (!done) return state.SkipWithError(done.error().diagnostic().c_str());
    auto conn = d.app.pool->acquire();
    if (!conn) return state.SkipWithError("no connection");
    const auto files = db::query_value<std::int64_t>(
        **conn, "SELECT count(*) FROM backup_history WHERE file_path IS NOT NULL AND status = 'created'");
    const auto bytes = db::query_value<std::int64_t>(
        **conn, "SELECT sum(size_bytes) FROM backup_history WHERE file_path IS NOT NULL AND status = 'created'");
    if (!files || !*files || **files != 3 || !bytes || !*bytes)
      return state.SkipWithError("the pass did not leave one file per company");
    file_mb = static_cast<double>(**bytes) / 3 / (1024.0 * 1024.0);
    command_s += took;
    state.SetIterationTime(took);
    t0 = Clock::now();
    for (std::size_t i = 0; i < companies.size(); ++i)
      if (!raw_backup(raw_work)) return state.SkipWithError("sqlite3 or zip failed");
    raw_s += seconds_since(t0);
  }
  set_counters(state, command_s, raw_s, file_mb, peak);
  state.counters["companies"] = static_cast<double>(companies.size());
}
BENCHMARK(BM_BackupStartUpPass)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BackupCompany(benchmark::State& state) {
  const int invoices = static_cast<int>(state.range(0));
  bench::BenchFolder folder;
  cmd::AppState app;
  const auto data =
      bench::open_writable_copy(state, bench::DataSize{.companies = 1, .invoices_per_company = invoices}, folder, app);
  if (!data) return;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 2);
  const std::string company = data->company_ids.front();
  double create_s = 0, restore_s = 0, create_peak = 0, restore_peak = 0, file_mb = 0, database_mb = 0;
  for (auto _ : state) {
    // The database entry is the live database as VACUUM INTO copies it.
    {
      const fs::path probe = folder.path / "probe.sqlite";
      auto conn = app.pool->acquire();
      if (!conn || !db::execute(**conn, "VACUUM INTO ?", probe.string()))
        return state.SkipWithError("the database could not be copied");
      database_mb = static_cast<double>(fs::file_size(probe)) / (1024.0 * 1024.0);
      fs::remove(probe);
    }
    std::string args;
    {
      reset_peak();
      const double base = status_mb("VmRSS:");
      auto t0 = Clock::now();
      std::string answer =
          bench::call(dispatcher, "backup_create", nlohmann::json{{"input", {{"companyId", company}}}}.dump());
      create_s = seconds_since(t0);
      create_peak = status_mb("VmHWM:") - base;
      auto parsed = nlohmann::json::parse(answer);
      std::string().swap(answer);
      file_mb = static_cast<double>(parsed["sizeBytes"].get<std::int64_t>()) / (1024.0 * 1024.0);
      args = nlohmann::json{{"input", {{"bytesBase64", std::move(parsed["bytesBase64"])}}}}.dump();
    }
    {
      reset_peak();
      const double base = status_mb("VmRSS:");
      auto t0 = Clock::now();
      bench::call(dispatcher, "backup_restore", args);
      restore_s = seconds_since(t0);
      restore_peak = status_mb("VmHWM:") - base;
    }
    state.SetIterationTime(create_s + restore_s);
    fs::remove_all(folder.path / "restore.pending.attachments");
    fs::remove(folder.path / "restore.pending.sqlite");
  }
  state.counters["create_s"] = create_s;
  state.counters["restore_s"] = restore_s;
  state.counters["database_mb"] = database_mb;
  state.counters["file_mb"] = file_mb;
  state.counters["create_peak_mb"] = create_peak;
  state.counters["restore_peak_mb"] = restore_peak;
  state.counters["peak_per_entry"] = std::max(create_peak, restore_peak) / database_mb;
}
BENCHMARK(BM_BackupCompany)
    ->ArgName("invoices")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
