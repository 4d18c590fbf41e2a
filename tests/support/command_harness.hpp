#pragma once
// Starts the database in a temporary data folder and invokes any registered
// command by name with JSON, answering exactly what the page would receive.

#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_list.hpp"
#include "infrastructure/database/database.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::testing {

struct Reply {
  cmd::CommandAnswer::Kind kind;
  nlohmann::ordered_json json;  // the result or the error object (null when rejected)
  std::string text;             // the raw body: JSON text, or the plain-text rejection

  bool ok() const { return kind == cmd::CommandAnswer::Kind::Success; }
  bool failed() const { return kind == cmd::CommandAnswer::Kind::Failure; }
  bool rejected() const { return kind == cmd::CommandAnswer::Kind::Rejected; }
};

// The answer of a call the test cannot go on without. A failed or refused
// call ends the test there, reported with the answer, instead of handing its
// error object to reads that would fail further on, or abort the whole run.
struct CallFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline const nlohmann::ordered_json& must_succeed(const Reply& r) {
  if (!r.ok()) throw CallFailed("a call the test needs did not succeed: " + r.text);
  return r.json;
}

// A migrated database file, made once per test process and copied for each
// harness, so that tests do not pay for the schema steps every time.
inline const std::filesystem::path& migrated_template() {
  static TempDir dir;
  static const std::filesystem::path path = [] {
    auto file = dir.path() / "template.sqlite";
    auto pool = db::initialize_database(file.string());
    if (!pool) std::abort();
    return file;
  }();
  return path;
}

class CommandHarness {
 public:
  explicit CommandHarness(const cmd::CommandTable& table = cmd::command_table()) {
    const auto db_file = dir_.path() / "tallowen.sqlite";
    std::filesystem::copy_file(migrated_template(), db_file);
    auto pool = db::initialize_database(db_file.string());
    if (!pool) std::abort();
    state_.data_dir = dir_.path();
    state_.pool = *pool;
    dispatcher_ = std::make_unique<cmd::Dispatcher>(table, &state_, 4);
  }

  Reply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    return call_text(name, args.dump());
  }

  // Answers once the command and the work it queued to follow its answer
  // have ended, so that a test sees everything the call did.
  Reply call_text(const std::string& name, std::string_view argument_text) {
    std::promise<cmd::CommandAnswer> answer;
    std::promise<void> finished;
    auto future = answer.get_future();
    auto ended = finished.get_future();
    dispatcher_->invoke_text(
        name, argument_text, [&answer](cmd::CommandAnswer a) { answer.set_value(std::move(a)); },
        [&finished] { finished.set_value(); });
    auto a = future.get();
    ended.wait();
    Reply reply{a.kind, nullptr, a.body};
    if (a.kind != cmd::CommandAnswer::Kind::Rejected) reply.json = nlohmann::ordered_json::parse(a.body);
    return reply;
  }

  cmd::AppState& state() { return state_; }
  cmd::Dispatcher& dispatcher() { return *dispatcher_; }
  db::Pool& pool() { return *state_.pool; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  cmd::AppState state_;
  std::unique_ptr<cmd::Dispatcher> dispatcher_;
};

}  // namespace tallowen::testing
