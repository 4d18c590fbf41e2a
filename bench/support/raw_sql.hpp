#pragma once
// What the benchmarks that compare a command with its own SQL share: a
// statement prepared once, its values bound, a run of it that reads every
// column of every row with plain sqlite3 calls, building nothing, and the
// timing of the command against those statements.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallowen::bench {

// The shortest of three runs of `run` (which answers whether it worked), in
// milliseconds; nothing when a run fails.
template <class Run>
std::optional<double> best_of_three_ms(Run&& run) {
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!run()) return std::nullopt;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (i == 0 || ms < best) best = ms;
  }
  return best;
}

// The mean time of `runs` runs of `run` (which answers whether it worked),
// in milliseconds; nothing when a run fails. For the parts of a command
// timed apart from it (the use case without the dispatcher and the JSON
// answer, say), beside the command's own time.
template <class Run>
std::optional<double> mean_ms(int runs, Run&& run) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i)
    if (!run()) return std::nullopt;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs;
}

// Steps the bound statement to its end, reading every column, then resets
// it. `first`, when given, receives the first column of the last row.
// Answers whether the statement ran to its end.
inline bool read_all_rows(sqlite3_stmt* stmt, std::int64_t* first = nullptr) {
  std::int64_t sink = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first != nullptr) *first = sqlite3_column_int64(stmt, 0);
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
        sink += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) != nullptr);
      else
        sink += sqlite3_column_int64(stmt, c);
    }
  }
  benchmark::DoNotOptimize(sink);
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

// A statement prepared once for repeated runs; null when it does not prepare.
inline sqlite3_stmt* prepare_persistent(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

// Binds the values in order, texts without copying them: they must outlive
// the run of the statement.
inline void bind_values(sqlite3_stmt* stmt, const std::vector<std::variant<std::string, std::int64_t>>& values) {
  int index = 0;
  for (const auto& value : values) {
    ++index;
    if (const auto* text = std::get_if<std::string>(&value))
      sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    else
      sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(value));
  }
}

// Statements prepared once each, in numbered slots, on one connection, and
// run with their values bound: every column of every row read.
class PreparedSlots {
 public:
  explicit PreparedSlots(sqlite3* db) : db_(db) {}
  ~PreparedSlots() {
    for (auto* s : statements_) sqlite3_finalize(s);  // a null one is a no-op
  }
  PreparedSlots(const PreparedSlots&) = delete;
  PreparedSlots& operator=(const PreparedSlots&) = delete;

  // Prepares `sql` in slot `slot` on its first use, then binds the values
  // and reads every row (`first` as read_all_rows). Answers whether the
  // statement prepared and ran to its end.
  bool run(std::size_t slot, std::string_view sql, const std::vector<std::variant<std::string, std::int64_t>>& values,
           std::int64_t* first = nullptr) {
    if (statements_.size() <= slot) statements_.resize(slot + 1, nullptr);
    if (statements_[slot] == nullptr) statements_[slot] = prepare_persistent(db_, sql);
    if (statements_[slot] == nullptr) return false;
    bind_values(statements_[slot], values);
    return read_all_rows(statements_[slot], first);
  }

 private:
  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
};

// Runs `command` and then `raw` on every iteration, after three rounds of
// both that warm the page caches. The command's time is the benchmark's
// (manual) time; the counters raw_ms (the statements alone) and ratio
// (command / raw) are set. `command` and `raw` answer whether they
// succeeded; a failure ends the run with the error.
template <class Command, class Raw>
void measure_against_raw(benchmark::State& state, Command&& command, Raw&& raw) {
  for (int i = 0; i < 3; ++i) {
    if (!command() || !raw()) return state.SkipWithError("the command or its statements failed while warming up");
  }
  using Clock = std::chrono::steady_clock;
  double command_seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool command_ok = command();
    const auto t1 = Clock::now();
    if (!command_ok) return state.SkipWithError("the command failed");
    if (!raw()) return state.SkipWithError("the raw statements failed");
    const auto t2 = Clock::now();
    command_seconds += std::chrono::duration<double>(t1 - t0).count();
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["raw_ms"] = raw_seconds / n * 1000;
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
}

}  // namespace tallowen::bench
