// Busy writers: 10, 30 or 50 threads share the application's connection
// pool (five connections, a 5-second busy wait) on one database file, each
// alternating a read of the table with a write transaction (BEGIN
// IMMEDIATE, one row, COMMIT), as commands do. Run once per journal setting:
// - rollback journal with synchronous=FULL, what the program used before;
// - write-ahead logging with synchronous=FULL, what the database start sets
//   (as crash-safe: every commit is on disk before it is answered);
// - write-ahead logging with synchronous=NORMAL (a power loss may take back
//   the last commits, never corrupt the file).
// Counters: failed transactions (the database error after the busy wait,
// per thousand, and their number), failed reads (the same for the reads
// between them, which wait for writers under the rollback journal only),
// the longest wait for a write lock and
// the longest hold of one (from its begin to the end of its commit) in ms,
// commits per second, and the ratio of the wall time to the same writes run
// raw on one connection in one thread (no pool, no contention). Run it on
// two cores as CI has them: taskset -c 0,1 tallowen_bench
// --benchmark_filter=BM_BusyWriters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "infrastructure/database/pool.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;

enum class Journal { RollbackFull, WalFull, WalNormal };

const char* pragmas_of(Journal journal) {
  switch (journal) {
    case Journal::RollbackFull: return "PRAGMA synchronous = FULL;";
    case Journal::WalFull: return "PRAGMA synchronous = FULL;";
    case Journal::WalNormal: return "PRAGMA synchronous = NORMAL;";
  }
  return "";
}

constexpr int kWritesPerThread = 40;
constexpr const char* kInsert = "INSERT INTO entries (writer, payload) VALUES (?, ?)";
constexpr const char* kRead = "SELECT count(*), max(id) FROM entries WHERE writer = ?";

std::filesystem::path fresh_file(const char* name) {
  const auto dir = std::filesystem::temp_directory_path() / "tallowen-busy-writers";
  std::filesystem::create_directories(dir);
  const auto file = dir / name;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  return file;
}

bool prepare_file(const std::filesystem::path& file, Journal journal) {
  auto conn = db::Connection::open(file.string());
  if (!conn) return false;
  if (!(*conn)->exec_script("CREATE TABLE entries (id INTEGER PRIMARY KEY, writer INTEGER NOT NULL, payload TEXT); "
                            "CREATE INDEX entries_writer ON entries (writer)"))
    return false;
  if (journal != Journal::RollbackFull && !(*conn)->exec_script("PRAGMA journal_mode = WAL")) return false;
  return true;
}

// One write transaction on a connection; false when it failed. `waited_ms`
// is the wait for its begin, `held_ms` the time from its begin to the end of
// its commit.
bool write_one(db::Connection& conn, std::int64_t writer, const std::string& payload, double& waited_ms,
               double& held_ms) {
  const auto asked = Clock::now();
  auto tx = db::Transaction::begin(conn);
  const auto begun = Clock::now();
  waited_ms = std::chrono::duration<double, std::milli>(begun - asked).count();
  held_ms = 0;
  if (!tx) return false;
  auto stmt = conn.prepare(kInsert);
  if (!stmt || !stmt->bind_all(writer, payload) || !stmt->run()) return false;
  const bool committed = static_cast<bool>(tx->commit());
  held_ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
  return committed;
}

// The same writes in one thread on one connection: the raw figure.
double raw_seconds(Journal journal, int writes) {
  const auto file = fresh_file("raw.sqlite");
  if (!prepare_file(file, journal)) return 0;
  auto conn = db::Connection::open(file.string());
  if (!conn || !(*conn)->exec_script(pragmas_of(journal))) return 0;
  const std::string payload(200, 'p');
  const auto start = Clock::now();
  double waited = 0, held = 0;
  for (int i = 0; i < writes; ++i) write_one(**conn, i % 50, payload, waited, held);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_BusyWriters(benchmark::State& state) {
  const auto journal = static_cast<Journal>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  std::int64_t failed = 0;
  std::int64_t failed_reads = 0;
  std::int64_t committed = 0;
  double longest_wait_ms = 0;
  double longest_hold_ms = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto file = fresh_file("shared.sqlite");
    if (!prepare_file(file, journal)) {
      state.SkipWithError("could not prepare the database");
      return;
    }
    auto pool = db::Pool::open(file.string());
    if (!pool) {
      state.SkipWithError("could not open the pool");
      return;
    }
    std::atomic<std::int64_t> failures{0};
    std::atomic<std::int64_t> read_failures{0};
    std::atomic<std::int64_t> commits{0};
    std::vector<double> waits(static_cast<std::size_t>(threads), 0);
    std::vector<double> holds(static_cast<std::size_t>(threads), 0);
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        const std::string payload(200, static_cast<char>('a' + t % 26));
        for (int i = 0; i < kWritesPerThread; ++i) {
          auto conn = (*pool)->acquire();
          if (!conn) {
            ++failures;
            continue;
          }
          if (!(*conn)->exec_script(pragmas_of(journal))) {
            ++failures;
            continue;
          }
          {
            // A read outside any transaction, as the list commands do.
            auto read = (*conn)->prepare(kRead);
            if (!read || !read->bind_all(static_cast<std::int64_t>(t)) || !read->step()) ++read_failures;
          }
          double waited = 0, held = 0;
          if (write_one(**conn, t, payload, waited, held)) ++commits;
          else ++failures;
          waits[static_cast<std::size_t>(t)] = std::max(waits[static_cast<std::size_t>(t)], waited);
          holds[static_cast<std::size_t>(t)] = std::max(holds[static_cast<std::size_t>(t)], held);
        }
      });
    }
    for (auto& worker : workers) worker.join();
    wall += std::chrono::duration<double>(Clock::now() - start).count();
    failed += failures.load();
    failed_reads += read_failures.load();
    committed += commits.load();
    longest_wait_ms = std::max(longest_wait_ms, *std::max_element(waits.begin(), waits.end()));
    longest_hold_ms = std::max(longest_hold_ms, *std::max_element(holds.begin(), holds.end()));
  }
  const double raw = raw_seconds(journal, threads * kWritesPerThread) * static_cast<double>(state.iterations());
  state.counters["failed_per_1000"] = 1000.0 * static_cast<double>(failed) / static_cast<double>(failed + committed);
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["failed_reads"] = static_cast<double>(failed_reads);
  state.counters["longest_lock_wait_ms"] = longest_wait_ms;
  state.counters["longest_lock_hold_ms"] = longest_hold_ms;
  state.counters["commits_per_s"] = static_cast<double>(committed) / wall;
  state.counters["raw_ms"] = 1000.0 * raw / static_cast<double>(state.iterations());
  state.counters["ratio"] = raw > 0 ? wall / raw : 0;
}

}  // namespace

// Journal (0 rollback FULL, 1 WAL FULL, 2 WAL NORMAL) x writer threads.
BENCHMARK(BM_BusyWriters)
    ->ArgsProduct({{0, 1, 2}, {10, 30, 50}})
    ->ArgNames({"journal", "threads"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
