#pragma once
// The command dispatcher: one table of named commands, each synchronous (run
// on the caller's thread) or asynchronous (a detached task on the shared
// runtime). Arguments are read by key in the command's order; a missing or
// malformed argument is answered with plain text and nothing runs.
//
// A module adds a command in one line:
//
//   table.add<&company_profile_get>("company_profile_get", Mode::Async, {"companyId"});
//
// where the function takes (AppState&, args...) for an asynchronous command
// or (args...) for a synchronous one, and returns Result<T> (T written as
// JSON, void as null). Argument types: std::string (text),
// std::optional<std::string>, bool, std::optional<bool>, std::int64_t, an
// enumeration with EnumTexts, or an input record.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "commands/app_state.hpp"
#include "infrastructure/json/strict_parse.hpp"
#include "commands/error_json.hpp"
#include "commands/json_input.hpp"
#include "commands/json_output.hpp"
#include "domain/app_error.hpp"

namespace tallowen::cmd {

enum class Mode { Sync, Async };

// What goes back to the page.
struct CommandAnswer {
  enum class Kind { Success, Failure, Rejected };
  Kind kind = Kind::Success;
  // Success: the result as JSON text. Failure: the error object as JSON
  // text. Rejected: the shell's plain-text message.
  std::string body;
};

using Responder = std::function<void(CommandAnswer)>;

using ParsedArguments = json::ParsedJson;

struct Invocation {
  std::string name;
  ParsedArguments arguments;
  Responder respond;
};

// Runs the work of asynchronous commands on a fixed set of worker threads.
class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t workers);
  ~TaskRuntime();
  void spawn(std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string missing_argument(std::string_view command, std::string_view key);
std::string malformed_argument(std::string_view command, std::string_view key, std::string_view reason);
std::string command_not_found(std::string_view command);

// Reads one top-level argument by its type into `out`; the rejection text on
// failure.
template <class T>
std::optional<std::string> read_argument(std::string_view command, std::string_view key, const ParsedArguments& args,
                                         T& out) {
  const Json& object = args.value;
  auto it = object.is_object() ? object.find(std::string(key)) : object.end();
  if (it == object.end()) {
    if constexpr (detail::is_optional<T>::value) {
      out.reset();
      return std::nullopt;
    } else {
      return missing_argument(command, key);
    }
  }
  ReadContext ctx{&args.duplicate_key_objects};
  if (auto err = read_value(*it, out, ctx, Path{}.child(key)))
    return malformed_argument(command, key, err->message);
  return std::nullopt;
}

class CommandTable {
 public:
  using Handler = std::function<CommandAnswer(AppState*, const ParsedArguments&)>;
  struct Entry {
    std::string name;
    Mode mode;
    std::vector<std::string> keys;
    Handler run;
  };

  template <auto Fn, std::size_t N>
  void add(std::string_view name, Mode mode, const std::array<std::string_view, N>& keys);
  template <auto Fn>
  void add(std::string_view name, Mode mode) {
    add<Fn, 0>(name, mode, std::array<std::string_view, 0>{});
  }

  const Entry* find(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void insert(Entry entry);
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

template <class T>
CommandAnswer answer_of(const Result<T>& result) {
  if (!result) return {CommandAnswer::Kind::Failure, serialize_app_error(result.error()).dump()};
  if constexpr (std::is_void_v<T>) return {CommandAnswer::Kind::Success, "null"};
  else return {CommandAnswer::Kind::Success, to_json_value(*result).dump()};
}

namespace detail {
template <class F>
struct fn_traits;
template <class R, class... A>
struct fn_traits<R (*)(A...)> {
  using result = R;
  using args = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr bool takes_state =
      sizeof...(A) > 0 && std::is_same_v<std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A..., void>>>, AppState>;
};

template <class Tuple, std::size_t Offset, std::size_t... I>
auto tail_types(std::index_sequence<I...>) -> std::tuple<std::tuple_element_t<I + Offset, Tuple>...>;
}  // namespace detail

template <auto Fn, std::size_t N>
void CommandTable::add(std::string_view name, Mode mode, const std::array<std::string_view, N>& keys) {
  using Traits = detail::fn_traits<decltype(Fn)>;
  using AllArgs = typename Traits::args;
  constexpr std::size_t offset = Traits::takes_state ? 1 : 0;
  using Args = decltype(detail::tail_types<AllArgs, offset>(std::make_index_sequence<std::tuple_size_v<AllArgs> - offset>{}));
  static_assert(std::tuple_size_v<Args> == N, "one argument key per argument");

  Entry entry;
  entry.name = std::string(name);
  entry.mode = mode;
  for (auto key : keys) entry.keys.emplace_back(key);
  entry.run = [command = entry.name, keys](AppState* state, const ParsedArguments& args) -> CommandAnswer {
    if constexpr (Traits::takes_state) {
      if (state == nullptr)
        return {CommandAnswer::Kind::Rejected, malformed_argument(command, "state", "the application state is not ready")};
    }
    Args values;
    std::optional<std::string> rejection;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((rejection = rejection ? rejection : read_argument(command, keys[I], args, std::get<I>(values))), ...);
    }(std::make_index_sequence<N>{});
    if (rejection) return {CommandAnswer::Kind::Rejected, *rejection};
    return std::apply(
        [&](auto&... v) {
          if constexpr (Traits::takes_state) return answer_of(Fn(*state, std::move(v)...));
          else return answer_of(Fn(std::move(v)...));
        },
        values);
  };
  insert(std::move(entry));
}

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, AppState* state, std::size_t workers = 8);

  // Takes the call and answers through its responder (now for a synchronous
  // command, later from a worker for an asynchronous one); false, having
  // answered nothing, when no command has that name.
  bool invoke(Invocation invocation);

  // Parses the argument text and invokes; an unknown name or unreadable
  // arguments are answered with plain text.
  void invoke_text(std::string name, std::string_view argument_text, Responder respond);

 private:
  const CommandTable& table_;
  AppState* state_;
  TaskRuntime runtime_;
};

}  // namespace tallowen::cmd
