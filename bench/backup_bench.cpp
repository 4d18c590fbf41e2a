// Cost of backups of a large data folder: a database of about DB_MB
// megabytes (generated company data plus rows of half-compressible text)
// and ATTACHMENTS attachment files of about 50 KB each.
//
// BM_BackupCreate/encrypted:{0,1}: backup_create through the dispatcher
// (snapshot, archive, envelope, read-back, history row; the file is left
// for its download), against what a user would otherwise run:
// `sqlite3 DB ".backup SNAPSHOT"` and `zip -6 -q -r` of the snapshot and the
// attachments folder.
// BM_BackupRestore/encrypted:{0,1}: backup_restore of that backup, taken
// as an upload (every check, the working folder, the staged items, removed
// again after each run), against `unzip -q` of the same zip into a fresh
// folder.
//
// BM_BackupStartUpPass: the automatic backups of the start-up pass
// (run_automatic_backups) with three companies due (daily, never backed up,
// keeping one file each): three backup files of the whole data folder in
// "backups", their history rows and the retention of each company, against
// the tools run three times.
//
// Counters: raw_ms (the tools), ratio (command / tools), file_mb (the
// backup file), peak_mb (the program's peak resident growth while the
// command ran), peak_per_file (peak_mb / file_mb), raw_peak_mb (the tools'
// peak resident size).
//
// BM_BackupCompany/invoices:{100000,1000000}: a generated company of that
// many invoices (bench/support's data, cached under build/bench-data; the
// 1M data takes long to make once), each step once, as the page drives it:
// - create: backup_create through the dispatcher, then the save: the
//   finished file copied from its download to the place the user chose (as
//   the file plug-in writes it; the browser's download reads it the same
//   way);
// - restore: the saved file written to an upload of the working folder (as
//   the bridge writes the body it receives), then backup_restore of that
//   upload through the dispatcher.
// Against the tools doing the same work for the same file: for create,
// `sqlite3 DB "VACUUM INTO SNAPSHOT"`, `sha256sum` of the snapshot, `zip -6`
// of it, `sha256sum` of the archive and `base64 -w0` of it into the file;
// for restore, `sha256sum` of the file, `base64 -d` of it, `unzip` of the
// database, `sha256sum` of it and `sqlite3 DB "PRAGMA integrity_check"`
// (which the restore's checks include; tools_restore_unchecked_s leaves it
// out). Counters: create_s, save_s, restore_s (the upload's writing
// included), tools_create_s, tools_restore_s, create_ratio ((create + save)
// / tools), restore_ratio, database_mb, file_mb, create_peak_mb and
// restore_peak_mb (the peak resident size of the process while the step
// ran, the data's own pool included), create_peak_per_file and
// restore_peak_per_file (over file_mb; the goal is under 2), tools_peak_mb
// (the largest resident size of a tool).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
#include "infrastructure/files/private_files.hpp"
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


// The download a backup_create answer offers, taken (its file goes with it).
std::optional<files::TransferFiles::Download> take_download(cmd::AppState& app, const std::string& answer) {
  return app.transfers.take_download(nlohmann::json::parse(answer)["downloadId"].get<std::string>());
}

// Copies the file in pieces to `to`, as the file plug-in and the bridge write
// a file; false when it cannot.
bool copy_file_as_written(const fs::path& from, const fs::path& to) {
  const files::Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  const files::Descriptor folder(::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return source.get() >= 0 && folder.get() >= 0 &&
         files::copy_file_in(folder.get(), to.filename().string(), source.get()).has_value();
}

// The file written as the bridge writes an upload, offered under its id.
std::string upload_copy(cmd::AppState& app, const fs::path& file) {
  const fs::path tmp = app.data_dir / "tmp";
  fs::create_directories(tmp);
  auto place = files::TransferFiles::upload_place(tmp);
  if (!copy_file_as_written(file, place.path)) return {};
  app.transfers.add_upload(place.id, place.path);
  return place.id;
}

std::string restore_arguments(const std::string& upload_id, bool encrypted) {
  nlohmann::json input{{"uploadId", upload_id}};
  if (encrypted) input["password"] = password;
  return nlohmann::json{{"input", input}}.dump();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The largest resident size of a tool so far, in MB: GNU time's figure for
// the tool and its children (the benchmark's own children would count the
// benchmark's size, which a forked child starts with).
double tools_peak = 0;

// Runs a tool's shell command; its exit status.
int run(const std::string& command) {
  std::string text = "'";
  for (const char c : command) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  text += "'";
  const fs::path report = fs::temp_directory_path() / ("tallowen-bench-time-" + std::to_string(::getpid()));
  const int status = std::system(("/usr/bin/time -f %M -o " + quoted(report) + " sh -c " + text).c_str());
  std::ifstream in(report);
  double kib = 0;
  if (in >> kib) tools_peak = std::max(tools_peak, kib / 1024.0);
  std::error_code ignored;
  fs::remove(report, ignored);
  return status;
}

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

void set_counters(benchmark::State& state, double command_s, double raw_s, double file_mb, double peak) {
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = raw_s / n * 1000;
  state.counters["ratio"] = command_s / raw_s;
  state.counters["file_mb"] = file_mb;
  state.counters["peak_mb"] = peak;
  state.counters["peak_per_file"] = peak / file_mb;
  state.counters["raw_peak_mb"] = tools_peak;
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
    const std::string answer = bench::call(*d.dispatcher, "backup_create", args);
    const double took = seconds_since(t0);
    peak = std::max(peak, status_mb("VmHWM:") - base);
    file_mb = static_cast<double>(nlohmann::json::parse(answer)["sizeBytes"].get<std::int64_t>()) / (1024.0 * 1024.0);
    take_download(d.app, answer);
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
  const fs::path made = d.folder.path / "made.tallowen";
  double file_mb = 0;
  {
    const std::string answer = bench::call(*d.dispatcher, "backup_create", create_arguments(encrypted));
    file_mb = static_cast<double>(nlohmann::json::parse(answer)["sizeBytes"].get<std::int64_t>()) / (1024.0 * 1024.0);
    const auto download = take_download(d.app, answer);
    fs::remove(made);
    if (!download || !copy_file_as_written(download->file->path(), made))
      return state.SkipWithError("the backup could not be saved");
  }
  const fs::path raw_work = d.folder.path / "raw";
  if (!raw_backup(raw_work)) return state.SkipWithError("sqlite3 or zip failed");
  double command_s = 0, raw_s = 0, peak = 0;
  for (auto _ : state) {
    const std::string args = restore_arguments(upload_copy(d.app, made), encrypted);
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

// The tools' create of the same file: the snapshot, its digest, the archive,
// its digest and the Base64 text that is the file's bulk.
bool tools_create(const fs::path& database, const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  return run("sqlite3 " + quoted(database) + " \"VACUUM INTO '" + (work / "database.sqlite").string() + "'\"") == 0 &&
         run("sha256sum " + quoted(work / "database.sqlite") + " > /dev/null") == 0 &&
         run("cd " + quoted(work) + " && zip -6 -q archive.zip database.sqlite && rm database.sqlite") == 0 &&
         run("sha256sum " + quoted(work / "archive.zip") + " > /dev/null") == 0 &&
         run("base64 -w0 " + quoted(work / "archive.zip") + " > " + quoted(work / "backup.b64")) == 0;
}

// The tools' restore of it: the file's digest, the archive decoded, the
// database unpacked and its digest, and (when `checked`) SQLite's own check.
bool tools_restore(const fs::path& work, bool checked) {
  fs::remove(work / "archive.zip");
  fs::remove(work / "database.sqlite");
  return run("sha256sum " + quoted(work / "backup.b64") + " > /dev/null") == 0 &&
         run("base64 -d " + quoted(work / "backup.b64") + " > " + quoted(work / "archive.zip")) == 0 &&
         run("cd " + quoted(work) + " && unzip -q archive.zip && rm archive.zip") == 0 &&
         run("sha256sum " + quoted(work / "database.sqlite") + " > /dev/null") == 0 &&
         (!checked || run("sqlite3 " + quoted(work / "database.sqlite") + " 'PRAGMA integrity_check' > /dev/null") == 0);
}

// The process's peak resident size since reset_peak(), in MB.
double peak_mb() { return status_mb("VmHWM:"); }

void BM_BackupCompany(benchmark::State& state) {
  const int invoices = static_cast<int>(state.range(0));
  bench::BenchFolder folder;
  cmd::AppState app;
  const auto data =
      bench::open_writable_copy(state, bench::DataSize{.companies = 1, .invoices_per_company = invoices}, folder, app);
  if (!data) return;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 2);
  const std::string company = data->company_ids.front();
  const fs::path chosen = folder.path / "chosen";  // where the user saves the backup
  const fs::path tools = folder.path / "tools";
  fs::create_directories(chosen);
  double create_s = 0, save_s = 0, restore_s = 0, tools_create_s = 0, tools_restore_s = 0, tools_unchecked_s = 0;
  double create_peak = 0, restore_peak = 0, file_mb = 0, database_mb = 0;
  for (auto _ : state) {
    const fs::path saved = chosen / "backup.tallowen";
    {
      reset_peak();
      auto t0 = Clock::now();
      const std::string answer =
          bench::call(dispatcher, "backup_create", nlohmann::json{{"input", {{"companyId", company}}}}.dump());
      create_s = seconds_since(t0);
      file_mb = static_cast<double>(nlohmann::json::parse(answer)["sizeBytes"].get<std::int64_t>()) / (1024.0 * 1024.0);
      t0 = Clock::now();
      const auto download = take_download(app, answer);
      if (!download || !copy_file_as_written(download->file->path(), saved))
        return state.SkipWithError("the backup could not be saved");
      save_s = seconds_since(t0);
      create_peak = peak_mb();
    }
    {
      reset_peak();
      auto t0 = Clock::now();
      const std::string id = upload_copy(app, saved);
      if (id.empty()) return state.SkipWithError("the upload could not be written");
      fs::remove(saved);  // the disk holds one copy less
      bench::call(dispatcher, "backup_restore", restore_arguments(id, false));
      restore_s = seconds_since(t0);
      restore_peak = peak_mb();
    }
    {
      // The database entry is the staged database.
      database_mb = static_cast<double>(fs::file_size(folder.path / "restore.pending.sqlite")) / (1024.0 * 1024.0);
      fs::remove_all(folder.path / "restore.pending.attachments");
      fs::remove(folder.path / "restore.pending.sqlite");
    }
    auto t0 = Clock::now();
    if (!tools_create(folder.path / "tallowen.sqlite", tools)) return state.SkipWithError("the tools' create failed");
    tools_create_s = seconds_since(t0);
    t0 = Clock::now();
    if (!tools_restore(tools, false)) return state.SkipWithError("the tools' restore failed");
    tools_unchecked_s = seconds_since(t0);
    t0 = Clock::now();
    if (!tools_restore(tools, true)) return state.SkipWithError("the tools' restore failed");
    tools_restore_s = seconds_since(t0);
    fs::remove_all(tools);
    state.SetIterationTime(create_s + save_s + restore_s);
  }
  state.counters["create_s"] = create_s;
  state.counters["save_s"] = save_s;
  state.counters["restore_s"] = restore_s;
  state.counters["tools_create_s"] = tools_create_s;
  state.counters["tools_restore_s"] = tools_restore_s;
  state.counters["tools_restore_unchecked_s"] = tools_unchecked_s;
  state.counters["create_ratio"] = (create_s + save_s) / tools_create_s;
  state.counters["restore_ratio"] = restore_s / tools_restore_s;
  state.counters["database_mb"] = database_mb;
  state.counters["file_mb"] = file_mb;
  state.counters["create_peak_mb"] = create_peak;
  state.counters["restore_peak_mb"] = restore_peak;
  state.counters["create_peak_per_file"] = create_peak / file_mb;
  state.counters["restore_peak_per_file"] = restore_peak / file_mb;
  state.counters["tools_peak_mb"] = tools_peak;
}
BENCHMARK(BM_BackupCompany)
    ->ArgName("invoices")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
