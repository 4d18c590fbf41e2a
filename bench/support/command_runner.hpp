#pragma once
// What command benchmarks share: a data folder of their own, removed at the
// end; a call of a command by name through the dispatcher, answering what it
// answered or stopping the run when it does not succeed; a dispatcher over
// generated data for commands that only read; and the timing of such a
// command against its own statements run raw.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/database/database.hpp"
#include "support/data_generator.hpp"
#include "support/raw_sql.hpp"

namespace tallowen::bench {

struct BenchFolder {
  std::filesystem::path path;
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowen-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
};

// What a benchmark does to its copy of the generated database before the
// program opens it (a change of its planner statistics, say); answers
// whether it worked.
using BeforeOpen = std::function<bool(const std::filesystem::path& file)>;

// A writable copy of the generated database of `size` in `folder`, given to
// `before_open` when there is one, then opened into `app` (its data folder
// and pool); the generated database it copied, or nothing once the run is
// stopped with the reason.
inline std::optional<GeneratedDatabase> open_writable_copy(benchmark::State& state, const DataSize& size,
                                                           const BenchFolder& folder, cmd::AppState& app,
                                                           const BeforeOpen& before_open = {}) {
  auto data = generated_database(size);
  if (!data) {
    state.SkipWithError(data.error().diagnostic().c_str());
    return std::nullopt;
  }
  const auto file = folder.path / "tallowen.sqlite";
  std::filesystem::copy_file(data->path, file);
  if (before_open && !before_open(file)) {
    state.SkipWithError("the copy of the generated database could not be prepared");
    return std::nullopt;
  }
  auto pool = db::initialize_database(file.string());
  if (!pool) {
    state.SkipWithError(pool.error().diagnostic().c_str());
    return std::nullopt;
  }
  app.data_dir = folder.path;
  app.pool = *pool;
  return std::move(*data);
}

// The command's answer, success or failure, once the dispatcher has run it.
inline cmd::CommandAnswer answer_of(cmd::Dispatcher& d, const std::string& name, const std::string& args) {
  std::promise<cmd::CommandAnswer> done;
  auto future = done.get_future();
  d.invoke_text(name, args, [&](cmd::CommandAnswer a) { done.set_value(std::move(a)); });
  return future.get();
}

// The command's JSON answer; a failure is printed and aborts the run.
inline std::string call(cmd::Dispatcher& d, const std::string& name, const std::string& args) {
  cmd::CommandAnswer answer = answer_of(d, name, args);
  if (answer.kind != cmd::CommandAnswer::Kind::Success) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(), answer.body.c_str());
    std::abort();
  }
  return std::move(answer.body);  // a large answer is not copied
}

// A dispatcher over the cached generated data of that size, for commands
// that only read (whatever is written stays in the cache). open() answers
// false when the data or its pool cannot be had, after ending the run with
// the error.
struct GeneratedCompany {
  BenchFolder folder;
  std::shared_ptr<db::Pool> pool;
  cmd::AppState app;
  std::unique_ptr<cmd::Dispatcher> dispatcher;
  std::string company_id;  // the active company

  bool open(benchmark::State& state, const DataSize& size) {
    auto data = generated_database(size);
    if (!data) {
      state.SkipWithError(data.error().diagnostic().c_str());
      return false;
    }
    auto opened = open_generated_pool(*data);
    if (!opened) {
      state.SkipWithError(opened.error().diagnostic().c_str());
      return false;
    }
    pool = *opened;
    app.data_dir = folder.path;
    app.pool = pool;
    dispatcher = std::make_unique<cmd::Dispatcher>(cmd::command_table(), &app, 1);
    company_id = data->company_ids.front();
    return true;
  }
};

// A dispatcher over a writable copy of the generated data of that size, for
// commands that write, with one connection of its pool kept for the raw
// statements they are measured against. open() answers false when the data
// or the connection cannot be had, after ending the run with the error.
struct WritableCompany {
  BenchFolder folder;
  cmd::AppState app;
  std::unique_ptr<cmd::Dispatcher> dispatcher;
  std::optional<db::PooledConnection> raw_conn;
  std::string company_id;  // the active company

  bool open(benchmark::State& state, const DataSize& size, const BeforeOpen& before_open = {}) {
    auto data = open_writable_copy(state, size, folder, app, before_open);
    if (!data) return false;
    auto conn = app.pool->acquire();
    if (!conn) {
      state.SkipWithError(conn.error().diagnostic().c_str());
      return false;
    }
    raw_conn.emplace(std::move(*conn));
    dispatcher = std::make_unique<cmd::Dispatcher>(cmd::command_table(), &app, 1);
    company_id = data->company_ids.front();
    return true;
  }
};

// measure_against_raw for a list command called by name with these
// arguments; the counter total is set from the last answer's "total".
template <class Raw>
void measure_list_against_raw(benchmark::State& state, cmd::Dispatcher& d, const std::string& name,
                              const std::string& arguments, Raw&& raw) {
  std::string answer;
  measure_against_raw(
      state,
      [&] {
        cmd::CommandAnswer done = answer_of(d, name, arguments);
        answer = std::move(done.body);
        return done.kind == cmd::CommandAnswer::Kind::Success;
      },
      std::forward<Raw>(raw));
  if (state.iterations() > 0 && !answer.empty())
    state.counters["total"] = nlohmann::json::parse(answer)["total"].get<double>();
}

}  // namespace tallowen::bench
