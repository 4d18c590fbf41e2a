/*
 * Takes a command call from its name to its answer. Text calls are parsed and checked for repeated
 * keys, then join ready-made calls in `invoke`, which runs the command on the caller's thread or
 * queues it for a worker. Either way the order is the same: run, answer, follow-up work, finished.
 * Queued tasks keep pointers into the table and the state, so the table must be filled before the
 * first call and both must outlive the dispatcher.
 */
#include "commands/dispatcher.hpp"

#include "commands/after_answer.hpp"

#include <cstdio>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <thread>

namespace tallowen::cmd {

namespace {

// The follow-up queue of the command that this thread runs, if any.
thread_local std::vector<std::function<void()>>* follow_ups = nullptr;

// Runs the command with a follow-up queue of its own, answers, then runs the
// queue and reports the end.
void run_command(const CommandTable::Entry& entry, AppState* state, Invocation& call) {
  std::vector<std::function<void()>> queue;
  // The previous queue is kept because a synchronous command can be invoked while another runs on
  // this thread; each then collects its own follow-ups.
  auto* outer = std::exchange(follow_ups, &queue);
  CommandAnswer answer;
  try {
    answer = entry.run(state, call.arguments);
  } catch (...) {
    follow_ups = outer;
    throw;
  }
  // Restored before answering, so `after_answer` called from the responder or from a follow-up
  // cannot grow the vector being walked below.
  follow_ups = outer;
  call.respond(std::move(answer));
  for (auto& work : queue) {
    try {
      work();
    } catch (...) {
      // A follow-up's failure is its own; the answer has gone.
    }
  }
  if (call.finished) call.finished();
}

}  // namespace

void after_answer(std::function<void()> work) {
  // Outside a command there is no answer to wait for, so the work runs at once.
  if (follow_ups != nullptr) follow_ups->push_back(std::move(work));
  else work();
}

struct TaskRuntime::Impl {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
  bool stopping = false;
  std::vector<std::thread> workers;

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        // The condition is checked again after each wake-up, so a spurious one, or a task already
        // taken by another worker, only leads to more waiting.
        ready.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) return;  // stopping, and all work done
        task = std::move(queue.front());
        queue.pop_front();
      }
      // Runs with the mutex released, so other workers can take tasks and a task may itself spawn.
      task();
    }
  }
};

TaskRuntime::TaskRuntime(std::size_t workers) : impl_(std::make_unique<Impl>()) {
  // With no worker, queued tasks would never run.
  if (workers == 0) workers = 1;
  for (std::size_t i = 0; i < workers; ++i) impl_->workers.emplace_back([impl = impl_.get()] { impl->work(); });
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard guard(impl_->mutex);
    // Set under the mutex, so a worker cannot miss the change between testing its condition and
    // going to sleep.
    impl_->stopping = true;
  }
  impl_->ready.notify_all();
  // Blocks until the queue is drained and running tasks have ended; the workers use `impl_`
  // through a raw pointer, so it must not be freed earlier.
  for (auto& t : impl_->workers) t.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard guard(impl_->mutex);
    impl_->queue.push_back(std::move(task));
  }
  impl_->ready.notify_one();
}

std::string missing_argument(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: command " +
         std::string(command) + " missing required key " + std::string(key);
}

std::string malformed_argument(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

void log_database_failure(std::string_view command, const AppError& error) {
  const std::string line = "tallowen: " + std::string(command) + ": " + error.diagnostic() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

void CommandTable::insert(Entry entry) {
  if (by_name_.contains(entry.name)) throw std::logic_error("command registered twice: " + entry.name);
  entries_.push_back(std::move(entry));
  // The keys are views into the entries' names, which may move when the vector grows, so the whole
  // index is rebuilt on each insert. Pointers from `find` likewise last only until the next
  // insert.
  by_name_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) by_name_.emplace(entries_[i].name, i);
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

Dispatcher::Dispatcher(const CommandTable& table, AppState* state, std::size_t workers)
    : table_(table), state_(state), runtime_(workers) {}

bool Dispatcher::invoke(Invocation invocation) {
  const auto* entry = table_.find(invocation.name);
  if (entry == nullptr) return false;
  if (entry->mode == Mode::Sync) {
    run_command(*entry, state_, invocation);
    return true;
  }
  // `entry` points into the table, not into the invocation, so moving the call into the task
  // leaves it valid.
  runtime_.spawn([entry, state = state_, call = std::move(invocation)]() mutable { run_command(*entry, state, call); });
  return true;
}

namespace {

// The refusal of arguments that give a key twice, in the order the command
// reads them: an argument's key given twice in the argument object, or a key
// given twice in any object inside an argument's value. Keys the command
// does not read are not looked at.
std::optional<std::string> repeated_key(const CommandTable::Entry& entry, const ParsedArguments& args) {
  const auto& repeating = args.duplicate_key_objects;
  if (repeating.empty()) return std::nullopt;
  for (const auto& key : entry.keys) {
    if (args.repeated_root_keys.contains(key)) return malformed_argument(entry.name, key, "duplicate key `" + key + "`");
    const std::string own = "/" + json::escape_pointer_token(key);
    // The set is sorted, so pointers sharing the prefix stand together from `lower_bound` on. For
    // key `input`, `/input` and `/input/0` match, while `/inputs` shares the prefix but is passed
    // over because `s` follows instead of a slash.
    for (auto it = repeating.lower_bound(own); it != repeating.end() && it->starts_with(own); ++it) {
      if (it->size() == own.size() || (*it)[own.size()] == '/')
        return malformed_argument(entry.name, key, "duplicate key in the object at " + *it);
    }
  }
  return std::nullopt;
}

}  // namespace

void Dispatcher::invoke_text(std::string name, std::string_view argument_text, Responder respond,
                             std::function<void()> finished) {
  auto refuse = [&](std::string text) {
    respond({CommandAnswer::Kind::Rejected, std::move(text)});
    // A refused call ends here too, so a caller waiting for `finished` is still told.
    if (finished) finished();
  };
  if (table_.find(name) == nullptr) return refuse(command_not_found(name));
  auto parsed = json::parse_strict(argument_text.empty() ? std::string_view("{}") : argument_text);
  if (!parsed) return refuse("invalid args for command `" + name + "`: " + parsed.error());
  ParsedArguments& args = *parsed;
  if (!args.value.is_object()) return refuse("invalid args for command `" + name + "`: expected a JSON object");
  if (auto refused = repeated_key(*table_.find(name), args)) return refuse(std::move(*refused));
  invoke({std::move(name), std::move(args), std::move(respond), std::move(finished)});
}

}  // namespace tallowen::cmd
