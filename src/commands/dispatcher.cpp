#include "commands/dispatcher.hpp"

#include <cstdio>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tallowen::cmd {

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
        ready.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) return;  // stopping, and all work done
        task = std::move(queue.front());
        queue.pop_front();
      }
      task();
    }
  }
};

TaskRuntime::TaskRuntime(std::size_t workers) : impl_(std::make_unique<Impl>()) {
  if (workers == 0) workers = 1;
  for (std::size_t i = 0; i < workers; ++i) impl_->workers.emplace_back([impl = impl_.get()] { impl->work(); });
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard guard(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->ready.notify_all();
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
    invocation.respond(entry->run(state_, invocation.arguments));
    return true;
  }
  runtime_.spawn([entry, state = state_, call = std::move(invocation)]() mutable {
    call.respond(entry->run(state, call.arguments));
  });
  return true;
}

void Dispatcher::invoke_text(std::string name, std::string_view argument_text, Responder respond) {
  if (table_.find(name) == nullptr) {
    respond({CommandAnswer::Kind::Rejected, command_not_found(name)});
    return;
  }
  auto parsed = json::parse_strict(argument_text.empty() ? std::string_view("{}") : argument_text);
  if (!parsed) {
    respond({CommandAnswer::Kind::Rejected, "invalid args for command `" + name + "`: " + parsed.error()});
    return;
  }
  ParsedArguments& args = *parsed;
  if (!args.value.is_object()) {
    respond({CommandAnswer::Kind::Rejected, "invalid args for command `" + name + "`: expected a JSON object"});
    return;
  }
  invoke({std::move(name), std::move(args), std::move(respond)});
}

}  // namespace tallowen::cmd
